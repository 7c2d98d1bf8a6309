#pragma once
// The rename log: one CSV file that records every outcome of every sweep, only ever appended
// to. Its location is Settings::logURL().
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "engine/row_status.h"
#include "settings/settings.h"

struct LogRow {
    Engine::RowStatus status;  // what happened to the file
    std::string oldPath;       // absolute path before the sweep
    std::string newPath;       // absolute path the file got or would have got; empty for a need-a-name row
    std::string oldName;       // file name before the sweep
    std::string newName;       // file name the file got or would have got; empty for a need-a-name row
    std::string runDate;       // the day of the sweep, "yyyy-MM-dd"

    bool operator==(const LogRow&) const = default;
};

// A row of the log as views, valid only while the callback that receives it runs.
struct LogRowView {
    Engine::RowStatusView status;
    std::string_view oldPath, newPath, oldName, newName, runDate;
};

namespace Engine {

// The first line of every log.
inline constexpr std::string_view logHeader = "status,old_path,new_path,old_name,new_name,run_date";

// A field as written to the file: between double quotes, with each double quote doubled,
// when it holds a comma, a double quote or a line feed; otherwise unchanged.
std::string csvQuote(std::string_view field);

// The rows of a CSV text, each a list of fields. Quoted parts may hold commas, doubled
// quotes and line breaks; a line ends with a line feed or a carriage return and line feed,
// read as one character; a lone carriage return is part of its field. Quotes, commas and
// line feeds count on their own even when a combining mark follows them, so every text that
// csvQuote writes reads back exactly. A final line end makes no empty last row; an empty
// line inside the text gives a row of one empty field.
std::vector<std::vector<std::string>> parseCSV(std::string_view text);

// Appends `rows` to the log, creating it with the header line when it does not exist (a new
// log appears whole or not at all, and never replaces a file that appeared meanwhile). An
// existing log that cannot be opened for appending is left as it is and the rows are
// dropped. An empty log gets the header line first. A last line cut short by an earlier
// failed write (no final line feed, or a quote left open, perhaps just after a line feed
// inside it) is closed first, so the new rows stay readable. A failure is logged
// (base/log.h), never returned.
void appendLog(const std::vector<LogRow>& rows, const Settings& settings);

// appendLog, telling the caller instead of the log whether all the rows are in the log. On a
// failure (ENOSPC, EROFS, ...) the log holds none of them and is otherwise as it was: a write
// the file system takes only in part is cut back.
Result<void> appendLogReporting(const std::vector<LogRow>& rows, const Settings& settings);

// True when the log's last line is `row` as appendLog writes it. Reads only that much of the
// log's end.
bool logEndsWith(const LogRow& row, const Settings& settings);

// The log's size in bytes now; 0 when there is none.
std::uint64_t logSize(const Settings& settings);

// For each of `rows`, whether the log holds it as appendLog writes it, as a whole line that
// starts at or after byte `from` (a size logSize gave earlier). Reads only the log from there;
// a log now shorter than `from` (replaced meanwhile) is read whole.
std::vector<bool> logHoldsSince(const std::vector<LogRow>& rows, std::uint64_t from, const Settings& settings);

// Flushes the log's rows to disk (fdatasync): appendLog leaves them to the system, which may
// lose them in a power cut until this. A log created by appendLog already has its name flushed.
Result<void> syncLog(const Settings& settings);

// The rows of the log in file order, without the header. A missing or unreadable log gives no
// rows. Each row is read on its own: one that cannot be read (not valid UTF-8, fewer than
// five fields) is left out, and the rows after it read as always; an empty line is no row. A
// row of five fields has an empty runDate; fields past the sixth are ignored. Nothing in the
// log is changed: it is the user's record.
std::vector<LogRow> readLog(const Settings& settings);

// Reads the log as readLog does, a piece at a time, and calls `each` with every row it would
// give, in file order. Returns false when the log is missing or unreadable; `each` may then
// have seen some rows, which the caller should drop. When `unreadable` is given, it gets how
// many rows were left out because they cannot be read (a last row still being written is
// not one of them).
bool forEachLogRow(const Settings& settings, const std::function<void(const LogRowView&)>& each,
                   std::size_t* unreadable = nullptr);

// The line a command writes on standard error for a log with `rows` rows that cannot be
// read; empty for none.
std::string unreadableRowsNotice(std::size_t rows);

}  // namespace Engine
