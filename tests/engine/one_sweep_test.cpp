// One sweep at a time per data directory, and the files Quillory keeps for itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include "base/paths.h"
#include "engine/move.h"
#include "engine/sandbox.h"
#include "engine/sweep.h"
#include "engine/undo.h"
#include "settings/sweep_state.h"

using namespace Engine;
using namespace TestSupport;

namespace {

// One byte through a pipe, between processes that must take turns.
struct Signal {
    int fds[2] = {-1, -1};
    Signal() { EXPECT_EQ(::pipe(fds), 0); }
    ~Signal() {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    void send(char c) const { EXPECT_EQ(::write(fds[1], &c, 1), 1); }
    char receive() const {
        char c = 0;
        return ::read(fds[0], &c, 1) == 1 ? c : 0;
    }
};

}  // namespace

TEST(OneSweep, ASecondSweepWaitsAndThenSweepsWhatIsLeft) {
    Sandbox box;
    std::vector<std::string> made;
    for (int i = 0; i < 6; ++i) made.push_back(box.file("Documents/Receipt, Acme " + std::to_string(i) + ".txt", "r"));
    const ScopedClock later(Clock::now() + std::chrono::hours(48));

    // The first sweep stops inside its first move, holding the data directory, until told.
    const Signal paused, resume, second;
    const pid_t first = ::fork();
    if (first == 0) {
        bool once = false;
        setMoveHookForTesting([&](MoveStage stage, const std::string&, const std::string&) {
            if (stage != MoveStage::beforeMove || once) return;
            once = true;
            paused.send('p');
            resume.receive();
        });
        const SweepResult r = sweep(box.settings, {}, 1);
        ::_exit(r.renamed == 6 && r.skipped == 0 ? 0 : 1);
    }
    ASSERT_EQ(paused.receive(), 'p');

    // The second says it waits; it must not plan from the state the first started from.
    const pid_t other = ::fork();
    if (other == 0) {
        const SweepResult r = sweep(box.settings, {}, 1, [&] { second.send('w'); });
        second.send(r.renamed == 0 && r.skipped == 0 && r.candidates == 0 ? 'n' : 'x');
        ::_exit(0);
    }
    const char first_word = second.receive();
    resume.send('r');
    int status = 0;
    ::waitpid(first, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the first sweep renamed every file";
    EXPECT_EQ(first_word, 'w') << "the second sweep did not wait for the first";
    const char outcome = first_word == 'w' ? second.receive() : first_word;
    ::waitpid(other, &status, 0);
    EXPECT_EQ(outcome, 'n') << "the second sweep found files the first had handled";

    const auto rows = readLog(box.settings);
    ASSERT_EQ(rows.size(), 6u);
    for (const auto& r : rows) EXPECT_EQ(r.status.text(), "renamed") << r.oldPath;
    std::vector<std::string> renamed;  // set aside under their new names
    for (const auto& r : rows) renamed.push_back(r.newPath);
    std::sort(renamed.begin(), renamed.end());
    EXPECT_EQ(SweepState::load().seen, renamed);
    EXPECT_EQ(undo(rows.front().runDate, box.settings), 6);
    for (const auto& path : made) EXPECT_TRUE(present(path)) << path;
}

TEST(OneSweep, QuilloryFilesAreNeverCandidatesWhereverTheyAre) {
    // Where the log is, and the data directory's place (empty: the sandbox's own).
    struct Case {
        std::string log;
        std::string data;
    };
    const Case cases[] = {
        {"Documents/Quillory rename log.txt", ""},
        {"Desktop/logs/Rename log", ""},
        {"", "Documents/Quillory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log + c.data);
        Sandbox box;
        std::optional<ScopedDataDir> data;
        if (!c.data.empty()) data.emplace(box.path(c.data), box.home);
        if (!c.log.empty()) {
            box.settings.logPath = box.path(c.log);
            fs::create_directories(fs::path(*box.settings.logPath).parent_path());
        }
        const std::string other = box.file("Documents/Meeting notes.txt", "n");
        const ScopedClock later(Clock::now() + std::chrono::hours(48));
        // Two days of sweeps: the log, its companions and the data directory's files stay.
        sweep(box.settings, {}, 1);
        std::vector<std::string> own = {box.settings.logURL(), SweepState::file()};
        for (const auto& e : fs::directory_iterator(Paths::appSupport())) own.push_back(e.path().string());
        const ScopedClock dayAfter(Clock::now() + std::chrono::hours(48));
        box.file("Desktop/Budget.txt", "b");
        sweep(box.settings, {}, 1);
        for (const auto& path : own) EXPECT_TRUE(present(path)) << path;
        EXPECT_FALSE(present(other)) << "an ordinary file next to them is still renamed";
        for (const auto& r : readLog(box.settings)) {
            EXPECT_NE(r.oldPath, box.settings.logURL());
            EXPECT_FALSE(r.oldPath.starts_with(Paths::appSupport())) << r.oldPath;
        }
    }
}
