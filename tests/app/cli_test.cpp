/*
 * Runs the built program with chosen arguments and environment, then checks its output, its exit
 * status and the data directory it makes. `runQuillory` returns the status and both output
 * streams; the map given to it sets variables or, with std::nullopt, takes them away. Each test
 * has a temporary directory of its own, so nothing carries over from one to the next.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/support.h"

using namespace TestSupport;

TEST(CommandLine, HelpVersionAndUsageErrors) {
    TempDir dir;
    const std::map<std::string, std::optional<std::string>> env{{"QUILLORY_DATA", dir.str()}};
    auto help = runQuillory({"--help"}, env);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("quillory status [--json]"), std::string::npos);
    EXPECT_EQ(help.out.find("worker"), std::string::npos);
    auto version = runQuillory({"--version"}, env);
    EXPECT_EQ(version.status, 0);
    // `rfind(text, 0)` looks at position 0 only, so this asks whether the output starts with the
    // text.
    EXPECT_EQ(version.out.rfind("quillory ", 0), 0u);
    // Unknown words, unknown options and surplus arguments must all end alike: status 2, one line
    // of error and nothing on standard output.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"frobnicate"}, {"--analysis-worker"}, {"status", "--yaml"}, {"status", "extra"},
             {"--login", "extra"}}) {
        auto r = runQuillory(args, env);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

TEST(CommandLine, StatusShowsTheLastSweep) {
    TempDir dir;
    const std::string data = dir.str() + "/nested/data";
    // A home of its own, so that counting the files waiting never walks the real one.
    const std::map<std::string, std::optional<std::string>> env{{"QUILLORY_DATA", data}, {"HOME", dir.str()}};
    auto none = runQuillory({"status"}, env);
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out.rfind("Last sweep: never\nLast result: none\nNext sweep: ", 0), 0u) << none.out;
    EXPECT_TRUE(std::filesystem::is_directory(data)) << "the data directory is created with its parents";

    dir.write("nested/data/state.json", R"({"seen":[],"lastRun":"2026-11-05T11:00:00Z","lastResult":"Renamed 2 files."})");
    auto text = runQuillory({"status"}, env);
    EXPECT_EQ(text.out.rfind("Last sweep: 2026-11-05T11:00:00Z\nLast result: Renamed 2 files.\n", 0), 0u) << text.out;
    auto json = runQuillory({"status", "--json"}, env);
    EXPECT_EQ(json.status, 0);
    EXPECT_NE(json.out.find("\"lastRun\": \"2026-11-05T11:00:00Z\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"lastResult\": \"Renamed 2 files.\""), std::string::npos) << json.out;

    // The space in place of the T and the missing seconds and zone keep this date from being read,
    // so `lastRun` comes out as null while the command still answers.
    dir.write("nested/data/state.json", R"({"seen":[],"lastRun":"2026-11-05 11:00"})");
    auto json2 = runQuillory({"status", "--json"}, env);
    EXPECT_NE(json2.out.find("\"lastRun\": null"), std::string::npos) << "another date form counts as no time";
}

TEST(CommandLine, DataDirectoryFromTheEnvironment) {
    TempDir dir;
    // Without QUILLORY_DATA the data goes under $XDG_DATA_HOME, else ~/.local/share.
    auto r = runQuillory({"status"}, {{"QUILLORY_DATA", std::nullopt}, {"HOME", dir.str()}, {"XDG_DATA_HOME", std::nullopt}});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir.str() + "/.local/share/Quillory"));
    // HOME is still set here, so the directory under xdg shows that XDG_DATA_HOME goes first.
    r = runQuillory({"status"}, {{"QUILLORY_DATA", std::nullopt}, {"HOME", dir.str()}, {"XDG_DATA_HOME", dir.str() + "/xdg"}});
    EXPECT_TRUE(std::filesystem::is_directory(dir.str() + "/xdg/Quillory"));
}
