#include <gtest/gtest.h>

#include "engine/rename_log.h"
#include "support/support.h"

using namespace TestSupport;

TEST(UndoCommand, MovesBackTheDaysRenamesAndSaysHowMany) {
    TempDir dir;
    const std::string data = dir.str() + "/data";
    const std::map<std::string, std::optional<std::string>> env{{"QUILLORY_DATA", data}, {"HOME", dir.str()}};
    std::vector<LogRow> rows;
    for (const std::string n : {"one", "two", "three"}) {
        const std::string day = n == "three" ? "2026-11-06" : "2026-11-05";
        rows.push_back({Engine::RowStatus::parse("renamed"), dir.str() + "/IMG " + n + ".png",
                        dir.write(n + ", new.png", n), "IMG " + n + ".png", n + ", new.png", day});
    }
    {
        ScopedDataDir scoped(data);
        Engine::appendLog(rows, Settings());
    }
    auto r = runQuillory({"undo", "2026-11-05"}, env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Moved back 2 files.\n");
    EXPECT_EQ(readFile(rows[0].oldPath), "one");
    EXPECT_EQ(readFile(rows[1].oldPath), "two");
    EXPECT_EQ(runQuillory({"undo", "2026-11-05"}, env).out, "Moved back 0 files.\n");
    EXPECT_EQ(runQuillory({"undo", "2026-11-06"}, env).out, "Moved back 1 file.\n");
    EXPECT_EQ(readFile(rows[2].oldPath), "three");
}

// A file renamed twice on one day (A to B, then B to C) goes back to the name it had before
// that day, and counts once.
TEST(UndoCommand, WalksAChainOfOneDaysRenamesBackToTheFirstName) {
    TempDir dir;
    const std::string data = dir.str() + "/data";
    const std::map<std::string, std::optional<std::string>> env{{"QUILLORY_DATA", data}, {"HOME", dir.str()}};
    const std::string first = dir.str() + "/Screenshot 1.png";
    const std::string second = dir.str() + "/Budget review screenshot.png";
    const std::string third = dir.write("Budget review summary screenshot.png", "shot");
    const std::string other = dir.write("Travel plans.txt", "plans");
    const auto renamed = Engine::RowStatus::parse("renamed");
    const std::vector<LogRow> rows{
        {renamed, first, second, "Screenshot 1.png", "Budget review screenshot.png", "2026-11-05"},
        {renamed, dir.str() + "/Untitled.txt", other, "Untitled.txt", "Travel plans.txt", "2026-11-05"},
        {renamed, second, third, "Budget review screenshot.png", "Budget review summary screenshot.png", "2026-11-05"}};
    {
        ScopedDataDir scoped(data);
        Engine::appendLog(rows, Settings());
    }
    auto r = runQuillory({"undo", "2026-11-05"}, env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Moved back 2 files.\n");
    EXPECT_EQ(readFile(first), "shot");
    EXPECT_FALSE(fs::exists(second));
    EXPECT_FALSE(fs::exists(third));
    EXPECT_EQ(readFile(dir.str() + "/Untitled.txt"), "plans");
    EXPECT_EQ(runQuillory({"undo", "2026-11-05"}, env).out, "Moved back 0 files.\n");
}

TEST(UndoCommand, ADayInAnotherFormIsAUsageError) {
    TempDir dir;
    const std::map<std::string, std::optional<std::string>> env{{"QUILLORY_DATA", dir.str()}};
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"undo"},
                                               {"undo", "2026-11-5"},
                                               {"undo", "2026-02-30"},
                                               {"undo", "05-11-2026"},
                                               {"undo", "today"},
                                               {"undo", "2026-11-05", "2026-11-06"},
                                               {"undo", " 2026-11-05"}}) {
        auto r = runQuillory(args, env);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    EXPECT_NE(runQuillory({"--help"}, env).out.find("quillory undo DAY"), std::string::npos);
}
