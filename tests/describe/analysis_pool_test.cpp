#include "describe/analysis_pool.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "base/process.h"
#include "describe/analyze.h"
#include "support/support.h"

using namespace TestSupport;

inline void PrintTo(const Info& info, std::ostream* os) {
    *os << "{path=" << info.path << " ocr=\"" << info.ocr << "\" labels=" << info.labels.size()
        << " title=" << info.title.value_or("absent") << " text=\"" << info.text
        << "\" dur=" << (info.dur ? std::to_string(*info.dur) : "absent") << "}";
}

namespace {

const std::string fixtures = std::string(QUILLORY_FIXTURES) + "/describe/";

// The worker of a one-worker pool, as soon as it is running.
// What the pool gives for a file whose worker it gave up on.
Info unfinishedRecord(const std::string& path) {
    Info info;
    info.path = path;
    info.finished = false;
    return info;
}

// A large picture, which keeps its decoder busy for a while. Empty when it cannot be made.
std::string bigPicture(const TempDir& dir) {
    const std::string path = dir.str() + "/scan.png";
    const auto made = Engine::runCapture({"/usr/bin/convert", "-size", "5000x5000", "xc:white", path},
                                         std::chrono::seconds(120), 1024);
    return made && made->complete && fs::exists(path) ? path : std::string();
}

pid_t firstWorker(const Engine::AnalysisPool& pool) {
    for (int i = 0; i < 60000; ++i) {
        if (const auto ids = pool.workerIds(); ids.size() == 1) return ids.front();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
}

// True once process `pid` has `path` open, that is, is busy reading that file.
bool waitUntilOpen(pid_t pid, const std::string& path) {
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    for (int i = 0; i < 60000; ++i) {
        std::error_code ec;
        for (const auto& fd : fs::directory_iterator(fds, ec))
            if (fs::read_symlink(fd.path(), ec) == path) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace

TEST(AnalysisPool, GivesWhatAnalysisInThisProcessGivesInPathOrder) {
    TempDir dir;
    const std::vector<std::string> paths = {fixtures + "clip.mp4",
                                            fixtures + "locked.pdf",
                                            fixtures + "memo.docx",
                                            fixtures + "memo.rtf",
                                            fixtures + "notice.tiff",
                                            fixtures + "tone.mp3",
                                            dir.write("menu \xff\n.txt", "caf\xc3\xa9 menu, \"daily\"\n"),
                                            dir.str() + "/missing.png"};
    Engine::AnalysisPool pool(paths, 2);
    for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(pool.take(i), Engine::analyze(paths[i])) << paths[i];
}

TEST(AnalysisPool, AWorkerKilledMidFileGivesTheEmptyRecordAndANewWorkerGoesOn) {
    TempDir dir;
    const std::string slow = bigPicture(dir);
    ASSERT_FALSE(slow.empty());
    const std::string last = dir.write("c.txt", "third note");
    Engine::AnalysisPool pool({slow, last}, 1);

    const pid_t busy = firstWorker(pool);
    ASSERT_GT(busy, 0);
    ASSERT_TRUE(waitUntilOpen(busy, slow));
    ASSERT_EQ(::kill(busy, SIGKILL), 0);
    EXPECT_EQ(pool.take(0), unfinishedRecord(slow));
    EXPECT_EQ(pool.take(1).text, "third note");
}

TEST(AnalysisPool, AStoppedWorkerIsEndedAtTheTimeLimit) {
    TempDir dir;
    const std::string first = dir.write("a.txt", "first note");
    const std::string last = dir.write("b.txt", "second note");
    Engine::AnalysisPool pool({first, last}, 1, {std::chrono::seconds(5)});
    const pid_t stopped = firstWorker(pool);
    ASSERT_GT(stopped, 0);
    ASSERT_EQ(::kill(stopped, SIGSTOP), 0);  // hangs before it has answered anything
    EXPECT_EQ(pool.take(0), unfinishedRecord(first));
    EXPECT_EQ(pool.take(1).text, "second note");
    EXPECT_EQ(::kill(stopped, 0), -1) << "the stopped worker is gone";
}

TEST(AnalysisPool, WorkersHaveNoNetworkWhereThisProcessMayDropIt) {
    // Whether this process may make a network namespace of its own: try it in a child.
    const pid_t probe = ::fork();
    if (probe == 0) _exit(::unshare(CLONE_NEWNET) == 0 || ::unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0 ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(probe, &status, 0), probe);
    const bool permitted = WIFEXITED(status) && WEXITSTATUS(status) == 0;

    TempDir dir;
    const std::string slow = bigPicture(dir);
    ASSERT_FALSE(slow.empty());
    Engine::AnalysisPool pool({slow}, 1);
    const pid_t worker = firstWorker(pool);
    ASSERT_GT(worker, 0);
    // Past its setup once it has the file open; a worker that already finished the file is
    // past it too, and stays alive (idle) until the pool goes.
    waitUntilOpen(worker, slow);
    const fs::path theirs = fs::read_symlink("/proc/" + std::to_string(worker) + "/ns/net");
    EXPECT_EQ(theirs != fs::read_symlink("/proc/self/ns/net"), permitted) << theirs;
    pool.take(0);
}

TEST(AnalysisPool, NeitherWorkersNorConvertersGetTheKey) {
    const std::string secret = "sk-ant-never-in-a-child";
    const ScopedEnv key("QUILLORY_API_KEY", secret);
    // A converter: whatever program analysis starts.
    const auto env = Engine::runCapture({"/usr/bin/env"}, std::chrono::seconds(60), 1 << 20);
    ASSERT_TRUE(env && env->complete);
    EXPECT_EQ(env->out.find(secret), std::string::npos);
    EXPECT_NE(env->out.find("PATH="), std::string::npos) << "what programs need is still there";

    // A worker, read while it decodes a picture.
    TempDir dir;
    const std::string slow = bigPicture(dir);
    ASSERT_FALSE(slow.empty());
    Engine::AnalysisPool pool({slow}, 1);
    const pid_t worker = firstWorker(pool);
    ASSERT_GT(worker, 0);
    waitUntilOpen(worker, slow);
    const std::string theirs = readFile("/proc/" + std::to_string(worker) + "/environ");
    EXPECT_FALSE(theirs.empty());
    EXPECT_EQ(theirs.find(secret), std::string::npos);
    pool.take(0);
}

// A file found by the scan is analysed only while its path still names that very file: one
// swapped for a link to another file, or for another file, gives the empty record, marked
// unfinished so that it is never sent out.
TEST(AnalysisPool, AnalysesOnlyTheFileThatWasFound) {
    const struct {
        const char* what;
        void (*swap)(const std::string& path, const std::string& outside);
        bool analysed;
    } cases[] = {
        {"left alone", [](const std::string&, const std::string&) {}, true},
        {"a link to an outside file",
         [](const std::string& path, const std::string& outside) {
             fs::remove(path);
             fs::create_symlink(outside, path);
         },
         false},
        {"another file",
         [](const std::string& path, const std::string& outside) {
             fs::copy_file(outside, path + ".new");
             fs::rename(path + ".new", path);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string outside = dir.write("elsewhere/secret.txt", "private words");
        const std::string path = dir.write("tidied/Untitled.txt", "meeting notes");
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        c.swap(path, outside);
        Engine::AnalysisPool pool({path}, {FileId{st.st_dev, st.st_ino}}, 1);
        const Info info = pool.take(0);
        EXPECT_EQ(info.text, c.analysed ? "meeting notes" : "");
        EXPECT_EQ(info, c.analysed ? info : unfinishedRecord(path));
    }
}
