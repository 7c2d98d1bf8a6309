// The API key store in the programs: the Secret Service calls are in the secrets module,
// loaded by the first of these that needs it.
#include "platform/secret_store.h"

#include <atomic>
#include <cstdlib>

#include "base/text.h"
#include "platform/programs.h"
#include "platform/secret_store_module.h"

namespace Keychain {
namespace {

std::atomic<bool> abandoned{false};
std::atomic<AbandonFn> abandonInModule{nullptr};

// An entry of the module, loading it on first use. Once it is loaded, abandoning the waits
// reaches the calls running inside it; one loaded after the waits were abandoned hears of it
// at once.
bool hookAbandon() {
    const auto abandon = reinterpret_cast<AbandonFn>(Programs::moduleEntry(Programs::secretsModuleName, kAbandonEntry));
    if (abandon) {
        abandonInModule.store(abandon);
        if (abandoned.load()) abandon();
    }
    return abandon != nullptr;
}

template <class Fn>
Fn entry(const char* symbol) {
    static const bool hooked = hookAbandon();
    (void)hooked;
    return reinterpret_cast<Fn>(Programs::moduleEntry(Programs::secretsModuleName, symbol));
}

}  // namespace

std::string service() { return kServiceName; }

void abandonWaits() {
    abandoned.store(true);
    if (auto abandon = abandonInModule.load()) abandon();
}

std::string stored() {
    if (abandoned.load()) return "";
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

Result<void> save(const std::string& key) {
    if (abandoned.load()) return lastError(ECANCELED);
    static const auto store = entry<StoreFn>(kStoreEntry);
    if (!store) return lastError(ELIBACC);
    if (const int err = store(key.data(), key.size()); err != 0) return lastError(err);
    return {};
}

bool reachable() {
    if (abandoned.load()) return false;
    static const auto answer = entry<ReachableFn>(kReachableEntry);
    return answer && answer() == 1;
}

}  // namespace Keychain
