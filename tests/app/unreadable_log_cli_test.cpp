#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/rename_log.h"
#include "settings/settings.h"
#include "support/support.h"

using namespace TestSupport;
using nlohmann::json;

namespace {

// A home whose log holds one row that cannot be read, then two good rows of the same day
// whose files are at their new names on the Desktop.
struct DamagedLog {
    TempDir dir;
    std::string data = dir.str() + "/data";
    std::map<std::string, std::optional<std::string>> env{{"QUILLORY_DATA", data}, {"HOME", dir.str()}};
    std::vector<LogRow> rows;
    std::string logText;

    explicit DamagedLog(const std::string& badLine) {
        for (const char* folder : {"/Desktop", "/Documents", "/Downloads"}) fs::create_directories(dir.str() + folder);
        for (const std::string n : {"one", "two"})
            rows.push_back({Engine::RowStatus::parse("renamed"), dir.str() + "/Desktop/IMG " + n + ".png",
                            dir.write("Desktop/2026-11-05 " + n + ".png", n), "IMG " + n + ".png",
                            "2026-11-05 " + n + ".png", "2026-11-05"});
        ScopedDataDir scoped(data);
        Engine::appendLog(rows, Settings());
        // The bad row goes just after the header, before the good rows.
        const std::string path = Settings().logURL();
        std::string text = readFile(path);
        const std::size_t afterHeader = text.find('\n') + 1;
        text.insert(afterHeader, badLine);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        logText = text;
    }

    std::string log() const { return readFile(data + "/Rename log.csv"); }
};

const std::string oneRowNotice = "The rename log has 1 row that cannot be read; it is left as it is.\n";

void expectHistoryAndUndoReadThePastTheBadRow(DamagedLog& home) {
    auto h = runQuillory({"history", "--json"}, home.env);
    EXPECT_EQ(h.status, 0) << h.err;
    EXPECT_EQ(h.err, oneRowNotice);
    const json history = json::parse(h.out);
    ASSERT_EQ(history.size(), 1u) << h.out;
    EXPECT_EQ(history[0]["date"], "2026-11-05");
    EXPECT_EQ(history[0]["renamed"], 2);
    ASSERT_EQ(history[0]["items"].size(), 2u);
    EXPECT_EQ(history[0]["items"][0]["new"], "2026-11-05 one.png");
    EXPECT_EQ(history[0]["items"][1]["new"], "2026-11-05 two.png");

    auto u = runQuillory({"undo", "2026-11-05"}, home.env);
    EXPECT_EQ(u.status, 0) << u.err;
    EXPECT_EQ(u.out, "Moved back 2 files.\n");
    EXPECT_EQ(u.err, oneRowNotice);
    EXPECT_EQ(readFile(home.rows[0].oldPath), "one");
    EXPECT_EQ(readFile(home.rows[1].oldPath), "two");
    EXPECT_EQ(home.log(), home.logText) << "the log is the user's record: left as it is";
}

}  // namespace

TEST(UnreadableLogRows, ARowNotInUtf8IsSkippedAndCounted) {
    // A row as a spreadsheet saving in cp1252 writes it: 0xE9 for 'é'.
    DamagedLog home("renamed,/h/Caf\xe9.png,/h/2026-11-05 Caf\xe9.png,Caf\xe9.png,2026-11-05 Caf\xe9.png,2026-11-05\n");
    expectHistoryAndUndoReadThePastTheBadRow(home);
}

TEST(UnreadableLogRows, ARowWithTooFewFieldsIsSkippedAndCounted) {
    DamagedLog home("renamed,/h/a.png,2026-11-05\n");
    expectHistoryAndUndoReadThePastTheBadRow(home);
}

TEST(UnreadableLogRows, ACleanLogSaysNothingOnStandardError) {
    DamagedLog home("");
    auto h = runQuillory({"history", "--json"}, home.env);
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.err, "");
    auto u = runQuillory({"undo", "2026-11-05"}, home.env);
    EXPECT_EQ(u.out, "Moved back 2 files.\n");
    EXPECT_EQ(u.err, "");
}

TEST(UnreadableLogRows, StatusCountsThemToo) {
    DamagedLog home(
        "renamed,/h/\xff,/h/b,\xff,b,2026-11-05\n"
        "just one field\n");
    auto s = runQuillory({"status"}, home.env);
    EXPECT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.err, "The rename log has 2 rows that cannot be read; they are left as they are.\n");
}
