#include "base/spawn_attributes.h"

#include <signal.h>

#include <algorithm>
#include <array>
#include <string_view>

extern char** environ;

namespace {

// Variables passed by name, and families passed by the start of their name.
constexpr std::array<std::string_view, 15> passedNames{"PATH",
                                                       "HOME",
                                                       "USER",
                                                       "LOGNAME",
                                                       "TMPDIR",
                                                       "TZ",
                                                       "LANG",
                                                       "LANGUAGE",
                                                       "QUILLORY_DATA",
                                                       "QUILLORY_MODELS",
                                                       "XDG_DATA_HOME",
                                                       "XDG_CACHE_HOME",
                                                       "TESSDATA_PREFIX",
                                                       "LD_PRELOAD",
                                                       "NO_FAKE_STAT"};
constexpr std::array<std::string_view, 10> passedPrefixes{"LC_",   "OMP_",   "OPENCV_", "VIPS_",    "ASAN_",
                                                          "LSAN_", "UBSAN_", "TSAN_",   "FAKETIME", "FONTCONFIG_"};

bool passed(std::string_view entry) {
    const std::string_view name = entry.substr(0, entry.find('='));
    if (std::find(passedNames.begin(), passedNames.end(), name) != passedNames.end()) return true;
    return std::any_of(passedPrefixes.begin(), passedPrefixes.end(),
                       [&](std::string_view prefix) { return name.starts_with(prefix); });
}

}  // namespace

SpawnAttributes::SpawnAttributes(bool ownProcessGroup) {
    posix_spawnattr_init(&attr_);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attr_, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr_, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (ownProcessGroup) {
        posix_spawnattr_setpgroup(&attr_, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attr_, flags);
}

SpawnAttributes::~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }

std::unique_lock<std::mutex> lockEnvironment() {
    static std::mutex environment;
    return std::unique_lock(environment);
}

ChildEnvironment::ChildEnvironment(const std::vector<std::pair<std::string, std::string>>& defaults) {
    const auto lock = lockEnvironment();
    for (char** e = environ; e && *e; ++e)
        if (passed(*e)) entries_.emplace_back(*e);
    for (const auto& [name, value] : defaults) {
        const std::string prefix = name + "=";
        // Set but empty counts as not set, as the programs reading these variables treat it.
        std::erase(entries_, prefix);
        if (std::none_of(entries_.begin(), entries_.end(), [&](const std::string& e) { return e.starts_with(prefix); }))
            entries_.push_back(prefix + value);
    }
    for (std::string& entry : entries_) pointers_.push_back(entry.data());
    pointers_.push_back(nullptr);
}
