#pragma once
// SweepState: what the system remembers between sweeps, kept in state.json.
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "settings/stored_file.h"

struct SweepState {
    std::vector<std::string> seen;          // paths set aside by earlier sweeps
    std::optional<std::string> lastRun;     // ISO 8601 internet date-time, UTC
    std::optional<std::string> lastResult;  // the last sweep's message

    bool operator==(const SweepState&) const = default;

    // Location of state.json: the data directory joined with "state.json".
    static std::string file();

    // What reading state.json found: the state to use and, when the file is there but cannot
    // be used, why (the empty state is used then). A missing or blank file is no problem.
    struct Loaded;
    // Reads state.json without telling anyone. Never fails: a missing, unreadable or
    // undecodable file (not JSON, "seen" missing or not a list of strings, a non-string
    // "lastRun"/"lastResult") gives the empty state. Null "lastRun"/"lastResult" are absent.
    // Only a regular file (a link to one counts) of at most 64 MiB is read; anything else is
    // unreadable.
    static Loaded read();
    // read(), telling a problem once on the log (StoredFile::tell).
    static SweepState load();

    // Writes state.json compactly, absent fields omitted, replacing it atomically. A file
    // there that cannot be used is first kept beside it (StoredFile::keepAside); when it
    // cannot be kept, nothing is written. A failure is logged and leaves the old file whole.
    void save() const;

    static std::optional<SweepState> decode(const std::string& text);
    // decode(), or why the text does not decode (the problem's `file` left empty).
    struct Decoded;
    static Decoded decodeExplained(const std::string& text);
    std::string encode() const;
};

struct SweepState::Loaded {
    SweepState state;
    std::optional<StoredFile::Problem> problem;
};

struct SweepState::Decoded {
    std::optional<SweepState> state;
    StoredFile::Problem problem;
};

// The ISO 8601 internet date-time form used for `lastRun`: "2026-11-05T11:00:00Z".
namespace Iso8601 {
// UTC, "Z", whole seconds (fractions are dropped).
std::string format(TimePoint t);
// Accepts exactly yyyy-MM-ddTHH:mm:ss followed by "Z" or a "+hh:mm"/"-hh:mm" offset, with a
// valid date and time within the years a TimePoint holds (1677 to 2262); anything else is no
// time at all.
std::optional<TimePoint> parse(std::string_view text);
}  // namespace Iso8601
