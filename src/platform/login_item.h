#pragma once
// Start at login: the XDG autostart entry $XDG_CONFIG_HOME/autostart/quillory.desktop.
#include <string>

namespace LoginItem {

// The autostart entry's path ($XDG_CONFIG_HOME, else ~/.config).
std::string entryPath();

// True exactly when the entry exists, is not hidden and runs `program`.
bool isEnabled(const std::string& program);

// Writes (on) or removes (off) the entry for `program`, started with --login. Failures are
// ignored; isEnabled() tells the real state afterwards.
void setEnabled(bool on, const std::string& program);

// The program an entry starts: the command line `quillory` of this installation (the desktop
// app runs as `quillory-app`, which `quillory` starts), else the running program.
std::string currentProgram();

}  // namespace LoginItem
