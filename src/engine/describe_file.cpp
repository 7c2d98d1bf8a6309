#include "engine/describe_file.h"

#include "describe/context.h"
#include "describe/local.h"
#include "platform/secret_store.h"

namespace Engine {

std::string remoteKey(const Settings& settings) { return settings.useAI ? Keychain::load() : std::string(); }

Descriptions describeFile(const Info& info, const std::string& path, const Settings& settings, const std::string& key,
                          RemoteRequests& requests, RemoteOptions options) {
    Descriptions d{describeLocal(info, settings), std::nullopt};
    // A file the analysis gave up on may show a person that no one looked for: it stays here.
    if (!key.empty() && info.finished && !isPrivatePhoto(info) && !requests.givenUp())
        d.remote = requests.ask(info, context(path, settings), key, std::move(options));
    return d;
}

}  // namespace Engine
