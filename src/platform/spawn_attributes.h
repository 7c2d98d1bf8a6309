#pragma once
// The attributes every child this program starts with posix_spawn gets: default handling of
// every signal and nothing blocked, whatever this process has set for itself; optionally a
// process group of its own, so that an interrupt typed at the terminal reaches this process
// only.
#include <spawn.h>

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
