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
// file is at the row's new path and nothing at its old path; files moved, renamed or
// replaced since are left alone. Where the rename's identity was recorded (renamed_files.h),
// the file at the new path must be that very file: one the user saved there since stays. A
// move never replaces a file, so one that takes the old path meanwhile is left alone too; a
// move back that fails otherwise is logged (base/log.h). Writes nothing to the log or the sweep
// state; a missing or unreadable log gives 0. Holds the data directory's lock (data_lock.h)
// while it works, waiting for a sweep to end first; a stop requested through `stop` during
// that wait gives 0 without moving anything.
// `unreadable`, when given, gets the number of log rows that could not be read (left out).
int undo(const std::string& date, const Settings& settings, std::stop_token stop = {},
         std::size_t* unreadable = nullptr);

}  // namespace Engine
