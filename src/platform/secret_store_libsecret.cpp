// The API key store on the freedesktop Secret Service, through libsecret.
#include <libsecret/secret.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "engine/text.h"
#include "platform/secret_store.h"

namespace Keychain {
namespace {

constexpr const char* serviceName = "io.quillory.Quillory";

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

void abandonWaits() {
    {
        std::lock_guard lock(waitsMutex);
        abandoned = true;
    }
    waitsChanged.notify_all();
}

std::string service() { return serviceName; }

std::string stored() {
    if (waitsAbandoned()) return "";
    const Limit limit;
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(schema(), limit.get(), &error, "service", serviceName,
                                                            "account", account, nullptr);
    if (error) g_error_free(error);
    if (!value) return "";
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    std::string key = bytes ? std::string(bytes, length) : std::string();
    secret_value_unref(value);
    return Engine::isValidUtf8(key) ? key : std::string();
}

std::string load() {
    if (const char* env = std::getenv("QUILLORY_API_KEY"); env && *env) return env;
    return stored();
}

void save(const std::string& key) {
    if (waitsAbandoned()) return;
    const Limit limit;
    GError* error = nullptr;
    secret_password_clear_sync(schema(), limit.get(), &error, "service", serviceName, "account", account, nullptr);
    if (error) g_clear_error(&error);
    if (key.empty()) return;
    SecretValue* value = secret_value_new(key.data(), static_cast<gssize>(key.size()), "text/plain");
    secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, "Quillory API key", value, limit.get(),
                                      &error, "service", serviceName, "account", account, nullptr);
    secret_value_unref(value);
    if (error) g_error_free(error);
}

bool reachable() {
    if (waitsAbandoned()) return false;
    const Limit limit;
    GError* error = nullptr;
    SecretService* svc = secret_service_get_sync(SECRET_SERVICE_NONE, limit.get(), &error);
    if (error) g_error_free(error);
    if (!svc) return false;
    g_object_unref(svc);
    return true;
}

}  // namespace Keychain
