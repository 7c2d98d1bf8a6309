// The API key store in the programs: the Secret Service calls are in the secrets module,
// loaded by the first of these that needs it.
#include "platform/secret_store.h"

#include <cstdlib>

#include "engine/text.h"
#include "platform/programs.h"
#include "platform/secret_store_module.h"

namespace Keychain {
namespace {

template <class Fn>
Fn entry(const char* symbol) {
    return reinterpret_cast<Fn>(Programs::moduleEntry(Programs::secretsModuleName, symbol));
}

}  // namespace

std::string service() { return kServiceName; }

std::string stored() {
    static const auto lookup = entry<LookupFn>(kLookupEntry);
    static const auto release = entry<FreeFn>(kFreeEntry);
    if (!lookup || !release) return "";
    std::size_t length = 0;
    char* secret = lookup(&length);
    if (!secret) return "";
    std::string key(secret, length);
    release(secret);
    return Engine::isValidUtf8(key) ? key : std::string();
}

std::string load() {
    if (const char* env = std::getenv("QUILLORY_API_KEY"); env && *env) return env;
    return stored();
}

void save(const std::string& key) {
    static const auto store = entry<StoreFn>(kStoreEntry);
    if (store) store(key.data(), key.size());
}

bool reachable() {
    static const auto answer = entry<ReachableFn>(kReachableEntry);
    return answer && answer() == 1;
}

}  // namespace Keychain
