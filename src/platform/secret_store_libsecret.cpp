// The API key store on the freedesktop Secret Service, through libsecret: the secrets module
// (see secret_store_module.h), loaded by the first use of the key.
#include <libsecret/secret.h>

#include <cstdlib>
#include <cstring>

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

}  // namespace

}  // namespace Keychain

using Keychain::account;
using Keychain::schema;
using Keychain::serviceName;

#define QUILLORY_EXPORT extern "C" __attribute__((visibility("default")))

QUILLORY_EXPORT char* quillory_secret_lookup(std::size_t* length) {
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "service", serviceName,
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

QUILLORY_EXPORT void quillory_secret_store(const char* key, std::size_t length) {
    GError* error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error, "service", serviceName, "account", account, nullptr);
    if (error) g_clear_error(&error);
    if (length == 0) return;
    SecretValue* value = secret_value_new(key, static_cast<gssize>(length), "text/plain");
    secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, "Quillory API key", value, nullptr, &error,
                                      "service", serviceName, "account", account, nullptr);
    secret_value_unref(value);
    if (error) g_error_free(error);
}

QUILLORY_EXPORT int quillory_secret_reachable() {
    GError* error = nullptr;
    SecretService* svc = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (error) g_error_free(error);
    if (!svc) return 0;
    g_object_unref(svc);
    return 1;
}
