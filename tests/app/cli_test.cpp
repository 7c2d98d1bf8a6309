#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/rename_log.h"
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
    EXPECT_EQ(version.out.rfind("quillory ", 0), 0u);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"frobnicate"}, {"--analysis-worker"}, {"status", "--yaml"}, {"status", "extra"}, {"--login", "extra"}}) {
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

    dir.write("nested/data/state.json",
              R"({"seen":[],"lastRun":"2026-11-05T11:00:00Z","lastResult":"Renamed 2 files."})");
    // In local time as the rest of Quillory speaks, in the zone of TZ; JSON keeps ISO 8601 UTC.
    for (const auto& [zone, shown] : {std::pair{"UTC", "Thursday 5 November 2026, 11:00"},
                                      {"America/New_York", "Thursday 5 November 2026, 06:00"},
                                      {"Asia/Kathmandu", "Thursday 5 November 2026, 16:45"}}) {
        auto zoned = env;
        zoned["TZ"] = zone;
        auto text = runQuillory({"status"}, zoned);
        EXPECT_EQ(text.out.rfind("Last sweep: " + std::string(shown) + "\nLast result: Renamed 2 files.\n", 0), 0u)
            << zone << "\n"
            << text.out;
    }
    auto json = runQuillory({"status", "--json"}, env);
    EXPECT_EQ(json.status, 0);
    EXPECT_NE(json.out.find("\"lastRun\": \"2026-11-05T11:00:00Z\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"lastResult\": \"Renamed 2 files.\""), std::string::npos) << json.out;

    dir.write("nested/data/state.json", R"({"seen":[],"lastRun":"2026-11-05 11:00"})");
    auto json2 = runQuillory({"status", "--json"}, env);
    EXPECT_NE(json2.out.find("\"lastRun\": null"), std::string::npos) << "another date form counts as no time";
}

// The data directory is QUILLORY_DATA only when that is an absolute path: empty it counts as
// unset, relative it is set aside with one line. So nothing is written in the working folder.
TEST(CommandLine, DataDirectoryFromTheEnvironment) {
    struct Case {
        std::optional<std::string> data;  // "<dir>" stands for the test folder
        std::optional<std::string> xdg;
        std::string where;  // the data directory used, below the test folder
        bool warned;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, "home/.local/share/Quillory", false},
        {std::nullopt, "<dir>/xdg", "xdg/Quillory", false},
        {"", std::nullopt, "home/.local/share/Quillory", false},
        {"data", std::nullopt, "home/.local/share/Quillory", true},
        {"./data", "<dir>/xdg", "xdg/Quillory", true},
        {"<dir>/data", std::nullopt, "data", false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const auto at = [&](std::optional<std::string> s) {
            if (s && s->starts_with("<dir>")) s = dir.str() + s->substr(5);
            return s;
        };
        const std::string shown = c.data ? "[" + *c.data + "]" : "unset";
        dir.write("home/Documents/Budget notes.txt", "notes");
        for (const char* folder : {"home/Desktop", "home/Downloads"})
            std::filesystem::create_directories(dir.str() + "/" + folder);
        const std::string work = dir.str() + "/work";
        std::filesystem::create_directories(work);
        const std::map<std::string, std::optional<std::string>> env{{"QUILLORY_DATA", at(c.data)},
                                                                    {"XDG_DATA_HOME", at(c.xdg)},
                                                                    {"HOME", dir.str() + "/home"},
                                                                    {"QUILLORY_API_KEY", std::nullopt}};
        const RunResult r = runQuillory({"sweep"}, movedClock(env, "+2d"), "", work);
        EXPECT_EQ(r.status, 0) << shown << r.err;
        EXPECT_EQ(r.out, "Renamed 1 file.\n") << shown << r.err;
        EXPECT_EQ(r.err,
                  c.warned ? "quillory: QUILLORY_DATA is not an absolute path; using the default data directory\n" : "")
            << shown;
        for (const char* name : {"Rename log.csv", "Renamed files.csv", "state.json"})
            EXPECT_TRUE(std::filesystem::is_regular_file(dir.str() + "/" + c.where + "/" + name)) << shown << name;
        EXPECT_TRUE(std::filesystem::is_empty(work)) << shown;
    }
}

// The names of a user's files are private: every file a sweep leaves in the data directory,
// and the rename log wherever it is, is the user's alone (0600), whatever the file-mode mask;
// a log left readable by others is closed when next written. The data directory is 0700
// when Quillory makes it; a folder the user made keeps its mode.
TEST(CommandLine, TheDataDirectoryAndTheLogArePrivate) {
    struct Case {
        std::string what;
        mode_t userFolder;   // the data directory made beforehand with this mode; 0: not made
        mode_t existingLog;  // a log there beforehand with this mode; 0: none
        bool movedLog;       // the log moved to another folder by the settings
    };
    const std::vector<Case> cases = {
        {"made by Quillory", 0, 0, false},
        {"made by the user", 0755, 0, false},
        {"a log readable by others", 0755, 0644, false},
        {"a moved log", 0755, 0, true},
        {"a moved log readable by others", 0755, 0644, true},
    };
    const mode_t mask = ::umask(022);
    for (const Case& c : cases) {
        TempDir dir;
        const std::string data = dir.str() + "/data";
        const std::string log = c.movedLog ? dir.str() + "/elsewhere/my log.csv" : data + "/Rename log.csv";
        dir.write("home/Documents/Budget notes.txt", "notes");
        if (c.userFolder) {
            std::filesystem::create_directories(data);
            ::chmod(data.c_str(), c.userFolder);
        }
        if (c.movedLog) std::filesystem::create_directories(dir.str() + "/elsewhere");
        if (c.movedLog) dir.write("data/settings.json", nlohmann::json{{"logPath", log}}.dump());
        if (c.existingLog) {
            dir.write(log.substr(dir.str().size() + 1), std::string(Engine::logHeader) + "\n");
            ::chmod(log.c_str(), c.existingLog);
        }
        const std::map<std::string, std::optional<std::string>> env{
            {"QUILLORY_DATA", data}, {"HOME", dir.str() + "/home"}, {"QUILLORY_API_KEY", std::nullopt}};
        const RunResult r = runQuillory({"sweep"}, movedClock(env, "+2d"));
        ASSERT_EQ(r.out, "Renamed 1 file.\n") << c.what << r.err;

        const auto mode = [](const std::string& path) {
            struct stat st {};
            return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
        };
        EXPECT_EQ(mode(data), c.userFolder ? c.userFolder : 0700) << c.what;
        EXPECT_EQ(mode(log), 0600u) << c.what;
        for (const char* name : {"Renamed files.csv", "state.json"})
            EXPECT_TRUE(std::filesystem::is_regular_file(data + "/" + name)) << c.what << name;
        for (const auto& e : std::filesystem::directory_iterator(data)) {
            if (e.path().filename() == "settings.json") continue;  // written here by the test
            EXPECT_EQ(mode(e.path().string()), 0600u) << c.what << e.path();
        }
    }
    ::umask(mask);
}
