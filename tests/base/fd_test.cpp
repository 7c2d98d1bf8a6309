// The error convention of the base layer: small-file reads and atomic writes that say why
// they failed, a descriptor type that owns its fd and goes on after interruptions, and the
// log sink.
#include "base/fd.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/atomic_file.h"
#include "base/log.h"
#include "support/support.h"

using namespace TestSupport;

namespace {

std::vector<std::string> fileNames(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

struct Pipe {
    Fd read, write;
    Pipe() {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        read = Fd(fds[0]);
        write = Fd(fds[1]);
    }
};

}  // namespace

TEST(SmallFile, TellsWhyThereIsNothing) {
    TempDir dir;
    const std::string exact = dir.write("exact", std::string(16, 'x'));
    const std::string over = dir.write("over", std::string(17, 'x'));
    const std::string fifo = dir.str() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        int error;  // 0: read whole
    };
    const Case cases[] = {
        {exact, 0},
        {over, EFBIG},
        {dir.str() + "/missing", ENOENT},
        {dir.str(), EINVAL},
        {fifo, EINVAL},
        {"/dev/zero", EINVAL},
        {exact + "/below", ENOTDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto text = readSmallFile(c.path, 16);
        EXPECT_EQ(text.has_value(), c.error == 0);
        EXPECT_EQ(text.error().value(), c.error) << text.error().message();
        if (text) {
            EXPECT_EQ(*text, std::string(16, 'x'));
        }
    }
}

TEST(SmallFile, FailedWritesSayWhyAndLeaveNothingBehind) {
    TempDir dir;
    const std::string blocker = dir.write("blocker", "a file where a folder should be");
    const std::string folder = dir.str() + "/settings.json";
    fs::create_directory(folder);
    struct Case {
        std::string path;
        int error;
    };
    const Case cases[] = {
        {dir.str() + "/missing/settings.json", ENOENT},
        {blocker + "/settings.json", ENOTDIR},
        {folder, EISDIR},  // the temporary file is written, the rename over a folder fails
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto replaced = replaceFileAtomically(c.path, "{}");
        EXPECT_FALSE(replaced);
        EXPECT_EQ(replaced.error().value(), c.error) << replaced.error().message();
    }
    EXPECT_EQ(fileNames(dir.str()).size(), 2u) << "no temporary file is left";

    const auto written = writeTempBeside(dir.str() + "/state.json", "{}");
    ASSERT_TRUE(written) << written.error().message();
    EXPECT_EQ(readFile(*written), "{}");
    EXPECT_TRUE(written->starts_with(dir.str() + "/state.json."));
}

TEST(Fd, OwnsItsDescriptorAndClosesItOnce) {
    TempDir dir;
    const std::string path = dir.write("a", "abc");
    auto opened = Fd::open(path, O_RDONLY);
    ASSERT_TRUE(opened);
    EXPECT_NE(::fcntl(opened->get(), F_GETFD) & FD_CLOEXEC, 0) << "never inherited by a child";
    Fd moved = std::move(*opened);
    EXPECT_FALSE(opened->valid());
    const int raw = moved.get();
    char buffer[8];
    auto n = moved.readSome(buffer);
    ASSERT_TRUE(n);
    EXPECT_EQ(std::string(buffer, *n), "abc");
    n = moved.readSome(buffer);
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 0u) << "the end of the file";
    EXPECT_TRUE(moved.close());
    EXPECT_TRUE(moved.close()) << "a second close does nothing";
    EXPECT_EQ(::fcntl(raw, F_GETFD), -1) << "closed";

    const auto missing = Fd::open(dir.str() + "/missing", O_RDONLY);
    EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
    Fd none;
    EXPECT_FALSE(none.readSome(buffer));
    EXPECT_EQ(none.readSome(buffer).error(), std::errc::bad_file_descriptor);
}

TEST(Fd, WritesAllThroughAPipeThatTakesLittleAtATime) {
    Pipe pipe;
    // Several times a pipe's buffer: the writer blocks and goes on in parts.
    std::string data(1 << 20, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
    std::string received;
    std::thread reader([&] {
        char buffer[4096];
        for (;;) {
            const auto n = pipe.read.readSome(buffer);
            if (!n || *n == 0) break;
            received.append(buffer, *n);
        }
    });
    EXPECT_TRUE(pipe.write.writeAll(data));
    EXPECT_TRUE(pipe.write.close());
    reader.join();
    EXPECT_EQ(received, data);

    Pipe broken;
    (void)broken.read.close();
    std::signal(SIGPIPE, SIG_IGN);
    EXPECT_EQ(broken.write.writeAll("x").error(), std::errc::broken_pipe);
}

TEST(Fd, ReadGoesOnAfterASignal) {
    // A handler installed without SA_RESTART: a blocked read returns EINTR when it runs.
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    struct sigaction old {};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &old), 0);
    Pipe pipe;
    std::atomic<bool> started{false};
    Result<std::size_t> got = lastError(0);
    char buffer[4];
    std::thread reader([&] {
        started = true;
        got = pipe.read.readSome(buffer);
    });
    while (!started) std::this_thread::yield();
    for (int i = 0; i < 20; ++i) {
        ::pthread_kill(reader.native_handle(), SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(pipe.write.writeAll("ok"));
    reader.join();
    ::sigaction(SIGUSR1, &old, nullptr);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(std::string(buffer, *got), "ok");
}

TEST(Fd, ReadsAndWritesAtAnOffsetWithoutMovingTheFileOffset) {
    TempDir dir;
    auto fd = Fd::open(dir.write("a", "abcdef"), O_RDWR);
    ASSERT_TRUE(fd);
    struct Case {
        std::uint64_t offset;
        std::size_t size;
        std::string expected;
    };
    const Case cases[] = {{0, 3, "abc"}, {4, 8, "ef"}, {6, 4, ""}, {100, 4, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        std::string buffer(c.size, '\0');
        const auto n = fd->readAt(c.offset, buffer);
        ASSERT_TRUE(n) << n.error().message();
        EXPECT_EQ(buffer.substr(0, *n), c.expected);
    }
    ASSERT_TRUE(fd->writeAllAt(4, "EFGH"));
    ASSERT_TRUE(fd->truncate(7));
    char buffer[16];
    const auto n = fd->readSome(buffer);
    ASSERT_TRUE(n);
    EXPECT_EQ(std::string(buffer, *n), "abcdEFG") << "read from the start: the offset did not move";
    EXPECT_TRUE(fd->sync());
    EXPECT_TRUE(fd->dataSync());

    Fd none;
    EXPECT_EQ(none.readAt(0, buffer).error(), std::errc::bad_file_descriptor);
    EXPECT_EQ(none.writeAllAt(0, "x").error(), std::errc::bad_file_descriptor);
}

TEST(Fd, OpensInAFolderItHolds) {
    TempDir dir;
    dir.write("inside", "x");
    auto folder = Fd::open(dir.str(), O_RDONLY | O_DIRECTORY);
    ASSERT_TRUE(folder);
    const auto inside = Fd::openAt(folder->get(), "inside", O_RDONLY);
    ASSERT_TRUE(inside);
    EXPECT_NE(::fcntl(inside->get(), F_GETFD) & FD_CLOEXEC, 0) << "never inherited by a child";
    EXPECT_EQ(Fd::openAt(folder->get(), "missing", O_RDONLY).error(), std::errc::no_such_file_or_directory);
}

TEST(Fd, ALockWaitsForItsHolderAndGoesOnAfterASignal) {
    TempDir dir;
    const std::string path = dir.write("lock", "");
    auto holder = Fd::open(path, O_RDONLY);
    auto waiter = Fd::open(path, O_RDONLY);
    ASSERT_TRUE(holder && waiter);
    ASSERT_TRUE(holder->lock());
    EXPECT_EQ(waiter->tryLock().error(), std::errc::operation_would_block);

    // A handler installed without SA_RESTART: a blocked flock returns EINTR when it runs.
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    struct sigaction old {};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &old), 0);
    std::atomic<bool> started{false};
    Result<void> got = lastError(0);
    std::thread locker([&] {
        started = true;
        got = waiter->lock();
    });
    while (!started) std::this_thread::yield();
    for (int i = 0; i < 20; ++i) {
        ::pthread_kill(locker.native_handle(), SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(holder->close());
    locker.join();
    ::sigaction(SIGUSR1, &old, nullptr);
    EXPECT_TRUE(got) << got.error().message();
}

namespace {

std::vector<std::pair<Log::Level, std::string>> heard;
void listen(Log::Level level, std::string_view message) { heard.emplace_back(level, message); }

}  // namespace

TEST(Log, LinesGoToTheSinkElseToStandardError) {
    heard.clear();
    Log::setSink(&listen);
    Log::failure("could not save /x", std::make_error_code(std::errc::no_space_on_device));
    Log::error("gone");
    Log::setSink(nullptr);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].first, Log::Level::warning);
    EXPECT_EQ(heard[0].second, "could not save /x: No space left on device");
    EXPECT_EQ(heard[1].first, Log::Level::error);

    // Without a sink: one line on standard error.
    TempDir dir;
    const std::string path = dir.str() + "/err";
    fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    {
        auto file = Fd::open(path, O_WRONLY | O_CREAT, 0600);
        ASSERT_TRUE(file);
        ::dup2(file->get(), STDERR_FILENO);
    }
    Log::warning("the state could not be saved");
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    EXPECT_EQ(readFile(path), "quillory: warning: the state could not be saved\n");
}
