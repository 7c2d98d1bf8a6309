#pragma once
// The lists the panel and the command line show, built from the rename log: the History of
// sweeps by day, the files that still need a name and the files skipped for safety.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/rename_log.h"

// One renamed file of a History entry.
struct RItem {
    std::string old;
    std::string newName;  // "new" in the stored and JSON forms
    std::string path;     // the new full path
    bool operator==(const RItem&) const = default;
};

// All sweeps of one run date.
struct Sweep {
    std::string date;
    std::int64_t renamed = 0;
    std::int64_t skipped = 0;
    std::int64_t needs = 0;
    std::vector<RItem> items;  // the last 40 renamed files, in log order
    bool operator==(const Sweep&) const = default;
};

struct NeedItem {
    std::string name;
    std::string path;
    std::string folder;  // with the home folder written as "~"
    bool operator==(const NeedItem&) const = default;
};

struct ReviewItem {
    std::string name;
    std::string path;
    std::string reason;
    bool operator==(const ReviewItem&) const = default;
};

namespace Engine {

struct LogLists {
    std::vector<Sweep> sweeps;  // at most 12, newest first
    std::vector<NeedItem> needs;
    std::vector<ReviewItem> review;
    std::size_t unreadable = 0;  // rows of the log that cannot be read, left out of the lists
    bool operator==(const LogLists&) const = default;
};

// Builds the lists from `rows` (in log order). Review holds the skipped rows and the failed
// moves ("FAILED: ..."). Needs and review only hold files that still exist at their old path; a "needs" row whose name
// already carries a date is left out.
LogLists buildLists(const std::vector<LogRow>& rows, const std::string& home);

// The lists of the log of `settings`, as buildLists(readLog(settings), home) gives them, read
// a piece at a time however long the log has grown.
LogLists readLists(const Settings& settings, const std::string& home);

// Reads the lists again and again, as the one-minute refresh does: readLists, keeping what it
// read between calls, so a log that only grew since is parsed from where the last read ended
// (log_follower.h). Safe to use from several threads at once: two reads at once do not share
// what was kept, and the one that finds it taken reads the whole log.
class LogListsReader {
public:
    LogListsReader();
    ~LogListsReader();
    LogListsReader(const LogListsReader&) = delete;
    LogListsReader& operator=(const LogListsReader&) = delete;

    LogLists read(const Settings& settings, const std::string& home);

private:
    struct Kept;
    std::mutex mutex_;
    std::unique_ptr<Kept> kept_;
};

}  // namespace Engine
