#include "engine/describe_file.h"

#include "describe/context.h"
#include "describe/local.h"
#include "platform/secret_store.h"

namespace Engine {

std::string remoteKey(const Settings& settings) { return settings.useAI ? Keychain::load() : std::string(); }

Descriptions describeFile(const Info& info, const std::string& path, const Settings& settings, const std::string& key,
                          RemoteRequests& requests, RemoteOptions options) {
    Descriptions d{describeLocal(info, settings), std::nullopt};
    if (!key.empty() && !isPrivatePhoto(info))
        d.remote = requests.ask(info, context(path, settings), key, std::move(options));
    return d;
}

}  // namespace Engine
