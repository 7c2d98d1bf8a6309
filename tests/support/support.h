#pragma once
// Test helpers: real temporary folders, scoped environment and time zone, the clock and the
// data directory seams, and running the built binary.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"

namespace fs = std::filesystem;

namespace TestSupport {

// A fresh folder under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    // Writes `content` to `relative` below this folder (parents created); returns its path.
    std::string write(const std::string& relative, const std::string& content) const;

private:
    fs::path path_;
};

// Sets an environment variable for the life of the object, restoring it afterwards.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Sets the process time zone (TZ and ICU's default) for the life of the object.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const std::string& olson);
    ~ScopedTimeZone();

private:
    std::optional<std::string> old_;
};

// Fixes Clock::now() for the life of the object.
class ScopedClock {
public:
    explicit ScopedClock(TimePoint t);
    ~ScopedClock();
};

// Takes the core log's lines (base/log.h) for the life of the object, in place of standard
// error; one at a time.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    // The lines logged so far, oldest first.
    std::vector<std::string> lines() const;
};

// Points the data directory (and optionally home) at test folders for the life of the object.
class ScopedDataDir {
public:
    explicit ScopedDataDir(const std::string& data, std::optional<std::string> home = std::nullopt);
    ~ScopedDataDir();
};

// A local civil time in the current ICU time zone.
TimePoint localTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// A UTC time.
TimePoint utcTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

std::string readFile(const std::string& path);

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the built quillory binary with `args`, the given extra environment (name -> value;
// an empty optional unsets it) and `input` on standard input, in the working folder `cwd`
// (this process's own when empty).
RunResult runQuillory(const std::vector<std::string>& args,
                      const std::map<std::string, std::optional<std::string>>& env = {}, const std::string& input = "",
                      const std::string& cwd = "");

// The same for another copy of the program, at `program`.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::optional<std::string>>& env = {}, const std::string& input = "",
                     const std::string& cwd = "");

// `env` with the clock of a started quillory moved on by `offset` ("+2d") through libfaketime:
// file times as the file system reports them, timed waits on real time.
std::map<std::string, std::optional<std::string>> movedClock(std::map<std::string, std::optional<std::string>> env,
                                                             const std::string& offset);

}  // namespace TestSupport
