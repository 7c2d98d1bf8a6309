#include "engine/journal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>

#include "engine/apply.h"
#include "engine/move.h"
#include "engine/undo.h"
#include "sandbox.h"

using namespace Engine;
using namespace TestSupport;

TEST(Journal, AKillAtAnyMomentLeavesEveryRenameRecordedAndUndoable) {
    struct Case {
        MoveStage stage;
        std::size_t rowsAfter;  // rows in the log once the journal is resolved
    };
    // The first move is complete each time, which gives one row. Killed before the second move,
    // that stays at 1; killed after it, resolveJournal adds the missing row; killed after the row,
    // it must not add another.
    for (const Case c : {Case{MoveStage::beforeMove, 1}, Case{MoveStage::afterMove, 2}, Case{MoveStage::afterRow, 2}}) {
        SCOPED_TRACE(static_cast<int>(c.stage));
        Sandbox box;
        const std::vector<PlanEntry> plan = {{box.file("Desktop/IMG_1.png", "1"), "One"},
                                             {box.file("Desktop/IMG_2.png", "2"), "Two"},
                                             {box.file("Desktop/IMG_3.png", "3"), "Three"}};
        // The sweep is killed at this stage of its second move.
        const int wait = inChild([&] {
            int seen = 0;
            setMoveHookForTesting([&](MoveStage stage, const std::string&, const std::string&) {
                // SIGKILL cannot be caught, so no destructor runs and the journal stays on disk.
                // The && counts only calls at the chosen stage, so a count of 2 means the second
                // move.
                if (stage == c.stage && ++seen == 2) ::raise(SIGKILL);
            });
            apply(plan, box.settings, "2024-05-03");
        });
        ASSERT_TRUE(WIFSIGNALED(wait) && WTERMSIG(wait) == SIGKILL);
        ASSERT_TRUE(present(journalPath()));

        resolveJournal(box.settings);
        EXPECT_FALSE(present(journalPath()));
        const auto rows = readLog(box.settings);
        EXPECT_EQ(rows.size(), c.rowsAfter);
        // Every file is under its old name, or under a new name that a row records.
        for (const auto& e : plan) {
            if (present(e.path)) continue;
            const bool recorded = std::any_of(rows.begin(), rows.end(), [&](const LogRow& r) {
                return r.status == Engine::RowStatus::renamed() && r.oldPath == e.path && present(r.newPath);
            });
            EXPECT_TRUE(recorded) << e.path;
        }
        EXPECT_EQ(undo("2024-05-03", box.settings), static_cast<int>(c.rowsAfter));
        for (const auto& e : plan) EXPECT_TRUE(present(e.path)) << e.path;
    }
}

TEST(Journal, AJournalHeldByALiveProcessIsLeftAlone) {
    Sandbox box;
    const std::string old = box.file("Desktop/IMG_1.png");
    const LogRow row{
        Engine::RowStatus::parse("renamed"), old, box.path("Desktop/One.png"), "IMG_1.png", "One.png", "2024-05-03"};
    {
        MoveJournal held(box.settings);
        ASSERT_TRUE(held.record(row, box.settings.logURL(), fileIdentity(old)));
        fs::rename(old, row.newPath);
        resolveJournal(box.settings);  // as another command would, while the move is under way
        EXPECT_TRUE(present(journalPath()));
        EXPECT_TRUE(readLog(box.settings).empty());
        appendLog({row}, box.settings);
        held.clear();
    }
    EXPECT_FALSE(present(journalPath()));
    resolveJournal(box.settings);
    EXPECT_EQ(readLog(box.settings), std::vector<LogRow>{row});
}

TEST(Journal, ALeftoverJournalIsResolvedIntoItsOwnLog) {
    Sandbox box;
    const std::string old = box.file("Desktop/IMG_1.png");
    const LogRow row{Engine::RowStatus::parse("renamed"),
                     old,
                     box.path("Desktop/One, the first.png"),
                     "IMG_1.png",
                     "One, the first.png",
                     "2024-05-02"};
    Settings moved = box.settings;
    moved.logPath = box.dir.str() + "/older log.csv";
    // As a process killed between the move and its row leaves things.
    const std::string journal = csvQuote(*moved.logPath) + "\nrenamed," + old + ",\"" + row.newPath +
                                "\",IMG_1.png,\"" + row.newName + "\",2024-05-02," + fileIdentity(old)->text() + "\n";
    box.dir.write("data/Pending rename.csv", journal);
    fs::rename(old, row.newPath);

    resolveJournal(box.settings);
    EXPECT_EQ(readLog(moved), std::vector<LogRow>{row});
    EXPECT_TRUE(readLog(box.settings).empty());
    EXPECT_FALSE(present(journalPath()));

    // A journal cut short while it was written stood before any move: it adds nothing, also
    // when the cut falls inside the identity.
    for (const std::string& cut :
         {csvQuote(*moved.logPath) + "\nrenamed," + old, journal.substr(0, journal.size() - 3)}) {
        box.dir.write("data/Pending rename.csv", cut);
        resolveJournal(box.settings);
        EXPECT_EQ(readLog(moved).size(), 1u);
        EXPECT_FALSE(present(journalPath()));
    }
}

// A journal left by a kill names the file it was about to move. Whatever stands at the new
// path when the journal is resolved gets a "renamed" row (and its record line) only when it
// is that file; another file there gets a "CHECK" row, which keeps the old name on record
// and which undo never acts on.
TEST(Journal, ALeftoverMoveIsRecordedAsARenameOnlyForTheFileItMoved) {
    enum class Then { moved, otherFileThere, movedThenReplaced, rowWrittenThenReplaced, noIdentity };
    const struct {
        Then then;
        const char* status;  // of the last row, once resolved
        int movedBack;       // by an undo of the day
    } cases[] = {{Then::moved, "renamed", 1},
                 {Then::otherFileThere, "CHECK", 0},
                 {Then::movedThenReplaced, "CHECK", 0},
                 {Then::rowWrittenThenReplaced, "renamed", 0},
                 {Then::noIdentity, "CHECK", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.then));
        Sandbox box;
        const std::string old = box.file("Desktop/IMG_1.png", "the sweep's");
        const LogRow row{RowStatus::renamed(), old, box.path("Desktop/One.png"), "IMG_1.png", "One.png", "2024-05-02"};
        const std::string identity = c.then == Then::noIdentity ? "" : "," + fileIdentity(old)->text();
        box.dir.write("data/Pending rename.csv", csvQuote(box.settings.logURL()) + "\nrenamed," + old + "," +
                                                     row.newPath + ",IMG_1.png,One.png,2024-05-02" + identity + "\n");
        // An editor's save: a new file written beside it, then moved over it.
        const auto replace = [&] { fs::rename(box.file("Desktop/.One.png.tmp", "saved since"), row.newPath); };
        switch (c.then) {
            case Then::moved:
            case Then::noIdentity: fs::rename(old, row.newPath); break;
            case Then::otherFileThere:  // never moved; its file went elsewhere, another took the name
                fs::rename(old, box.path("Documents/IMG_1.png"));
                box.file("Desktop/One.png", "saved since");
                break;
            case Then::movedThenReplaced:
                fs::rename(old, row.newPath);
                replace();
                break;
            case Then::rowWrittenThenReplaced:
                fs::rename(old, row.newPath);
                appendLog({row}, box.settings);
                replace();
                break;
        }
        resolveJournal(box.settings);
        EXPECT_FALSE(present(journalPath()));
        const auto rows = readLog(box.settings);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].status.text(), c.status);
        EXPECT_EQ(undo("2024-05-02", box.settings), c.movedBack);
        if (c.movedBack == 0) {
            EXPECT_FALSE(present(old));
        }
        if (c.then != Then::moved && c.then != Then::noIdentity) {
            EXPECT_EQ(readFile(row.newPath), "saved since");
        }
    }
}

TEST(Journal, AJournalOfSeveralMovesIsResolvedMoveByMove) {
    Sandbox box;
    const auto renamed = [&](const std::string& from, const std::string& to) {
        return LogRow{Engine::RowStatus::parse("renamed"),
                      box.path("Desktop/" + from),
                      box.path("Desktop/" + to),
                      from,
                      to,
                      "2024-05-03"};
    };
    const LogRow logged = renamed("IMG_1.png", "One.png");      // moved, its row in the log
    const LogRow missing = renamed("IMG_2.png", "Two, b.png");  // moved, its row lost
    const LogRow unmade = renamed("IMG_3.png", "Three.png");    // never moved
    const LogRow replaced = renamed("IMG_4.png", "Four.png");   // moved, then another file saved there
    std::map<std::string, std::optional<FileIdentity>> ids;
    for (const LogRow* r : {&logged, &missing, &unmade, &replaced})
        ids[r->oldPath] = fileIdentity(box.file("Desktop/" + r->oldName, r->oldName));
    // The same rename made once before, and undone: its row and record line lie before where
    // the journal says the log and the record ended.
    appendLog({missing}, box.settings);
    recordRenamed(missing.runDate, missing.oldPath, missing.newPath, ids[missing.oldPath]);
    const std::string offset =
        std::to_string(box.log().size()) + "," + std::to_string(fs::file_size(box.data + "/Renamed files.csv"));
    for (const LogRow* r : {&logged, &missing, &replaced}) fs::rename(r->oldPath, r->newPath);
    appendLog({logged}, box.settings);
    fs::remove(replaced.newPath);
    box.file("Desktop/Four.png", "saved since");
    const auto line = [&](const LogRow& r) {
        return "renamed," + r.oldPath + ",\"" + r.newPath + "\"," + r.oldName + ",\"" + r.newName + "\"," + r.runDate +
               "," + ids[r.oldPath]->text() + "\n";
    };
    const std::string journal = csvQuote(box.settings.logURL()) + "," + offset + "\n" + line(logged) + line(missing) +
                                line(unmade) + line(replaced);
    // Cut short while it was written, the journal stood before any of its moves.
    box.dir.write("data/Pending rename.csv", journal.substr(0, journal.size() - 5));
    resolveJournal(box.settings);
    EXPECT_EQ(readLog(box.settings), (std::vector<LogRow>{missing, logged}));
    EXPECT_FALSE(present(journalPath()));

    box.dir.write("data/Pending rename.csv", journal);
    resolveJournal(box.settings);
    LogRow checked = replaced;
    checked.status = Engine::RowStatus::check();
    EXPECT_EQ(readLog(box.settings), (std::vector<LogRow>{missing, logged, missing, checked}));
    EXPECT_FALSE(present(journalPath()));
    // Every rename the journal held has its record line: undo moves both files back.
    EXPECT_EQ(undo("2024-05-03", box.settings), 2);
    for (const LogRow* r : {&logged, &missing, &unmade}) EXPECT_TRUE(present(r->oldPath)) << r->oldPath;
    EXPECT_EQ(readFile(replaced.newPath), "saved since");
}

TEST(Journal, MovesRecordedAndNotClearedOutliveTheirHolder) {
    Sandbox box;
    const std::string old = box.file("Desktop/IMG_1.png");
    const LogRow row{
        Engine::RowStatus::parse("renamed"), old, box.path("Desktop/One.png"), "IMG_1.png", "One.png", "2024-05-03"};
    {
        MoveJournal journal(box.settings);
        ASSERT_TRUE(journal.record(row, box.settings.logURL(), fileIdentity(old)));
        EXPECT_FALSE(journal.record(row, box.settings.logURL(), fileIdentity(old)));  // the first is not settled
        fs::rename(old, row.newPath);
    }
    ASSERT_TRUE(present(journalPath()));
    resolveJournal(box.settings);
    EXPECT_EQ(readLog(box.settings), std::vector<LogRow>{row});
    EXPECT_FALSE(present(journalPath()));
}
