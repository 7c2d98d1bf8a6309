#include "engine/journal.h"

#include <gtest/gtest.h>

#include <csignal>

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
        ASSERT_TRUE(held.record(row, box.settings.logURL()));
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
    box.dir.write("data/Pending rename.csv", csvQuote(*moved.logPath) + "\nrenamed," + old + ",\"" + row.newPath +
                                                 "\",IMG_1.png,\"" + row.newName + "\",2024-05-02\n");
    fs::rename(old, row.newPath);

    resolveJournal(box.settings);
    EXPECT_EQ(readLog(moved), std::vector<LogRow>{row});
    EXPECT_TRUE(readLog(box.settings).empty());
    EXPECT_FALSE(present(journalPath()));

    // A journal cut short while it was written stood before any move: it adds nothing.
    box.dir.write("data/Pending rename.csv", csvQuote(*moved.logPath) + "\nrenamed," + old);
    resolveJournal(box.settings);
    EXPECT_EQ(readLog(moved).size(), 1u);
    EXPECT_FALSE(present(journalPath()));
}
