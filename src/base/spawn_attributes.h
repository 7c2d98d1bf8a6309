#pragma once
// The attributes every child this program starts with posix_spawn gets: default handling of
// every signal and nothing blocked, whatever this process has set for itself; optionally a
// process group of its own, so that an interrupt typed at the terminal reaches this process
// only.
#include <spawn.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

class SpawnAttributes {
public:
    explicit SpawnAttributes(bool ownProcessGroup = false);
    ~SpawnAttributes();
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    const posix_spawnattr_t* get() const { return &attr_; }

private:
    posix_spawnattr_t attr_;
};

// The environment is one array for the whole process, and setenv may replace it: a thread
// that walks all of it while another sets a variable reads freed memory. Whoever walks it
// (ChildEnvironment) or starts a library that sets variables holds this lock meanwhile.
[[nodiscard]] std::unique_lock<std::mutex> lockEnvironment();

// The environment a child gets: only the variables that reading and converting files needs
// (locale, time zone, search path, temporary and data folders, the libraries' own settings,
// and those of the sanitizers and test tools), taken from this process's environment when
// made. Never the API key nor anything else: the children parse files from anywhere, so what
// they do not get they cannot give away. Made under lockEnvironment(). `defaults` ("NAME",
// "value") are added where this process has not set NAME, or set it empty.
class ChildEnvironment {
public:
    explicit ChildEnvironment(const std::vector<std::pair<std::string, std::string>>& defaults = {});
    ChildEnvironment(const ChildEnvironment&) = delete;
    ChildEnvironment& operator=(const ChildEnvironment&) = delete;

    // For posix_spawn's `envp`: valid while this object lives.
    char* const* get() const { return pointers_.data(); }

private:
    std::vector<std::string> entries_;
    std::vector<char*> pointers_;
};
