#include "engine/undo.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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
