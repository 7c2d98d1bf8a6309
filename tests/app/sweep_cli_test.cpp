#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "app/progress.h"
#include "base/process.h"
#include "describe/files.h"
#include "support/support.h"

using namespace TestSupport;
using nlohmann::json;

namespace {

constexpr const char* title = "Quarterly budget review summary";

// Every file below `root` with its bytes, to see that nothing changed.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files[e.path().string()] = readFile(e.path().string());
        else
            files[e.path().string()] = "<dir>";
    return files;
}

// A home with mixed files, a data directory, and the environment to run in them, with the
// clock moved on by `offset` ("+2d") through libfaketime when it is not empty.
struct Home {
    TempDir dir;
    std::string home = dir.str() + "/home";
    std::string data = dir.str() + "/data";

    std::string path(const std::string& relative) const { return home + "/" + relative; }

    std::map<std::string, std::optional<std::string>> env(const std::string& offset = "") const {
        std::map<std::string, std::optional<std::string>> e{
            {"HOME", home}, {"QUILLORY_DATA", data}, {"QUILLORY_API_KEY", std::nullopt}};
        return offset.empty() ? e : movedClock(std::move(e), offset);
    }
};

std::string pdfTitled(const std::string& t) {
    return TestFiles::pdf({"BT /F1 12 Tf 72 720 Td (Notes from the planning meeting) Tj ET"},
                          "/Title (" + t + ") /CreationDate (D:20240501120000Z)");
}

// The day two days from now, as the log records it (UTC in the tests).
std::string dayAfterTomorrow() {
    const auto t = std::chrono::system_clock::now() + std::chrono::hours(48);
    const std::time_t s = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    ::gmtime_r(&s, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

}  // namespace

TEST(SweepCommand, SweepsAMixedHomeUnderAMovedClockAndUndoes) {
    Home h;
    fs::create_directories(h.path("Desktop"));
    fs::create_directories(h.path("Downloads"));  // every watched folder is there
    ASSERT_TRUE(TestFiles::textPicture(h.path("Desktop/Screenshot 2024-05-01 at 10.00.00.png"), {title}));
    const std::string pdf = h.dir.write("home/Documents/Untitled.pdf", pdfTitled("Travel plans for the summer"));
    const std::string vague = h.dir.write("home/Documents/download.txt", "x");
    const std::string tabbed = h.dir.write("home/Documents/Untitled\tnote.txt", "x");
    const std::string named = h.dir.write("home/Documents/Budget notes.txt", "notes");
    const std::string code = h.dir.write("home/Documents/app/node_modules/pkg/IMG_1.txt", "code");
    const std::string git = h.dir.write("home/Documents/app/.git/Untitled.txt", "git");
    fs::create_directories(h.data);

    // Now every file is too new; the sweep says so and prints no progress (no terminal).
    auto r = runQuillory({"sweep"}, h.env());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Nothing new to rename. 5 too new, next time.\n");
    EXPECT_EQ(r.err, "");

    // Two days on, preview tells everything and changes nothing on disk, in the log or state.
    const auto before = snapshot(h.dir.path());
    r = runQuillory({"preview", "--json"}, h.env("+2d"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const json list = json::parse(r.out);
    ASSERT_EQ(list.size(), 5u) << r.out;
    EXPECT_EQ(list[0], (json{{"status", "renamed"},
                             {"oldPath", h.path("Desktop/Screenshot 2024-05-01 at 10.00.00.png")},
                             {"newName", std::string("2024-05-01 ") + title + " screenshot.png"}}));
    EXPECT_EQ(list[1]["oldPath"], named);
    EXPECT_EQ(
        list[2],
        (json{{"status", "renamed"}, {"oldPath", pdf}, {"newName", "2024-05-01 Travel plans for the summer.pdf"}}));
    EXPECT_EQ(
        list[3],
        (json{{"status", "needs a name from you (not enough to describe)"}, {"oldPath", tabbed}, {"newName", ""}}));
    EXPECT_EQ(list[4]["oldPath"], vague);

    r = runQuillory({"preview"}, h.env("+2d"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("renamed\t" + pdf + "\t2024-05-01 Travel plans for the summer.pdf\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("needs a name from you (not enough to describe)\t" + h.path("Documents/Untitled\\tnote.txt") +
                         "\t\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 6);
    EXPECT_TRUE(r.out.ends_with("\nRenamed 3 files. 2 need a name from you.\n")) << r.out;
    EXPECT_EQ(snapshot(h.dir.path()), before);

    // The sweep itself.
    r = runQuillory({"sweep", "--json"}, h.env("+2d"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(json::parse(r.out), (json{{"renamed", 3},
                                        {"skipped", 0},
                                        {"needs", 2},
                                        {"candidates", 5},
                                        {"message", "Renamed 3 files. 2 need a name from you."}}));
    EXPECT_TRUE(fs::exists(h.path("Documents/2024-05-01 Travel plans for the summer.pdf")));
    EXPECT_TRUE(fs::exists(h.path(std::string("Desktop/2024-05-01 ") + title + " screenshot.png")));
    EXPECT_FALSE(fs::exists(named));
    EXPECT_EQ(readFile(code), "code");
    EXPECT_EQ(readFile(git), "git");
    EXPECT_EQ(readFile(vague), "x");

    r = runQuillory({"sweep"}, h.env("+2d"));
    EXPECT_EQ(r.out, "Nothing new to rename.\n") << "set-aside files are not offered again";

    r = runQuillory({"undo", dayAfterTomorrow()}, h.env());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Moved back 3 files.\n");
    EXPECT_EQ(readFile(named), "notes");
    EXPECT_TRUE(fs::exists(pdf));
    EXPECT_TRUE(fs::exists(h.path("Desktop/Screenshot 2024-05-01 at 10.00.00.png")));
}

// Without dates in names a described screenshot's new name still says "screenshot", which
// looks machine-made: the next sweep, a day later, leaves the file it renamed alone.
TEST(SweepCommand, WithoutDatesADescribedFileIsNotRenamedAgain) {
    Home h;
    fs::create_directories(h.path("Desktop"));
    const std::string shot = h.path("Desktop/Screenshot 2024-05-01 at 10.00.00.png");
    ASSERT_TRUE(TestFiles::textPicture(shot, {title}));
    h.dir.write("data/settings.json", json{{"addDate", false}}.dump());
    const std::string described = h.path(std::string("Desktop/") + title + " screenshot.png");

    auto r = runQuillory({"sweep"}, h.env("+2d"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Renamed 1 file.\n");
    ASSERT_TRUE(fs::exists(described));
    const std::string log = readFile(h.data + "/Rename log.csv");

    r = runQuillory({"sweep"}, h.env("+3d"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Nothing new to rename.\n");
    EXPECT_TRUE(fs::exists(described));
    EXPECT_EQ(std::distance(fs::directory_iterator(h.path("Desktop")), fs::directory_iterator()), 1);
    EXPECT_EQ(readFile(h.data + "/Rename log.csv"), log) << "nothing more is logged";

    r = runQuillory({"undo", dayAfterTomorrow()}, h.env());
    EXPECT_EQ(r.out, "Moved back 1 file.\n");
    EXPECT_TRUE(fs::exists(shot));
}

TEST(DescribeCommand, JsonHoldsTheAnalysisAndBothDescriptions) {
    TempDir dir;
    const std::string pdf = dir.write("Untitled.pdf", pdfTitled(title));
    const std::string txt = dir.write("notes.txt", "x");
    const auto r =
        runQuillory({"describe", "--json", pdf, txt},
                    {{"HOME", dir.str()}, {"QUILLORY_DATA", dir.str() + "/data"}, {"QUILLORY_API_KEY", std::nullopt}});
    ASSERT_EQ(r.status, 0) << r.err;
    const json list = json::parse(r.out);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (json{{"path", pdf},
                             {"ocr", ""},
                             {"labels", json::array()},
                             {"title", title},
                             {"text", "Notes from the planning meeting "},
                             {"dur", nullptr},
                             {"local", title},
                             {"remote", nullptr}}));
    EXPECT_EQ(list[1]["title"], nullptr);
    EXPECT_EQ(list[1]["text"], "x");
    EXPECT_EQ(list[1]["local"], nullptr);

    EXPECT_EQ(runQuillory({"describe"}, {}).status, 2);

    // Files that are missing, or are not files, are told one line each; the others are still
    // described, and the exit status says that not all were.
    const auto some =
        runQuillory({"describe", "--json", pdf, dir.str() + "/missing.png", dir.str(), "--", "--json", txt},
                    {{"HOME", dir.str()}, {"QUILLORY_DATA", dir.str() + "/data"}, {"QUILLORY_API_KEY", std::nullopt}});
    EXPECT_EQ(some.status, 1);
    EXPECT_EQ(some.err, "quillory: describe: file 2 of 5 does not exist\nquillory: describe: not a file: " + dir.str() +
                            "\nquillory: describe: file 4 of 5 does not exist\n");
    const json described = json::parse(some.out);
    ASSERT_EQ(described.size(), 2u) << some.out;
    EXPECT_EQ(described[0], list[0]);
    EXPECT_EQ(described[1]["path"], txt);
    const auto none = runQuillory({"describe", dir.str() + "/missing.png"}, {{"QUILLORY_DATA", dir.str() + "/data"}});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
}

// The id of an analysis worker that has `path` open, or 0 when there is none now.
pid_t workerReading(const std::string& path) {
    // Processes come and go while they are listed: every step takes its error instead of
    // throwing, and a process that is gone is passed over.
    std::error_code ec;
    for (fs::directory_iterator proc("/proc", ec), end; !ec && proc != end; proc.increment(ec)) {
        // Read with plain read(2): a stream buffer throws when a process ends under its read.
        std::string args;
        if (const int fd = ::open((proc->path() / "cmdline").c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
            char buf[4096];
            ssize_t n;
            while ((n = ::read(fd, buf, sizeof buf)) > 0) args.append(buf, static_cast<std::size_t>(n));
            ::close(fd);
        }
        if (args.find("--analysis-worker") == std::string::npos) continue;
        std::error_code fdError;
        for (fs::directory_iterator fd(proc->path() / "fd", fdError); !fdError && fd != end; fd.increment(fdError)) {
            std::error_code linkError;  // a descriptor closed meanwhile
            if (fs::read_symlink(fd->path(), linkError) == path)
                return static_cast<pid_t>(std::stol(proc->path().filename()));
        }
    }
    return 0;
}

// A decoder that dies on a file takes down its worker only: describe still answers for every file.
TEST(DescribeCommand, AnalysesInWorkersWhoseEndCostsOnlyTheirFile) {
    TempDir dir;
    const std::string picture = dir.str() + "/scan.png";
    const auto made = Engine::runCapture({"/usr/bin/convert", "-size", "5000x5000", "xc:white", picture},
                                         std::chrono::seconds(120), 1024);
    ASSERT_TRUE(made && made->complete && fs::exists(picture));
    const std::string txt = dir.write("notes.txt", "x");

    std::atomic<bool> done = false;
    RunResult r;
    std::thread run([&] {
        r = runQuillory(
            {"describe", "--json", picture, txt},
            {{"HOME", dir.str()}, {"QUILLORY_DATA", dir.str() + "/data"}, {"QUILLORY_API_KEY", std::nullopt}});
        done = true;
    });
    pid_t worker = 0;
    while (!done && worker == 0) worker = workerReading(picture);
    if (worker > 0) ::kill(worker, SIGKILL);
    run.join();
    EXPECT_GT(worker, 0) << "no worker process read the picture";
    ASSERT_EQ(r.status, 0) << r.err;
    const json list = json::parse(r.out);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (json{{"path", picture},
                             {"ocr", ""},
                             {"labels", json::array()},
                             {"title", nullptr},
                             {"text", ""},
                             {"dur", nullptr},
                             {"local", nullptr},
                             {"remote", nullptr}}));
    EXPECT_EQ(list[1]["text"], "x");
}

TEST(ProgressLine, RedrawsOneLineOnATerminalOnly) {
    std::ostringstream err;
    const Engine::Progress shown = Cli::progressLine(err, true);
    ASSERT_TRUE(shown);
    shown(0, 3, "/home/me/Desktop/Screenshot 1.png");
    EXPECT_EQ(err.str(), "\rAnalysing 1 of 3: Screenshot 1.png\x1b[K");
    err.str("");
    shown(3, 3, "");
    Cli::clearProgress(err, true);
    EXPECT_EQ(err.str(), "\rAnalysing 3 of 3\x1b[K\r\x1b[K");

    std::ostringstream quiet;
    EXPECT_FALSE(Cli::progressLine(quiet, false));
    Cli::clearProgress(quiet, false);
    EXPECT_EQ(quiet.str(), "");
}
