#pragma once
// How a file with a machine-made name is described, for a sweep, a preview and the describe
// command alike: on this computer always, and by the remote service too when a key is given
// and the file is not a private photo (whose picture never leaves the computer), nor a file
// the analysis gave up on (which may be one).
#include <future>
#include <optional>
#include <string>

#include "describe/info.h"
#include "describe/remote.h"
#include "describe/remote_pool.h"
#include "settings/settings.h"

namespace Engine {

// The key the remote service is asked with: the key to use (Keychain::load) when the settings
// let files be described remotely, else "" (descriptions made on this computer only).
std::string remoteKey(const Settings& settings);

// The descriptions of one analysed file.
struct Descriptions {
    std::optional<std::string> local;  // made on this computer
    // The remote service's answer, to be waited for; absent when the service is not asked.
    std::optional<std::future<std::optional<std::string>>> remote;
};

// Describes the file `info` (found at `path`) on this computer, and asks `requests` for the
// remote description when `key` is not empty, the file is neither a private photo nor one
// whose analysis did not finish, and `requests` has not given the service up (it stopped
// answering: see remoteGiveUpAfter), for the rest of the run that `requests` belongs to.
Descriptions describeFile(const Info& info, const std::string& path, const Settings& settings, const std::string& key,
                          RemoteRequests& requests, RemoteOptions options = {});

}  // namespace Engine
