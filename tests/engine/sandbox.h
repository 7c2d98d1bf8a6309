#pragma once
// A home folder and a data directory in a fresh temporary folder, and settings that tidy
// the home's Documents and Desktop; plus running work in a child process.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "engine/rename_log.h"
#include "settings/settings.h"
#include "support/support.h"

namespace TestSupport {

struct Sandbox {
    TempDir dir;
    std::string home = dir.str() + "/home";
    std::string data = dir.str() + "/data";
    ScopedDataDir scoped{data, home};
    Settings settings = [this] {
        Settings s;
        s.folders = {home + "/Documents", home + "/Desktop"};
        return s;
    }();

    Sandbox() {
        fs::create_directories(home + "/Documents");
        fs::create_directories(home + "/Desktop");
        fs::create_directories(data);
    }
    // Writes a file below the home folder; returns its path.
    std::string file(const std::string& relative, const std::string& content = "x") const {
        return dir.write("home/" + relative, content);
    }
    std::string path(const std::string& relative) const { return home + "/" + relative; }
    std::string log() const { return readFile(settings.logURL()); }
};

inline bool present(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Runs `work` in a child process and returns its wait status. The child ends with
// _exit(0) after `work`, unless `work` ends it first.
inline int inChild(const std::function<void()>& work) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        work();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// Runs `work` as a user for whom permission bits count, and returns what it returned: in this
// process when it is not root (permission bits do not stop root), else in a child that has
// become the unprivileged user 65534, with the sandbox opened so that this user reaches its
// folders and may read and write its data directory and the files in it. A child that could
// not do so returns a text that says why, which no test expects.
inline std::string asUnprivileged(const Sandbox& box, const std::function<std::string()>& work) {
    if (::geteuid() != 0) return work();
    if (::chmod(box.dir.str().c_str(), 0755) != 0 || ::chmod(box.data.c_str(), 0777) != 0)
        return "the sandbox could not be opened";
    // The files there are the user's alone (0600): open them to the other user too.
    for (const auto& e : fs::directory_iterator(box.data))
        if (e.is_regular_file() && ::chmod(e.path().c_str(), 0666) != 0) return "the sandbox could not be opened";
    int out[2];
    if (::pipe(out) != 0) return "no pipe";
    const int status = inChild([&] {
        ::close(out[0]);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(3);
        const std::string s = work();
        if (::write(out[1], s.data(), s.size()) != static_cast<ssize_t>(s.size())) ::_exit(4);
    });
    ::close(out[1]);
    std::string result;
    char buf[256];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) result.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child status " + std::to_string(status);
    return result;
}

}  // namespace TestSupport
