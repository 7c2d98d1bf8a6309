// settings.json and state.json are read only when they are regular files of a sane size; and
// writing them never touches the process's file-mode creation mask.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

#include "base/atomic_file.h"
#include "settings/settings.h"
#include "settings/sweep_state.h"
#include "support/support.h"

using namespace TestSupport;

namespace {

// The mask as the kernel reports it, without changing it.
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("Umask:")) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    return 0777;
}

}  // namespace

TEST(SmallFiles, WhatIsNotASmallRegularFileReadsAsDefaults) {
    TempDir dir;
    const ScopedDataDir data(dir.str());
    // What is put at the file's place; each must give the defaults at once.
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        {"a FIFO nobody writes to", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a link to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }},
        {"a folder", [](const std::string& p) { fs::create_directory(p); }},
        {"a file over the limit",
         [](const std::string& p) {
             // Valid JSON, just far too long: a list padded with spaces.
             std::ofstream(p) << R"({"seen":["/a"], "welcomed": true)" << std::string(65 << 20, ' ') << "}";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& file : {Settings::file(), SweepState::file()}) fs::remove_all(file);
        c.make(Settings::file());
        c.make(SweepState::file());
        EXPECT_EQ(Settings::load(), Settings());
        EXPECT_EQ(SweepState::load(), SweepState());
    }

    // A link to a regular file is read: users keep settings in a folder of their own.
    for (const std::string& file : {Settings::file(), SweepState::file()}) fs::remove_all(file);
    const std::string kept = dir.write("elsewhere/state.json", R"({"seen":["/a"]})");
    fs::create_symlink(kept, SweepState::file());
    EXPECT_EQ(SweepState::load().seen, std::vector<std::string>{"/a"});
}

TEST(SmallFiles, WritingLeavesTheMaskAloneForOtherThreads) {
    TempDir dir;
    const mode_t before = currentUmask();
    std::atomic<bool> done{false};
    std::atomic<int> changed{0};
    std::thread watcher([&] {
        while (!done)
            if (currentUmask() != before) ++changed;
    });
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(replaceFileAtomically(dir.str() + "/state.json", "{}"));
    done = true;
    watcher.join();
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(startUmask(), before);
    struct stat st {};
    ASSERT_EQ(::stat((dir.str() + "/state.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the user's alone, whatever the mask";
}

TEST(SmallFiles, AFailedSaveIsLoggedAndLeavesTheOldFileWhole) {
    TempDir dir;
    const ScopedDataDir data(dir.str());
    const LogCapture log;
    Settings s;
    s.welcomed = true;
    s.save();
    SweepState state;
    state.seen = {"/a"};
    state.save();
    EXPECT_EQ(log.lines(), std::vector<std::string>{});

    // A folder in each file's place: the new text cannot be renamed over it.
    fs::remove(Settings::file());
    fs::remove(SweepState::file());
    fs::create_directory(Settings::file());
    fs::create_directory(SweepState::file());
    s.save();
    state.save();
    EXPECT_EQ(s.saveReporting().error(), std::errc::is_a_directory) << "told to the caller, who logs it";
    const std::vector<std::string> logged = log.lines();
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0], "could not save the settings to " + Settings::file() + ": Is a directory");
    EXPECT_EQ(logged[1], "could not save the sweep state to " + SweepState::file() + ": Is a directory");
    EXPECT_TRUE(fs::is_directory(Settings::file()));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2)
        << "no temporary file is left";
}
