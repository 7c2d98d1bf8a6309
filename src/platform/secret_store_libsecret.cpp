// The API key store on the freedesktop Secret Service, through libsecret: the secrets module
// (see secret_store_module.h), loaded by the first use of the key.
#include <libsecret/secret.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/secret_store.h"
#include "platform/secret_store_module.h"

namespace Keychain {
namespace {

constexpr const char* serviceName = kServiceName;

// Items are matched by their two attributes alone, whatever schema name they carry.
const SecretSchema* schema() {
    static const SecretSchema s = {
        serviceName,
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &s;
}

std::mutex waitsMutex;
std::condition_variable waitsChanged;
bool abandoned = false;

// A cancellable for one call to the store, cancelled by a watcher thread when the time limit
// passes or the waits are abandoned before the call has returned. libsecret's blocking calls
// return as soon as their cancellable is cancelled.
class Limit {
public:
    Limit() : cancellable_(g_cancellable_new()) {
        watcher_ = std::thread([this] {
            std::unique_lock lock(waitsMutex);
            waitsChanged.wait_for(lock, timeLimit, [this] { return finished_ || abandoned; });
            if (!finished_) g_cancellable_cancel(cancellable_);
        });
    }
    ~Limit() {
        {
            std::lock_guard lock(waitsMutex);
            finished_ = true;
        }
        waitsChanged.notify_all();
        watcher_.join();
        g_object_unref(cancellable_);
    }
    Limit(const Limit&) = delete;
    Limit& operator=(const Limit&) = delete;
    GCancellable* get() const { return cancellable_; }

private:
    GCancellable* cancellable_;
    bool finished_ = false;  // guarded by waitsMutex
    std::thread watcher_;
};

bool waitsAbandoned() {
    std::lock_guard lock(waitsMutex);
    return abandoned;
}

}  // namespace

}  // namespace Keychain

using Keychain::account;
using Keychain::schema;
using Keychain::serviceName;

#define QUILLORY_EXPORT extern "C" __attribute__((visibility("default")))

QUILLORY_EXPORT void quillory_secret_abandon() {
    {
        std::lock_guard lock(Keychain::waitsMutex);
        Keychain::abandoned = true;
    }
    Keychain::waitsChanged.notify_all();
}

QUILLORY_EXPORT char* quillory_secret_lookup(std::size_t* length) {
    if (Keychain::waitsAbandoned()) return nullptr;
    const Keychain::Limit limit;
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(schema(), limit.get(), &error, "service", serviceName,
                                                            "account", account, nullptr);
    if (error) g_error_free(error);
    if (!value) return nullptr;
    gsize size = 0;
    const gchar* bytes = secret_value_get(value, &size);
    char* copy = static_cast<char*>(std::malloc(size + 1));
    if (copy) {
        if (bytes) std::memcpy(copy, bytes, size);
        copy[bytes ? size : 0] = '\0';
        *length = bytes ? size : 0;
    }
    secret_value_unref(value);
    return copy;
}

QUILLORY_EXPORT void quillory_secret_free(char* secret) { std::free(secret); }

QUILLORY_EXPORT int quillory_secret_store(const char* key, std::size_t length) {
    if (Keychain::waitsAbandoned()) return ECANCELED;
    const Keychain::Limit limit;
    GError* error = nullptr;
    secret_password_clear_sync(schema(), limit.get(), &error, "service", serviceName, "account", account, nullptr);
    // Storing replaces what the removal may have left; without a key the removal is the outcome.
    bool taken = true;
    if (length > 0) {
        g_clear_error(&error);
        SecretValue* value = secret_value_new(key, static_cast<gssize>(length), "text/plain");
        taken = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, "Quillory API key", value,
                                                  limit.get(), &error, "service", serviceName, "account", account,
                                                  nullptr);
        secret_value_unref(value);
    }
    if (!error) return taken ? 0 : EIO;  // a store that declines without a word (a dismissed prompt)
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_error_free(error);
    if (!cancelled) return EIO;
    return Keychain::waitsAbandoned() ? ECANCELED : ETIMEDOUT;
}

QUILLORY_EXPORT int quillory_secret_reachable() {
    if (Keychain::waitsAbandoned()) return 0;
    const Keychain::Limit limit;
    GError* error = nullptr;
    SecretService* svc = secret_service_get_sync(SECRET_SERVICE_NONE, limit.get(), &error);
    if (error) g_error_free(error);
    if (!svc) return 0;
    g_object_unref(svc);
    return 1;
}
