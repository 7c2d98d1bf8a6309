#include "engine/undo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>

#include "engine/apply.h"
#include "engine/move.h"
#include "sandbox.h"

using namespace Engine;
using namespace TestSupport;

TEST(Undo, MovesBackOnlyTheDaysRenamesThatAreStillInPlace) {
    Sandbox box;
    const std::string day = "2024-05-03";
    const std::vector<PlanEntry> plan = {{box.file("Desktop/IMG_1.png", "1"), "One"},
                                         {box.file("Desktop/IMG_2.png", "2"), "Two"},
                                         {box.file("Desktop/IMG_3.png", "3"), "Three"},
                                         {box.file("Desktop/IMG_4.png", "4"), "Four"}};
    const auto rows = apply(plan, box.settings, day);
    for (const auto& r : rows) ASSERT_EQ(r.status.text(), "renamed");
    fs::rename(rows[1].newPath, box.path("Documents/Two.png"));  // moved away since
    box.file("Desktop/IMG_3.png", "new file at the old name");   // old path taken since

    // Rows that must never be reversed, each with a file at its new path and none at its old.
    std::vector<LogRow> others;
    const char* kept[][2] = {{"renamed", "2024-05-02"},
                             {"CHECK", "2024-05-03"},
                             {"FAILED: Permission denied", "2024-05-03"},
                             {"skipped: name too long", "2024-05-03"},
                             {"needs a name from you (not enough to describe)", "2024-05-03"}};
    for (const auto& [status, date] : kept) {
        const std::string name = std::string("other ") + status;
        others.push_back({Engine::RowStatus::parse(status), box.path("Desktop/gone " + name),
                          box.file("Desktop/" + name), "gone " + name, name, date});
    }
    appendLog(others, box.settings);

    EXPECT_EQ(undo(day, box.settings), 2);
    EXPECT_EQ(readFile(plan[0].path), "1");
    EXPECT_EQ(readFile(plan[3].path), "4");
    EXPECT_FALSE(present(rows[0].newPath));
    EXPECT_EQ(readFile(box.path("Documents/Two.png")), "2");
    EXPECT_EQ(readFile(rows[2].newPath), "3");
    EXPECT_EQ(readFile(plan[2].path), "new file at the old name");
    for (const auto& r : others) {
        EXPECT_TRUE(present(r.newPath)) << r.status.text();
        EXPECT_FALSE(present(r.oldPath)) << r.status.text();
    }
    EXPECT_EQ(readLog(box.settings).size(), rows.size() + others.size()) << "undo writes nothing to the log";

    EXPECT_EQ(undo(day, box.settings), 0) << "a second undo finds everything back";
    EXPECT_EQ(undo("2024-05-09", box.settings), 0);
}

TEST(Undo, WithoutALogMovesNothing) {
    Sandbox box;
    EXPECT_EQ(undo("2024-05-03", box.settings), 0);
    EXPECT_FALSE(present(box.settings.logURL()));
}

TEST(Undo, AFileThatTakesTheOldNameMeanwhileIsNeverReplaced) {
    Sandbox box;
    const std::string old = box.file("Desktop/IMG_1.png", "renamed one");
    const auto rows = apply({{old, "One"}}, box.settings, "2024-05-03");
    ASSERT_EQ(rows.at(0).status.text(), "renamed");
    setMoveHookForTesting([&](MoveStage stage, const std::string&, const std::string& to) {
        if (stage == MoveStage::beforeMove) box.file("Desktop/IMG_1.png", "newcomer");
        EXPECT_EQ(to, old);
    });
    EXPECT_EQ(undo("2024-05-03", box.settings), 0);
    setMoveHookForTesting({});
    EXPECT_EQ(readFile(old), "newcomer");
    EXPECT_EQ(readFile(rows[0].newPath), "renamed one");
}

TEST(Undo, LeavesAFileSavedAtTheNewNameSinceWhereItIs) {
    Sandbox box;
    const std::string day = "2024-05-03";
    const std::vector<PlanEntry> plan = {{box.file("Desktop/IMG_1.png", "1"), "One"},
                                         {box.file("Desktop/IMG_2.png", "2"), "Two"},
                                         {box.file("Desktop/IMG_3.png", "3"), "Three"}};
    const auto rows = apply(plan, box.settings, day);
    for (const auto& r : rows) ASSERT_EQ(r.status.text(), "renamed");
    // An editor's save: a new file written beside it, then moved over the renamed one.
    const std::string saved = box.file("Desktop/.One.png.swp", "saved since");
    fs::rename(saved, rows[0].newPath);
    // Written over in place: still the file the sweep moved.
    { std::ofstream(rows[1].newPath, std::ios::trunc) << "edited"; }

    EXPECT_EQ(undo(day, box.settings), 2);
    EXPECT_EQ(readFile(rows[0].newPath), "saved since");
    EXPECT_FALSE(present(plan[0].path));
    EXPECT_EQ(readFile(plan[1].path), "edited");
    EXPECT_EQ(readFile(plan[2].path), "3");
}

TEST(Undo, AFileThatCannotBeMovedBackStaysAndIsLogged) {
    Sandbox box;
    const std::string day = "2024-05-03";
    const auto rows = apply({{box.file("Documents/locked/IMG_9.pdf", "keep me"), "Locked"}}, box.settings, day);
    ASSERT_EQ(rows.at(0).status.text(), "renamed");
    ASSERT_EQ(::chmod(box.path("Documents/locked").c_str(), 0555), 0);

    // Permission bits do not stop root: as root this runs as an unprivileged user.
    const std::string said = asUnprivileged(box, [&] {
        const LogCapture log;
        std::string said = std::to_string(undo(day, box.settings)) + "\n";
        for (const std::string& line : log.lines()) said += line + "\n";
        return said;
    });
    EXPECT_EQ(said, "0\ncould not move " + rows[0].newPath + " back to " + rows[0].oldPath + ": " +
                        lastError(EACCES).message() + "\n");
    EXPECT_EQ(readFile(rows[0].newPath), "keep me");
    ::chmod(box.path("Documents/locked").c_str(), 0755);
}

// A row with no record (a log older than the record) goes back only where a sweep could have
// renamed its file: as the scan sees the watched folders, excluded folders included, and never
// one of Quillory's own files. A recorded rename of the file it moved goes back also from a
// folder excluded since.
TEST(Undo, RowsWithoutARecordGoBackOnlyWhereASweepCouldHaveRenamed) {
    Sandbox box;
    box.settings.excluded = {box.path("Documents/Private")};
    box.settings.logPath = box.path("Documents/Rename log.csv");
    const std::string day = "2024-05-03";
    const struct {
        std::string folder;  // below the home
        std::string reason;  // of the skipped row; empty: moved back
    } cases[] = {{"Desktop", ""},
                 {"Desktop/Trips/2024", ""},
                 {"Documents/Private", "outside the watched folders"},
                 {"Documents/Private/Taxes", "outside the watched folders"},
                 {"Documents/.hidden", "outside the watched folders"},
                 {"Documents/app/node_modules", "outside the watched folders"},
                 {"Downloads", "outside the watched folders"}};
    std::vector<LogRow> rows;
    for (const auto& c : cases) {
        const std::string name = "Notes " + std::to_string(rows.size()) + ".txt";
        rows.push_back({RowStatus::renamed(), box.path(c.folder + "/IMG_" + std::to_string(rows.size()) + ".txt"),
                        box.file(c.folder + "/" + name, c.folder), "IMG.txt", name, day});
    }
    // A link put where a renamed file was, and the log itself.
    fs::create_symlink(box.path("Desktop/Notes 0.txt"), box.path("Desktop/Link.txt"));
    rows.push_back({RowStatus::renamed(), box.path("Desktop/IMG_link.txt"), box.path("Desktop/Link.txt"),
                    "IMG_link.txt", "Link.txt", day});
    appendLog(rows, box.settings);
    rows.push_back({RowStatus::renamed(), box.path("Documents/Old log.csv"), box.settings.logURL(), "Old log.csv",
                    "Rename log.csv", day});
    appendLog({rows.back()}, box.settings);

    EXPECT_EQ(undo(day, box.settings), 2);
    const auto log = readLog(box.settings);
    const auto reasonFor = [&](const LogRow& r) -> std::string {
        for (const auto& l : log)
            if (l.oldPath == r.newPath && l.status.outcome() == Outcome::skipped) return std::string(l.status.detail());
        return "";
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(reasonFor(rows[i]), cases[i].reason) << cases[i].folder;
        EXPECT_EQ(present(rows[i].oldPath), cases[i].reason.empty()) << cases[i].folder;
    }
    EXPECT_EQ(reasonFor(rows[std::size(cases)]), "not a file");
    EXPECT_EQ(reasonFor(rows.back()), "not the file that was renamed");
    EXPECT_TRUE(present(box.settings.logURL()));

    // A sweep's own rename, of a folder excluded only afterwards.
    Sandbox swept;
    const auto renamed = apply({{swept.file("Documents/Private/IMG_1.png", "1"), "One"}}, swept.settings, day);
    ASSERT_EQ(renamed.at(0).status, RowStatus::renamed());
    swept.settings.excluded = {swept.path("Documents/Private")};
    EXPECT_EQ(undo(day, swept.settings), 1);
    EXPECT_EQ(readFile(swept.path("Documents/Private/IMG_1.png")), "1");
}

TEST(Undo, ARecordLineCutShortByAPowerCutRefusesNoFile) {
    Sandbox box;
    const std::string record = box.data + "/Renamed files.csv";
    // A sweep killed once the row of its `nth` move is written, and then a power cut that
    // takes the last `bytes` of the record, the end of that move's identity among them.
    const auto cut = [&](const std::vector<PlanEntry>& plan, const std::string& day, int nth, std::uintmax_t bytes) {
        const int wait = inChild([&] {
            int seen = 0;
            setMoveHookForTesting([&](MoveStage stage, const std::string&, const std::string&) {
                if (stage == MoveStage::afterRow && ++seen == nth) ::raise(SIGKILL);
            });
            apply(plan, box.settings, day);
        });
        ASSERT_TRUE(WIFSIGNALED(wait));
        fs::resize_file(record, fs::file_size(record) - bytes);
    };
    const std::vector<PlanEntry> plan = {{box.file("Desktop/IMG_1.png", "1"), "One"},
                                         {box.file("Desktop/IMG_2.png", "2"), "Two"}};
    cut(plan, "2024-05-03", 2, 4);

    // The next sweep writes the line again, whole, where the whole lines end, then its own.
    const std::string third = box.file("Desktop/IMG_3.png", "3");
    ASSERT_EQ(apply({{third, "Three"}}, box.settings, "2024-05-03").at(0).status.text(), "renamed");
    const std::string lines = readFile(record);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3);
    EXPECT_EQ(lines.find("Two.png", lines.find("Two.png") + 1), std::string::npos) << lines;
    EXPECT_EQ(undo("2024-05-03", box.settings), 3);
    for (const std::string& path : {plan[0].path, plan[1].path, third}) EXPECT_TRUE(present(path)) << path;

    // With nothing appended after it, the part is not read, and undo writes the line again.
    cut({{plan[0].path, "Uno"}}, "2024-05-04", 1, 3);
    EXPECT_EQ(undo("2024-05-04", box.settings), 1);
    EXPECT_TRUE(present(plan[0].path));
}
