// Whole-program runs of the edges of a sweep and its undo: folders that cannot be used,
// relative paths, awkward names, paths at the system's limit and time zones given as rules.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>

#include "settings/sweep_state.h"
#include "support/support.h"

using namespace TestSupport;
using nlohmann::json;

namespace {

using Env = std::map<std::string, std::optional<std::string>>;

// The UTC day `days` from now, as the log records it under TZ=UTC.
std::string utcDay(int days) {
    const auto t = std::chrono::system_clock::now() + std::chrono::hours(24 * days);
    const std::time_t s = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    ::gmtime_r(&s, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

std::string lastLine(const std::string& out) {
    std::string s = out;
    if (!s.empty() && s.back() == '\n') s.pop_back();
    const auto nl = s.rfind('\n');
    return nl == std::string::npos ? s : s.substr(nl + 1);
}

// Runs `quillory sweep` in the home of `dir` (home/, data/) where no thread or process can be
// started besides its first. The limit on processes is per user and does not hold for root,
// so as root the sweep runs as the unprivileged user 65534, who is given the folder; the
// limit is set once that user is taken on, so that only the sweep meets it.
RunResult sweepWithoutThreads(const TempDir& dir, const std::string& key = "") {
    const Env env{{"HOME", dir.str() + "/home"},
                  {"QUILLORY_DATA", dir.str() + "/data"},
                  {"QUILLORY_API_KEY", key.empty() ? std::nullopt : std::optional(key)},
                  {"QUILLORY_API_URL", "http://127.0.0.1:9/v1"}};
    // The clock two days on (libfaketime) for the sweep only: the library's shared state,
    // made by a program started as root, would be closed to the user 65534. LeakSanitizer
    // checks at exit from a process of its own, which the limit refuses too.
    std::vector<std::string> limited{"/usr/bin/env"};
    for (const auto& [name, value] : movedClock({}, "+2d"))
        limited.push_back(name + "=" + *value + (name == "ASAN_OPTIONS" ? ":detect_leaks=0" : ""));
    for (const char* arg : {"/usr/bin/prlimit", "--nproc=1", "--", QUILLORY_BINARY, "sweep"}) limited.push_back(arg);
    if (::geteuid() != 0) return runProgram(limited[0], {limited.begin() + 1, limited.end()}, env);
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) ::lchown(e.path().c_str(), 65534, 65534);
    ::chown(dir.str().c_str(), 65534, 65534);
    std::vector<std::string> args{"--reuid=65534", "--regid=65534", "--clear-groups"};
    args.insert(args.end(), limited.begin(), limited.end());
    return runProgram("/usr/bin/setpriv", args, env);
}

}  // namespace

// Without a thread to analyse in, the files are analysed in the sweep's own process.
TEST(SweepEdges, WithoutThreadsTheSweepAnalysesInItsOwnProcess) {
    TempDir dir;
    const std::string vague =
        dir.write("home/Documents/download.txt", "Quarterly budget review for the planning meeting\n");
    const std::string named = dir.write("home/Documents/Budget notes.txt", "notes");
    dir.write("data/settings.json", json{{"folders", {dir.str() + "/home/Documents"}}}.dump());

    const RunResult r = sweepWithoutThreads(dir);
    EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Renamed 2 files.\n") << r.err;
    EXPECT_FALSE(fs::exists(vague));
    EXPECT_FALSE(fs::exists(named));
}

// A thread the sweep cannot do without (one for the remote service's requests) ends the sweep
// with one line and a failure status, before any file is touched.
TEST(SweepEdges, AThreadTheSystemRefusesEndsTheSweepWithOneLine) {
    TempDir dir;
    const std::string vague =
        dir.write("home/Documents/download.txt", "Quarterly budget review for the planning meeting\n");
    dir.write("data/settings.json", json{{"folders", {dir.str() + "/home/Documents"}}, {"useAI", true}}.dump());

    const RunResult r = sweepWithoutThreads(dir, "test-key");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "quillory: sweep: could not start a thread: Resource temporarily unavailable\n");
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(fs::exists(vague));
}

TEST(SweepEdges, AnUnusableDataFolderOrLogIsSaidPlainly) {
    struct Case {
        std::string what;
        std::string data;     // relative to the test folder, or absolute
        std::string logPath;  // empty: the default log
        std::string expected;
    };
    const std::string dataMsg = "The data folder cannot be used: ";
    const std::string logMsg = "The rename log cannot be written: ";
    const std::vector<Case> cases{
        {"data folder below a file", "file/data", "", dataMsg + "<dir>/file/data (Not a directory)."},
        {"data folder is /dev/full", "/dev/full", "", dataMsg + "/dev/full (not a folder)."},
        {"data folder is a FIFO", "fifo", "", dataMsg + "<dir>/fifo (not a folder)."},
        {"data folder is a file", "file", "", dataMsg + "<dir>/file (not a folder)."},
        {"log is /dev/full", "data", "/dev/full", logMsg + "/dev/full (not a regular file)."},
        {"log is a FIFO", "data", "<dir>/fifo", logMsg + "<dir>/fifo (not a regular file)."},
        {"log in a missing folder", "data", "<dir>/gone/log.csv",
         logMsg + "<dir>/gone/log.csv (No such file or directory)."},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const auto at = [&](std::string s) {
            if (const auto p = s.find("<dir>"); p != std::string::npos) s.replace(p, 5, dir.str());
            return s;
        };
        dir.write("file", "x");
        ASSERT_EQ(::mkfifo((dir.str() + "/fifo").c_str(), 0600), 0);
        for (const char* folder : {"/home/Desktop", "/home/Documents", "/home/Downloads"})
            fs::create_directories(dir.str() + folder);
        const std::string file = dir.write("home/Documents/Budget notes.txt", "notes");
        const std::string data = c.data.front() == '/' ? c.data : dir.str() + "/" + c.data;
        if (!c.logPath.empty()) {
            dir.write("data/settings.json", json{{"logPath", at(c.logPath)}}.dump());
            // The last sweep that ran, which stays the last one.
            dir.write("data/state.json",
                      R"({"seen":[],"lastRun":"2026-11-05T11:00:00Z","lastResult":"Renamed 2 files."})");
        }
        const Env env{{"HOME", dir.str() + "/home"}, {"QUILLORY_DATA", data}, {"QUILLORY_API_KEY", std::nullopt}};
        const std::string expected = at(c.expected);

        // The sweep does not start: it says why once, touches no file, writes no state and
        // exits with 1.
        const auto swept = runQuillory({"sweep"}, movedClock(env, "+2d"));
        EXPECT_EQ(swept.status, 1) << c.what;
        EXPECT_EQ(swept.out, "") << c.what;
        EXPECT_EQ(swept.err, "quillory: " + expected + " No file was renamed.\n") << c.what;
        EXPECT_TRUE(fs::exists(file)) << c.what;
        const auto swept2 = runQuillory({"sweep", "--json"}, movedClock(env, "+2d"));
        EXPECT_EQ(swept2.status, 1) << c.what;
        EXPECT_EQ(swept2.out, "") << c.what;

        // status tells the trouble apart from the last sweep, which is still the one that ran.
        const bool ranBefore = !c.logPath.empty();
        const auto status = runQuillory({"status"}, env);
        EXPECT_EQ(status.status, 0) << c.what << status.err;
        EXPECT_EQ(status.err, "quillory: " + expected + " A sweep cannot run until it is fixed.\n") << c.what;
        EXPECT_NE(status.out.find(ranBefore ? "\nLast result: Renamed 2 files.\n" : "\nLast result: none\n"),
                  std::string::npos)
            << c.what << status.out;
        const auto asJson = runQuillory({"status", "--json"}, env);
        ASSERT_EQ(asJson.status, 0) << c.what << asJson.err;
        const json j = json::parse(asJson.out);
        EXPECT_EQ(j["lastResult"], ranBefore ? json("Renamed 2 files.") : json(nullptr)) << c.what;
        EXPECT_EQ(j["lastRun"], ranBefore ? json("2026-11-05T11:00:00Z") : json(nullptr)) << c.what;
    }
}

TEST(SweepEdges, RelativePathsAreTakenWhereTheSweepRanSoUndoWorksFromAnywhere) {
    struct Case {
        std::string what;
        std::string home;     // HOME as the sweep sees it
        std::string data;     // QUILLORY_DATA as the sweep sees it
        std::string logPath;  // as stored in the settings; empty: the default log
    };
    const std::vector<Case> cases{
        {"relative HOME", "home", "<dir>/data", ""},
        // Kept inside a swept folder: its own files must still be known as its own. (A
        // relative QUILLORY_DATA is set aside: see CommandLine.DataDirectoryFromTheEnvironment.)
        {"QUILLORY_DATA in a swept folder", "<dir>/home", "<dir>/home/Documents/Quillory", ""},
        {"relative logPath", "<dir>/home", "<dir>/data", "my log.csv"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const auto at = [&](std::string s) { return s.starts_with("<dir>") ? dir.str() + s.substr(5) : s; };
        const auto full = [&](const std::string& s) { return s.starts_with("<dir>") ? at(s) : dir.str() + "/" + s; };
        const std::string file = dir.write("home/Documents/Budget notes.txt", "notes");
        dir.write(full(c.data).substr(dir.str().size() + 1) + "/state.json", R"({"seen":[]})");
        if (!c.logPath.empty())
            dir.write(full(c.data).substr(dir.str().size() + 1) + "/settings.json",
                      json{{"logPath", c.logPath}}.dump());
        const Env env{{"HOME", at(c.home)}, {"QUILLORY_DATA", at(c.data)}, {"QUILLORY_API_KEY", std::nullopt}};

        const auto swept = runQuillory({"sweep"}, movedClock(env, "+2d"), "", dir.str());
        ASSERT_EQ(swept.status, 0) << c.what << swept.err;
        ASSERT_EQ(lastLine(swept.out), "Renamed 1 file.") << c.what;
        ASSERT_FALSE(fs::exists(file)) << c.what;

        // Undo from another folder, with the same folders given as full paths.
        const Env absolute{{"HOME", full(c.home)}, {"QUILLORY_DATA", full(c.data)}};
        const auto undone = runQuillory({"undo", utcDay(2)}, absolute, "", "/");
        EXPECT_EQ(undone.out, "Moved back 1 file.\n") << c.what << undone.err;
        EXPECT_EQ(readFile(file), "notes") << c.what;
    }
}

TEST(SweepEdges, NamesOfTheUsersOwnThatCleanToNothingOrEndInSpaces) {
    TempDir dir;
    const std::string stars = dir.write("home/Documents/***.bin", "a");
    const std::string spaced = dir.write("home/Documents/budget.bin ", "b");
    const std::string tabbed = dir.write("home/Documents/notes.txt \t ", "c");
    const Env env{{"HOME", dir.str() + "/home"}, {"QUILLORY_DATA", dir.str() + "/data"}};
    const auto r = runQuillory({"preview", "--json"}, movedClock(env, "+2d"));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string day = utcDay(0);  // the files' creation day
    EXPECT_EQ(json::parse(r.out), (json{{{"status", "renamed"}, {"oldPath", spaced}, {"newName", day + " budget.bin"}},
                                        {{"status", "renamed"}, {"oldPath", tabbed}, {"newName", day + " notes.txt"}}}))
        << "\"***.bin\" keeps its name";
}

TEST(SweepEdges, APathTooLongForTheSystemIsSkippedOnceAndShownForReview) {
    TempDir dir;
    const std::string home = dir.str() + "/home";
    // Folders of 200 bytes down to a file whose full path is 4,090 bytes: the date stamp
    // would take it past what the system accepts.
    std::string folder = home + "/Documents";
    while (folder.size() + 201 < 4090 - 20) folder += "/" + std::string(200, 'd');
    const std::string name = std::string(4090 - folder.size() - 1 - 4, 'n') + ".txt";
    const std::string path = folder + "/" + name;
    ASSERT_EQ(path.size(), 4090u);
    fs::create_directories(folder);
    { std::ofstream(path) << "x"; }
    const Env env{{"HOME", home}, {"QUILLORY_DATA", dir.str() + "/data"}};

    auto r = runQuillory({"sweep"}, movedClock(env, "+2d"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lastLine(r.out), "Renamed 0 files. 1 skipped for safety.");
    r = runQuillory({"status", "--json"}, env);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(json::parse(r.out)["review"],
              (json::array({{{"name", name}, {"path", path}, {"reason", "name too long"}}})));
    r = runQuillory({"sweep"}, movedClock(env, "+2d"));
    EXPECT_EQ(lastLine(r.out), "Nothing new to rename.") << "set aside, not tried again";
    EXPECT_TRUE(fs::exists(path));
}

TEST(SweepEdges, ATimeZoneGivenAsARuleIsHonoured) {
    // Each rule and a zone name that keeps the same offsets all year.
    const std::vector<std::pair<std::string, std::string>> pairs{
        {"<+0530>-5:30", "Asia/Kolkata"},
        {"<-03>3", "Etc/GMT+3"},
        {"<+1345>-13:45", "Etc/GMT-14"},  // a quarter-hour off: the next sweep differs by 15 minutes
        {":Asia/Tokyo", "Asia/Tokyo"},
    };
    TempDir dir;
    const auto nextSweep = [&](const std::string& tz) {
        const auto r = runQuillory({"status", "--json"},
                                   {{"HOME", dir.str()}, {"QUILLORY_DATA", dir.str() + "/data"}, {"TZ", tz}});
        EXPECT_EQ(r.status, 0) << r.err;
        return Iso8601::parse(json::parse(r.out)["nextSweep"].get<std::string>());
    };
    for (const auto& [rule, named] : pairs) {
        const auto byRule = nextSweep(rule), byName = nextSweep(named);
        ASSERT_TRUE(byRule && byName) << rule;
        const auto quarter = rule == "<+1345>-13:45" ? std::chrono::minutes(15) : std::chrono::minutes(0);
        // Whole days apart at most, when the two fall on either side of the present moment.
        EXPECT_EQ((*byRule - *byName - quarter) % std::chrono::hours(24), std::chrono::hours(0)) << rule;
    }
}
