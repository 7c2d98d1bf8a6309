#include "support/support.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unicode/calendar.h>
#include <unicode/timezone.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "base/log.h"
#include "base/paths.h"
#include "base/process.h"

extern char** environ;

namespace {
// A test program has no worker mode of its own: analysis workers are the built program.
[[maybe_unused]] const bool workerProgramSet = (Engine::setWorkerProgramForTesting(QUILLORY_BINARY), true);
#ifdef __SANITIZE_THREAD__
// Under ThreadSanitizer the analysis a test runs in its own process beside the workers (to
// compare, or on threads of its own) is about ten times slower and holds the cores the workers
// need: they get five minutes a file.
[[maybe_unused]] const bool workerTimeScaleSet = (Engine::setWorkerTimeScaleForTesting(5), true);
#endif
}  // namespace

namespace TestSupport {

TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "quillory-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Make everything writable again so that permission tests do not leave folders behind.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& relative, const std::string& content) const {
    const fs::path p = path_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* v = std::getenv(name_.c_str())) old_ = v;
    if (value)
        ::setenv(name_.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (old_)
        ::setenv(name_.c_str(), old_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

namespace {
void resetIcuZone() {
    ::tzset();
    icu::TimeZone::adoptDefault(icu::TimeZone::detectHostTimeZone());
}
}  // namespace

ScopedTimeZone::ScopedTimeZone(const std::string& olson) {
    if (const char* v = std::getenv("TZ")) old_ = v;
    ::setenv("TZ", olson.c_str(), 1);
    resetIcuZone();
}

ScopedTimeZone::~ScopedTimeZone() {
    if (old_)
        ::setenv("TZ", old_->c_str(), 1);
    else
        ::unsetenv("TZ");
    resetIcuZone();
}

ScopedClock::ScopedClock(TimePoint t) { Clock::setForTesting(t); }
ScopedClock::~ScopedClock() { Clock::setForTesting(std::nullopt); }

namespace {

std::mutex capturedMutex;
std::vector<std::string> captured;

void capture(Log::Level, std::string_view message) {
    std::lock_guard lock(capturedMutex);
    captured.emplace_back(message);
}

}  // namespace

LogCapture::LogCapture() {
    {
        std::lock_guard lock(capturedMutex);
        captured.clear();
    }
    Log::setSink(&capture);
}

LogCapture::~LogCapture() { Log::setSink(nullptr); }

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(capturedMutex);
    return captured;
}

ScopedDataDir::ScopedDataDir(const std::string& data, std::optional<std::string> home) {
    Paths::setAppSupportForTesting(data);
    if (home) Paths::setHomeForTesting(home);
}
ScopedDataDir::~ScopedDataDir() {
    Paths::setAppSupportForTesting(std::nullopt);
    Paths::setHomeForTesting(std::nullopt);
}

TimePoint localTime(int year, int month, int day, int hour, int minute, int second) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(status));
    cal->clear();
    cal->set(year, month - 1, day, hour, minute, second);
    const UDate d = cal->getTime(status);
    return TimePoint(std::chrono::milliseconds(static_cast<std::int64_t>(d)));
}

TimePoint utcTime(int year, int month, int day, int hour, int minute, int second) {
    using namespace std::chrono;
    const sys_days d = std::chrono::year(year) / month / day;
    return TimePoint(d + hours(hour) + minutes(minute) + seconds(second));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

RunResult runQuillory(const std::vector<std::string>& args,
                      const std::map<std::string, std::optional<std::string>>& env, const std::string& input,
                      const std::string& cwd) {
    return runProgram(QUILLORY_BINARY, args, env, input, cwd);
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::optional<std::string>>& env, const std::string& input,
                     const std::string& cwd) {
    // Environment: ours with the requested changes.
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        const auto eq = kv.find('=');
        if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& [k, v] : env) {
        if (v)
            vars[k] = *v;
        else
            vars.erase(k);
    }
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : vars) envStrings.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);

    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argStrings) argv.push_back(s.data());
    argv.push_back(nullptr);

    int inPipe[2], outPipe[2], errPipe[2];
    if (::pipe(inPipe) || ::pipe(outPipe) || ::pipe(errPipe)) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (rc != 0) throw std::runtime_error("posix_spawn failed");

    std::thread writer([fd = inPipe[1], input] {
        std::size_t done = 0;
        while (done < input.size()) {
            const ssize_t n = ::write(fd, input.data() + done, input.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
    });
    auto drain = [](int fd, std::string& into) {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0) into.append(buf, static_cast<std::size_t>(n));
        ::close(fd);
    };
    RunResult r;
    std::thread errReader(drain, errPipe[0], std::ref(r.err));
    drain(outPipe[0], r.out);
    errReader.join();
    writer.join();
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

std::map<std::string, std::optional<std::string>> movedClock(std::map<std::string, std::optional<std::string>> env,
                                                             const std::string& offset) {
    // The sanitizer runtime insists on coming first in the preload order; libfaketime does
    // instead, which is harmless here.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env["ASAN_OPTIONS"] = std::string(asan && *asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0";
    env["LD_PRELOAD"] = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
    env["FAKETIME"] = offset;
    env["NO_FAKE_STAT"] = "1";
    env["FAKETIME_DONT_FAKE_MONOTONIC"] = "1";
    return env;
}

}  // namespace TestSupport
