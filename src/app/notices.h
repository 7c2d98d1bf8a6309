#pragma once
// The one-line notices that commands give on standard error besides their work: what stands
// in a sweep's way and would otherwise pass without a word. Each is said at most once by a
// command.
#include <string>

#include "app/cli.h"
#include "settings/settings.h"

namespace Cli {

// One line for each folder of the settings that does not exist or is not a folder: sweeps
// pass it over.
void tellAboutFolders(const Settings& settings, Io io);

// One line when the data folder or the rename log cannot be used (Engine::storageProblem),
// followed by `consequence`; returns whether it said one.
bool tellAboutStorage(const Settings& settings, Io io, const std::string& consequence);

// One line when remote descriptions are on (`useAI`) and QUILLORY_API_URL is set but is not
// an address the remote service is asked at (neither HTTPS nor plain HTTP to this computer):
// descriptions are then made on this computer only. The address is shown by its scheme and host alone, never with what
// else it carries (a user name and password, say). Links the remote client: for the commands that describe files
// (sweep, preview, describe).
void tellAboutRemoteAddress(const Settings& settings, Io io);

// The usage error of a command that takes only --json and was given `arg`: an unknown option
// is named; a sweep or preview given anything else is told that the folders come from the
// settings, another command that it takes no arguments. Nothing else given is shown back:
// it may be a key typed in the wrong place.
int onlyJson(Io io, const std::string& command, const std::string& arg);

}  // namespace Cli
