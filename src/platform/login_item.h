#pragma once
// Start at login: the XDG autostart entry $XDG_CONFIG_HOME/autostart/quillory.desktop.
#include <optional>
#include <string>

#include "base/result.h"

namespace LoginItem {

// The autostart entry's path ($XDG_CONFIG_HOME, else ~/.config).
std::string entryPath();

// True exactly when the entry exists, is switched on (neither Hidden=true nor
// X-GNOME-Autostart-enabled=false) and runs `program`.
bool isEnabled(const std::string& program);

// The program a switched-on entry starts when that is not `program`: an entry left by another
// copy of Quillory (an earlier build or install elsewhere), or a program the session cannot
// find (returned as written). Nothing when there is no such entry or it runs `program`.
std::optional<std::string> otherProgram(const std::string& program);

// Writes (on) or removes (off) the entry for `program`, started with --login. Switching on
// takes over an entry that runs another program or was switched off. A failure is logged and
// returned; isEnabled() tells the real state afterwards.
Result<void> setEnabled(bool on, const std::string& program);

// The program an entry starts: the command line `quillory` of this installation (the desktop
// app runs as `quillory-app`, which `quillory` starts), else the running program.
std::string currentProgram();

}  // namespace LoginItem
