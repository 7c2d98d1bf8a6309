#pragma once
// settings.json and state.json belong to the user: one that is there but cannot be used as it
// stands (not JSON, a value of the wrong kind, too large to read) is told once per process,
// with where it breaks, and is never written over. Before a save replaces such a file it is
// kept beside it under a name of its own (settings.json.bad, then settings.json.bad.2, ...),
// so neither the user's edit nor an earlier kept copy is lost.
//
// Calling sequence: a reader decodes with decodeJson() (syntax) and its own checks (values),
// fills in the file's path and calls tell(); a writer calls keepAside() right before it
// replaces the file, and writes only when that succeeded.
#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.h"

namespace StoredFile {

// Why a stored file cannot be used, and where.
struct Problem {
    std::string file;        // its path
    std::size_t line = 0;    // where its text stops being JSON, from 1; 0 when it is JSON
    std::size_t column = 0;  // from 1, counted in characters
    std::string reason;      // "not valid JSON (…)", "\"dateStyle\" must be one of …"

    bool operator==(const Problem&) const = default;
};

// "FILE: line L, column C: REASON", or "FILE: REASON" when there is no position.
std::string describe(const Problem& problem);

// The line and column (both from 1; columns count characters, not bytes) of the byte at
// `offset` (from 0) of `text`; an offset at or past the end names the place after the last
// character.
std::pair<std::size_t, std::size_t> lineAndColumn(std::string_view text, std::size_t offset);

// The JSON value of `text`, or the problem of its syntax (with line and column; `file` left
// empty).
struct Parsed {
    std::optional<nlohmann::json> value;
    Problem problem;
};
Parsed decodeJson(const std::string& text);

// The reason for a file that could not be read (readSmallFile's error): "is not a file",
// "is larger than N bytes", else "cannot be read (…)".
std::string unreadable(std::error_code error, std::size_t limit);

// True when `text` holds nothing but white space: a file the user never wrote anything into.
bool blank(std::string_view text);

// Tells `problem` on the core's log (base/log.h) with its consequence, the first time this
// process meets it; the same problem again is not told twice. Safe from any thread.
void tell(const Problem& problem, std::string_view consequence);

// While held, tell() keeps what it would say; release() then says it, drop() forgets it (for a
// process that hands its work to another program, which will say it). Used on one thread at
// the start of a program.
void hold();
void release();
void drop();

// Keeps the file at `path` beside it when it is a regular file (a link to one counts) but
// `usable` says its text cannot be used (or it cannot be read within `limit` bytes): hard-linked, or where the file
// system has no hard links moved, to the first free name of PATH.bad, PATH.bad.2, PATH.bad.3, ... (a name that is
// already this very file counts as kept). Never replaces anything. Says on the log where the file is kept. Returns the
// name it is kept under, nothing when there was nothing to keep (no file, a blank one, a usable one), or the error when
// it could not be kept: the caller must then not write over it.
Result<std::optional<std::string>> keepAside(const std::string& path,
                                             const std::function<bool(const std::string& text)>& usable,
                                             std::size_t limit);

}  // namespace StoredFile
