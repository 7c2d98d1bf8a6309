// The API key store on the freedesktop Secret Service, through libsecret.
#include <libsecret/secret.h>

#include <cstdlib>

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

}  // namespace

std::string service() { return serviceName; }

std::string stored() {
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "service", serviceName,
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
    GError* error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error, "service", serviceName, "account", account, nullptr);
    if (error) g_clear_error(&error);
    if (key.empty()) return;
    SecretValue* value = secret_value_new(key.data(), static_cast<gssize>(key.size()), "text/plain");
    secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, "Quillory API key", value, nullptr, &error,
                                      "service", serviceName, "account", account, nullptr);
    secret_value_unref(value);
    if (error) g_error_free(error);
}

bool reachable() {
    GError* error = nullptr;
    SecretService* svc = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (error) g_error_free(error);
    if (!svc) return false;
    g_object_unref(svc);
    return true;
}

}  // namespace Keychain
