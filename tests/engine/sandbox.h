#pragma once
// A home folder and a data directory in a fresh temporary folder, and settings that tidy
// the home's Documents and Desktop; plus running work in a child process.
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

}  // namespace TestSupport
