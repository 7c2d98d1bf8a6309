#pragma once
// The core's log: a failure nobody would otherwise hear of goes here, as one line without
// secrets. It reaches standard error unless a program routes it elsewhere (the desktop app
// hands it to Qt's logging, category "quillory.core").
#include <string_view>
#include <system_error>

namespace Log {

enum class Level { debug, info, warning, error };

// Where lines go. Must be safe to call from any thread.
using Sink = void (*)(Level, std::string_view message);

// Routes every line from now on to `sink`; nullptr restores standard error. Set once at start,
// before the threads that log.
void setSink(Sink sink);

void write(Level level, std::string_view message);
inline void warning(std::string_view message) { write(Level::warning, message); }
inline void error(std::string_view message) { write(Level::error, message); }

// "<what>: <the error's message>", logged as a warning.
void failure(std::string_view what, std::error_code error);

}  // namespace Log
