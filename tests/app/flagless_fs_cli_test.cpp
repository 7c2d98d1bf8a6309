// Sweeps and undo on a file system that cannot rename without replacing: a real FUSE mount of
// tests/filesystems/flagless_fs.cpp, which refuses renames with flags as exfat-fuse and bindfs
// do, in three forms: with hard links, without them (as exFAT), and without new files
// either, where no move that never replaces can be made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/move.h"
#include "support/support.h"

extern char** environ;

using namespace TestSupport;
using nlohmann::json;

namespace {

// The flagless file system showing `source` at `mountPoint` (both created), mounted for the
// life of the object.
class FlaglessMount {
public:
    FlaglessMount(const std::string& source, const std::string& mountPoint, const std::string& options,
                  const std::string& errors)
        : mountPoint_(mountPoint) {
        fs::create_directories(source);
        fs::create_directories(mountPoint);
        std::vector<std::string> args{QUILLORY_FLAGLESS_FS, source, mountPoint, "-f", "-s"};
        if (!options.empty()) args.insert(args.end(), {"-o", options});
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            failure_ = "cannot start " + args[0] + ": " + std::strerror(spawned);
            pid_ = -1;
            return;
        }
        // Mounted once the mount point lies on a device of its own; the file system's own
        // words when it gives up.
        struct stat parent {};
        ::stat(fs::path(mountPoint).parent_path().c_str(), &parent);
        for (int tries = 0; tries < 1000; ++tries) {
            struct stat st {};
            if (::stat(mountPoint.c_str(), &st) == 0 && st.st_dev != parent.st_dev) {
                mounted_ = true;
                return;
            }
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                failure_ = "FUSE cannot be mounted here (/dev/fuse, CAP_SYS_ADMIN): " + readFile(errors);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        failure_ = "the file system did not mount: " + readFile(errors);
    }
    ~FlaglessMount() {
        if (mounted_ && ::umount2(mountPoint_.c_str(), 0) != 0) ::umount2(mountPoint_.c_str(), MNT_DETACH);
        if (pid_ > 0) {
            if (!mounted_) ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    FlaglessMount(const FlaglessMount&) = delete;
    FlaglessMount& operator=(const FlaglessMount&) = delete;

    // Empty when mounted, else why not.
    const std::string& failure() const { return failure_; }

private:
    std::string mountPoint_;
    pid_t pid_ = -1;
    bool mounted_ = false;
    std::string failure_;
};

// The names in `folder`.
std::vector<std::string> names(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(FlaglessFileSystem, SweepAndUndoMoveWithoutEverReplacing) {
    const struct {
        const char* options;
        bool moves;  // false: no way to move without replacing
    } forms[] = {{"", true}, {"nolinks", true}, {"nolinks,nocreate", false}};
    for (const auto& form : forms) {
        SCOPED_TRACE(std::string("options: ") + form.options);
        TempDir dir;
        const std::string home = dir.str() + "/home";
        const std::string data = dir.str() + "/data";
        dir.write("source/Documents/Budget notes.txt", "notes");
        dir.write("source/Documents/Travel plans.txt", "plans");
        FlaglessMount mount(dir.str() + "/source", home, form.options, dir.str() + "/fs errors.txt");
        ASSERT_EQ(mount.failure(), "");
        const std::string documents = home + "/Documents";
        const auto env =
            movedClock({{"HOME", home}, {"QUILLORY_DATA", data}, {"QUILLORY_API_KEY", std::nullopt}}, "+2d");

        // A name that is taken is never replaced, whichever way the move is made.
        for (auto move : {&Engine::moveNoReplace, &Engine::moveByLink, &Engine::moveByPlaceholder}) {
            const auto moved = move(documents + "/Budget notes.txt", documents + "/Travel plans.txt");
            EXPECT_TRUE(moved.error() == std::errc::file_exists || (!form.moves && move != &Engine::moveNoReplace))
                << moved.error().message();
            EXPECT_EQ(readFile(documents + "/Budget notes.txt"), "notes");
            EXPECT_EQ(readFile(documents + "/Travel plans.txt"), "plans");
        }

        const auto swept = runQuillory({"sweep", "--json"}, env);
        ASSERT_EQ(swept.status, 0) << swept.err;
        const std::string log = readFile(data + "/Rename log.csv");
        if (!form.moves) {
            EXPECT_EQ(json::parse(swept.out)["renamed"], 0);
            EXPECT_NE(log.find("FAILED: the file system cannot rename without replacing"), std::string::npos) << log;
            EXPECT_EQ(names(documents), (std::vector<std::string>{"Budget notes.txt", "Travel plans.txt"}));
            continue;
        }
        EXPECT_EQ(json::parse(swept.out)["renamed"], 2) << log;
        // Two dated files with their bytes, and nothing else: no placeholder, no second name.
        const auto after = names(documents);
        ASSERT_EQ(after.size(), 2u) << log;
        EXPECT_TRUE(after[0].ends_with(" Budget notes.txt") && after[1].ends_with(" Travel plans.txt")) << log;
        EXPECT_EQ(readFile(documents + "/" + after[0]), "notes");
        EXPECT_EQ(readFile(documents + "/" + after[1]), "plans");

        const auto history = runQuillory({"history", "--json"}, env);
        ASSERT_EQ(history.status, 0) << history.err;
        const std::string day = json::parse(history.out).at(0).at("date");
        const auto undone = runQuillory({"undo", day}, env);
        EXPECT_EQ(undone.out, "Moved back 2 files.\n") << undone.err;
        EXPECT_EQ(names(documents), (std::vector<std::string>{"Budget notes.txt", "Travel plans.txt"}));
        EXPECT_EQ(readFile(documents + "/Budget notes.txt"), "notes");
    }
}
