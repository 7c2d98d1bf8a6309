#include "engine/log_follower.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "sandbox.h"

using namespace Engine;
using namespace TestSupport;

namespace {

LogRow row(const std::string& name, const std::string& status = "renamed") {
    return {Engine::RowStatus::parse(status),
            "/h/" + name,
            "/h/2026-12-16 " + name,
            name,
            "2026-12-16 " + name,
            "2026-12-16"};
}

// Keeps the rows a follower gives, as the refresh keeps its lists: from scratch on a restart.
struct Reader {
    LogFollower follower;
    std::vector<LogRow> rows;
    int restarts = 0;

    LogFollower::Outcome read(const Settings& settings) {
        const auto outcome = follower.read(
            settings.logURL(),
            [&] {
                rows.clear();
                ++restarts;
            },
            [&](const LogRowView& r) {
                rows.push_back({Engine::RowStatus(r.status), std::string(r.oldPath), std::string(r.newPath),
                                std::string(r.oldName), std::string(r.newName), std::string(r.runDate)});
            });
        if (outcome == LogFollower::Outcome::failed) rows.clear();
        return outcome;
    }
};

// Rewrites the log's bytes in place: same file, same size.
void overwrite(const std::string& path, off_t at, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

}  // namespace

TEST(LogFollower, ReadsOnlyTheRowsAddedSinceWhileTheLogGrows) {
    Sandbox box;
    Reader reader;
    EXPECT_EQ(reader.read(box.settings), LogFollower::Outcome::failed) << "no log yet";
    appendLog({row("a"), row("b")}, box.settings);
    EXPECT_EQ(reader.read(box.settings), LogFollower::Outcome::whole);
    EXPECT_EQ(reader.rows, readLog(box.settings));
    const int restarts = reader.restarts;

    EXPECT_EQ(reader.read(box.settings), LogFollower::Outcome::whole);
    appendLog({row("c, with a comma"), row("d", "skipped: name too long")}, box.settings);
    EXPECT_EQ(reader.read(box.settings), LogFollower::Outcome::whole);
    EXPECT_EQ(reader.rows, readLog(box.settings)) << "each row once, in order";
    EXPECT_EQ(reader.restarts, restarts) << "a log that only grew is not read again from its start";
}

TEST(LogFollower, StartsOverWhenTheTextReadBeforeChanged) {
    const std::vector<std::pair<std::string, std::function<void(Sandbox&)>>> changes = {
        {"a byte of an earlier row changed in place", [](Sandbox& box) { overwrite(box.settings.logURL(), 60, "X"); }},
        {"an earlier row changed and rows added",
         [](Sandbox& box) {
             overwrite(box.settings.logURL(), 60, "Y");
             appendLog({row("e")}, box.settings);
         }},
        {"replaced by another file",
         [](Sandbox& box) {
             box.dir.write("data/other.csv",
                           "status,old_path,new_path,old_name,new_name,run_date\n"
                           "renamed,/x/1,/x/2,1,2,2026-12-01\n");
             fs::rename(box.data + "/other.csv", box.settings.logURL());
         }},
        {"cut shorter", [](Sandbox& box) { fs::resize_file(box.settings.logURL(), 80); }},
        {"emptied", [](Sandbox& box) { fs::resize_file(box.settings.logURL(), 0); }},
        {"removed", [](Sandbox& box) { fs::remove(box.settings.logURL()); }},
        {"not UTF-8 any more",
         [](Sandbox& box) {
             box.dir.write("data/bad", "renamed,/h/\xff,/h/b,\xff,b,2026-12-16\n");
             std::ofstream(box.settings.logURL(), std::ios::app) << readFile(box.data + "/bad");
         }},
    };
    for (const auto& [what, change] : changes) {
        Sandbox box;
        appendLog({row("a"), row("b"), row("c")}, box.settings);
        Reader reader;
        reader.read(box.settings);
        change(box);
        reader.read(box.settings);
        EXPECT_EQ(reader.rows, readLog(box.settings)) << what;
        // And it goes on from there.
        appendLog({row("z")}, box.settings);
        reader.read(box.settings);
        EXPECT_EQ(reader.rows, readLog(box.settings)) << what << ", then a row added";
    }
}

TEST(LogFollower, ARowWithoutItsLineEndIsReadAgainOnceFinished) {
    Sandbox box;
    appendLog({row("a")}, box.settings);
    std::ofstream(box.settings.logURL(), std::ios::app) << "renamed,/h/b,/h/c,b,c,2026-12";  // being written
    Reader reader;
    EXPECT_EQ(reader.read(box.settings), LogFollower::Outcome::cutShort);
    EXPECT_EQ(reader.rows, readLog(box.settings));
    ASSERT_EQ(reader.rows.size(), 2u);
    EXPECT_EQ(reader.rows[1].runDate, "2026-12");

    std::ofstream(box.settings.logURL(), std::ios::app) << "-16\n";
    EXPECT_EQ(reader.read(box.settings), LogFollower::Outcome::whole);
    EXPECT_EQ(reader.rows, readLog(box.settings)) << "the finished row once, whole";
    EXPECT_EQ(reader.rows[1].runDate, "2026-12-16");
}

TEST(LogFollower, ARowThatCannotBeReadIsCountedOnceAndReadNoMoreAfter) {
    Sandbox box;
    appendLog({row("a")}, box.settings);
    std::ofstream(box.settings.logURL(), std::ios::app | std::ios::binary)
        << "renamed,/h/Caf\xe9,/h/b,Caf\xe9,b,2026-12-16\n";
    appendLog({row("b")}, box.settings);
    Reader reader;
    EXPECT_EQ(reader.read(box.settings), LogFollower::Outcome::whole);
    EXPECT_EQ(reader.rows, readLog(box.settings));
    ASSERT_EQ(reader.rows.size(), 2u);
    EXPECT_EQ(reader.follower.unreadable(), 1u);
    const int restarts = reader.restarts;

    // A row being written at the end is not a bad row; once finished it reads as always.
    std::ofstream(box.settings.logURL(), std::ios::app | std::ios::binary) << "renamed,/h/c,/h/d,c,\xc3";
    reader.read(box.settings);
    EXPECT_EQ(reader.follower.unreadable(), 1u);
    std::ofstream(box.settings.logURL(), std::ios::app | std::ios::binary) << "\xa9,2026-12-16\n";
    EXPECT_EQ(reader.read(box.settings), LogFollower::Outcome::whole);
    EXPECT_EQ(reader.follower.unreadable(), 1u);
    EXPECT_EQ(reader.rows, readLog(box.settings));
    const int afterTail = reader.restarts;

    // Rows added after the bad one are read from where the last read ended.
    appendLog({row("e")}, box.settings);
    EXPECT_EQ(reader.read(box.settings), LogFollower::Outcome::whole);
    EXPECT_EQ(reader.rows, readLog(box.settings));
    EXPECT_EQ(reader.follower.unreadable(), 1u);
    EXPECT_EQ(reader.restarts, afterTail) << "a bad row does not make the log read again from its start";
    EXPECT_LE(afterTail, restarts + 1) << "only the unfinished last row made one read start over";
}

TEST(LogFollower, NoticesEveryChangeOnceTheLogHasSettled) {
    // A log last written a while ago is taken as unchanged while its size and times are;
    // any later write changes them.
    Sandbox box;
    appendLog({row("a"), row("b")}, box.settings);
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    Reader reader;
    reader.read(box.settings);
    reader.read(box.settings);
    EXPECT_EQ(reader.rows, readLog(box.settings));

    appendLog({row("c")}, box.settings);
    reader.read(box.settings);
    EXPECT_EQ(reader.rows, readLog(box.settings));

    // Changed in place and its modification time put back: the change time still moved.
    struct stat before {};
    ASSERT_EQ(::stat(box.settings.logURL().c_str(), &before), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    reader.read(box.settings);
    overwrite(box.settings.logURL(), 60, "Q");
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, box.settings.logURL().c_str(), times, 0), 0);
    reader.read(box.settings);
    EXPECT_EQ(reader.rows, readLog(box.settings));
}
