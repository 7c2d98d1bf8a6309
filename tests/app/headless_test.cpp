// `quillory` without a graphical session: the model runs without a panel until a signal.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <mutex>
#include <regex>
#include <thread>

#include "settings/date_style.h"
#include "settings/settings.h"
#include "settings/sweep_state.h"
#include "support/support.h"

extern char** environ;

using namespace TestSupport;

namespace {

// The program started in the background with its standard output read into `out`.
class Background {
public:
    Background(const std::vector<std::string>& args, const std::map<std::string, std::optional<std::string>>& env) {
        std::map<std::string, std::string> vars;
        for (char** e = environ; *e; ++e) {
            const std::string kv = *e;
            if (const auto eq = kv.find('='); eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
        for (const auto& [k, v] : env) {
            if (v)
                vars[k] = *v;
            else
                vars.erase(k);
        }
        // Whole allocation stacks, so that the LeakSanitizer rule for Qt's D-Bus thread, which
        // the desktop app's model starts, can see that library in them (sanitizer/lsan.supp).
        std::string& asan = vars["ASAN_OPTIONS"];
        asan += std::string(asan.empty() ? "" : ":") + "fast_unwind_on_malloc=0";
        for (const auto& [k, v] : vars) envStrings_.push_back(k + "=" + v);
        std::vector<char*> envp, argv;
        for (auto& s : envStrings_) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::vector<std::string> argStrings{QUILLORY_BINARY};
        argStrings.insert(argStrings.end(), args.begin(), args.end());
        for (auto& s : argStrings) argv.push_back(s.data());
        argv.push_back(nullptr);
        int outFds[2], errFds[2];
        if (::pipe(outFds) != 0 || ::pipe(errFds) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, outFds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, errFds[1], 2);
        for (int fd : {outFds[0], outFds[1], errFds[0], errFds[1]}) posix_spawn_file_actions_addclose(&actions, fd);
        const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(outFds[1]);
        ::close(errFds[1]);
        if (rc != 0) throw std::runtime_error("posix_spawn failed");
        readers_[0] = std::thread([this, fd = outFds[0]] { collect(fd, out_); });
        readers_[1] = std::thread([this, fd = errFds[0]] { collect(fd, err_); });
    }
    ~Background() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (auto& reader : readers_) reader.join();
    }
    std::string out() {
        std::lock_guard lock(mutex_);
        return out_;
    }
    std::string err() {
        std::lock_guard lock(mutex_);
        return err_;
    }
    pid_t pid() const { return pid_; }
    void signal(int sig) { ::kill(pid_, sig); }
    // The exit status once the program has ended, or -1 after `seconds` without.
    int wait(int seconds) {
        for (int i = 0; i < seconds * 20; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }

private:
    void collect(int fd, std::string& into) {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0) {
            std::lock_guard lock(mutex_);
            into.append(buf, static_cast<std::size_t>(n));
        }
        ::close(fd);
    }

    std::vector<std::string> envStrings_;
    pid_t pid_ = -1;
    std::mutex mutex_;
    std::string out_, err_;
    std::thread readers_[2];
};

bool eventually(const std::function<bool()>& done, int seconds = 60) {
    for (int i = 0; i < seconds * 20; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

struct Session {
    TempDir dir;
    std::string home = dir.str() + "/home";
    std::string data = dir.str() + "/data";
    std::map<std::string, std::optional<std::string>> env{{"HOME", home},
                                                          {"QUILLORY_DATA", data},
                                                          {"XDG_CONFIG_HOME", dir.str() + "/config"},
                                                          {"DISPLAY", std::nullopt},
                                                          {"WAYLAND_DISPLAY", std::nullopt},
                                                          {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                                                          {"QUILLORY_API_KEY", std::nullopt},
                                                          // No photo classifier in this home's cache.
                                                          {"XDG_CACHE_HOME", std::nullopt},
                                                          {"QUILLORY_MODELS", std::nullopt}};
    explicit Session(std::optional<Schedule> welcomedWith = std::nullopt) {
        fs::create_directories(home + "/Desktop");
        ScopedDataDir scoped(data, home);
        Settings s;
        s.folders = {home + "/Desktop"};
        if (welcomedWith) {
            s.welcomed = true;
            s.schedule = *welcomedWith;
        }
        s.save();
    }
};

}  // namespace

TEST(Headless, RunsUntilTerminatedAndStopsCleanly) {
    for (const auto& [args, sig] : {std::pair{std::vector<std::string>{}, SIGTERM}, {{"--login"}, SIGINT}}) {
        Session session;
        Background app(args, session.env);
        // The model stamps the first start once it runs, with the signals already handled.
        ASSERT_TRUE(eventually([&] { return fs::exists(session.data + "/state.json"); }));
        app.signal(sig);
        EXPECT_EQ(app.wait(60), 0) << strsignal(sig);
        EXPECT_EQ(app.out(), "") << "no sweep ran";
    }
}

TEST(Headless, TellsTheTerminalWhatItDoesAndCountsAsWelcomed) {
    // A first start: nobody can see the welcome card, so the terminal shows its text.
    Session session;
    const auto settingsFile = session.data + "/settings.json";
    {
        Background app({}, session.env);
        ASSERT_TRUE(eventually([&] { return app.err().find("To stop:") != std::string::npos; })) << app.err();
        const std::string err = app.err();
        for (const std::string& expected : {
                 std::string("Quillory is running without a display (no DISPLAY or WAYLAND_DISPLAY is set)"),
                 "Quillory tidies new files into names like " +
                     Settings{}.compose(sampleDate(), "Quarterly budget", ".xlsx") + ". It only looks at files",
                 "Folders:\n  " + session.home + "/Desktop\n",
                 "Settings: " + settingsFile + "\n",
                 // The command line to type, not the desktop program it hands over to.
                 "`" + std::string(QUILLORY_BINARY) + " sweep` sweeps now",
                 "Ctrl-C, or run `kill " + std::to_string(app.pid()) + "`",
             })
            EXPECT_NE(err.find(expected), std::string::npos) << "missing: " << expected << "\nin:\n" << err;
        EXPECT_TRUE(std::regex_search(err, std::regex("\nNext sweep (Tuesday|Friday) [^\n]*9[^\n]*00"))) << err;
        // Once the model has looked, the missing photo classifier and how to get it.
        EXPECT_TRUE(eventually([&] {
            return app.err().find("Photo labels: the better classifier is not installed; `" +
                                  std::string(QUILLORY_BINARY) + " models fetch` downloads it (605 MB).") !=
                   std::string::npos;
        })) << app.err();
        // Having shown it counts as having read it: scheduled sweeps may run from now on.
        ASSERT_TRUE(eventually([&] {
            ScopedDataDir scoped(session.data, session.home);
            return Settings::load().welcomed;
        }));
        app.signal(SIGTERM);
        EXPECT_EQ(app.wait(60), 0);
        EXPECT_EQ(app.out(), "") << "standard output carries only the sweeps' messages";
    }
    // The next start, welcomed and with no weekday chosen, says so and skips the welcome.
    {
        ScopedDataDir scoped(session.data, session.home);
        Settings s = Settings::load();
        s.schedule.days.clear();
        s.folders.clear();
        s.save();
    }
    Background app({"--login"}, session.env);
    ASSERT_TRUE(eventually([&] { return app.err().find("To stop:") != std::string::npos; })) << app.err();
    EXPECT_EQ(app.err().find("Quillory tidies"), std::string::npos) << app.err();
    EXPECT_NE(app.err().find("No sweep is scheduled"), std::string::npos) << app.err();
    EXPECT_NE(app.err().find("Folders: none chosen"), std::string::npos) << app.err();
    app.signal(SIGINT);
    EXPECT_EQ(app.wait(60), 0);
}

TEST(Headless, RunsADueSweepAndPrintsItsMessage) {
    // Every day at midnight, last swept more than a week ago: the first tick sweeps, also on a
    // first start that has shown the welcome only in the terminal. The clock runs thirty
    // times fast (libfaketime), so that tick comes after two seconds.
    for (const bool welcomed : {true, false}) {
        SCOPED_TRACE(welcomed ? "welcomed before" : "welcomed in the terminal");
        Session session(Schedule{{1, 2, 3, 4, 5, 6, 7}, 0, 0});
        if (!welcomed) {
            ScopedDataDir scoped(session.data, session.home);
            Settings s = Settings::load();
            s.welcomed = false;
            s.save();
        }
        {
            ScopedDataDir scoped(session.data, session.home);
            SweepState{{}, "2026-01-01T00:00:00Z", std::nullopt}.save();
        }
        session.dir.write("home/Desktop/IMG_0001.png", "x");  // too new to rename
        // libfaketime loaded into quillory itself (not through the faketime program, which would
        // take the signal in its place); the sanitizer runtime must accept it ahead of itself.
        std::string preload;
        for (const char* lib :
             {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
              "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1", "/usr/lib/faketime/libfaketime.so.1"})
            if (fs::exists(lib)) preload = lib;
        ASSERT_FALSE(preload.empty()) << "libfaketime is not installed (Debian package faketime)";
        auto env = session.env;
        const char* asan = std::getenv("ASAN_OPTIONS");
        env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0";
        env["LD_PRELOAD"] = preload;
        env["FAKETIME"] = "+0 x30";
        env["NO_FAKE_STAT"] = "1";
        env["FAKETIME_DONT_FAKE_MONOTONIC"] = std::nullopt;
        Background app({}, env);
        ASSERT_TRUE(eventually([&] { return !app.out().empty() && app.out().back() == '\n'; })) << app.out();
        const auto state = [&] {
            ScopedDataDir scoped(session.data, session.home);
            return SweepState::load();
        }();
        ASSERT_TRUE(state.lastResult);
        EXPECT_EQ(app.out(), *state.lastResult + "\n");
        app.signal(SIGTERM);
        EXPECT_EQ(app.wait(60), 0) << app.err();
    }
}

TEST(Headless, OneInstancePerDataDirectory) {
    Session session;
    Background first({}, session.env);
    ASSERT_TRUE(eventually([&] { return fs::exists(session.data + "/state.json"); }));
    // Its lock, like everything in the data directory, is the user's alone.
    EXPECT_EQ(fs::status(session.data + "/quillory.lock").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    // A second start on the same data ends by itself, sweeping nothing; the first runs on.
    Background second({"--login"}, session.env);
    EXPECT_EQ(second.wait(60), 0) << "a second instance kept running";
    EXPECT_EQ(second.out(), "");
    first.signal(SIGTERM);
    EXPECT_EQ(first.wait(60), 0);
}

// A settings.json that cannot be used is told at the start, and the welcome the headless start
// saves keeps it beside the new file (a copy kept before stays as it was); a state.json that
// cannot be used is kept likewise when the first start is stamped.
TEST(Headless, KeepsASettingsFileItCannotUseBesideTheNewOne) {
    Session session;
    const std::string bad = "{\"folders\": [\"/mine\"],\n  \"welcomed\": tru }";
    session.dir.write("data/settings.json", bad);
    session.dir.write("data/settings.json.bad", "kept before");
    session.dir.write("data/state.json", "{\"seen\": 3}");
    const std::string settings = session.data + "/settings.json", state = session.data + "/state.json";
    Background app({}, session.env);
    ASSERT_TRUE(eventually([&] { return app.err().find("To stop:") != std::string::npos; })) << app.err();
    ASSERT_TRUE(eventually([&] { return fs::exists(settings + ".bad.2") && fs::exists(state + ".bad"); })) << app.err();
    const std::string err = app.err();
    for (const std::string& expected :
         {settings + ": line 2, column 18: not valid JSON (syntax error while parsing value - invalid literal); the "
                     "default settings are used until it is fixed; the file is never written over\n",
          settings + " cannot be used as it is; it is kept as " + settings + ".bad.2 and a new one is written\n",
          state + ": \"seen\" must be a list of strings;",
          // The default folders it uses meanwhile, the missing ones marked.
          "Folders:\n  " + session.home + "/Desktop\n  " + session.home + "/Documents (does not exist: passed over)\n"})
        EXPECT_NE(err.find(expected), std::string::npos) << "missing: " << expected << "\nin:\n" << err;
    EXPECT_EQ(readFile(settings + ".bad"), "kept before");
    EXPECT_EQ(readFile(settings + ".bad.2"), bad);
    EXPECT_EQ(readFile(state + ".bad"), "{\"seen\": 3}");
    EXPECT_TRUE(Settings::decode(readFile(settings))) << "the new file is the defaults, welcomed";
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(60), 0);
}
