#pragma once
// Undo of a day's renames.
#include <cstddef>
#include <stop_token>
#include <string>

#include "settings/settings.h"

namespace Engine {

// Moves every file renamed on `date` ("yyyy-MM-dd", as Engine::today makes it) back to its
// old path, newest row first, and returns how many files were moved back. A file renamed
// more than once that day goes back step by step to the name it had before that day, and
// counts once. Only rows with status "renamed" and that run date count, and only when a
// file is at the row's new path and nothing at its old path; files moved or renamed since,
// or whose old name another file took, are passed over. The file at the new path must then
// pass the checks of undo_checks.h: a file a sweep renamed in the watched folders, the very
// one its rename recorded (renamed_files.h). A file that does not stays where it is, and the
// log gets a row "skipped: " and the reason, from where the file is to where undo would have
// put it, with `date` as its run date; a day undone again adds no copy of a row the log
// already holds. A move never replaces a file, so one that takes the old path meanwhile is
// left alone too; a move back that fails otherwise is logged (base/log.h). Writes nothing
// else to the log, nor to the sweep state; a missing or unreadable log gives 0. Holds the
// data directory's lock (data_lock.h) while it works, waiting for a sweep to end first; a
// stop requested through `stop` during that wait gives 0 without moving anything.
// `unreadable`, when given, gets the number of log rows that could not be read (left out);
// `leftAlone` the number of files left where they are with a "skipped: " row (also when
// the log held that row already).
int undo(const std::string& date, const Settings& settings, std::stop_token stop = {},
         std::size_t* unreadable = nullptr, std::size_t* leftAlone = nullptr);

// The line the command writes on standard error after an undo that left `files` files where
// they are; empty for none.
std::string leftAloneNotice(std::size_t files);

}  // namespace Engine
