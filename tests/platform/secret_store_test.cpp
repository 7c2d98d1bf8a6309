#include "platform/secret_store.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>

#include "support/support.h"

using TestSupport::runQuillory;
using TestSupport::ScopedEnv;

namespace {

// Items carrying the key's two attributes, whatever schema wrote them.
const SecretSchema* anySchema() {
    static const SecretSchema s = {"any",
                                   SECRET_SCHEMA_DONT_MATCH_NAME,
                                   {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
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

// Items carrying the key's two attributes, counted by asking the Secret Service directly.
std::size_t itemCount() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    EXPECT_NE(bus, nullptr);
    if (!bus) {
        g_error_free(error);
        return 0;
    }
    GVariantBuilder attributes;
    g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&attributes, "{ss}", "service", "io.quillory.Quillory");
    g_variant_builder_add(&attributes, "{ss}", "account", "anthropic-api-key");
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "SearchItems",
        g_variant_new("(a{ss})", &attributes), G_VARIANT_TYPE("(aoao)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    g_object_unref(bus);
    EXPECT_NE(reply, nullptr) << (error ? error->message : "");
    if (!reply) {
        g_error_free(error);
        return 0;
    }
    GVariant* unlocked = g_variant_get_child_value(reply, 0);
    GVariant* locked = g_variant_get_child_value(reply, 1);
    const std::size_t n = g_variant_n_children(unlocked) + g_variant_n_children(locked);
    g_variant_unref(unlocked);
    g_variant_unref(locked);
    g_variant_unref(reply);
    return n;
}

// Stores raw bytes under the key's attributes, as another program might.
void storeRaw(const std::string& bytes) {
    SecretValue* value = secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "application/octet-stream");
    GError* error = nullptr;
    EXPECT_TRUE(secret_password_store_binary_sync(anySchema(), SECRET_COLLECTION_DEFAULT, "raw", value, nullptr, &error,
                                                  "service", "io.quillory.Quillory", "account", "anthropic-api-key",
                                                  nullptr));
    if (error) g_error_free(error);
    secret_value_unref(value);
}

class SecretStore : public ::testing::Test {
protected:
    void SetUp() override {
        // Only ever against the throwaway keyring of tests/platform/with-keyring.
        ASSERT_NE(std::getenv("QUILLORY_TEST_KEYRING"), nullptr) << "run through tests/platform/with-keyring";
        ASSERT_TRUE(Keychain::save(""));
    }
    ScopedEnv noEnvKey{"QUILLORY_API_KEY", std::nullopt};
};

}  // namespace

TEST_F(SecretStore, SaveReplacesKeepsSpacesAndEmptyRemoves) {
    EXPECT_EQ(Keychain::service(), "io.quillory.Quillory");
    EXPECT_EQ(Keychain::load(), "");
    EXPECT_EQ(itemCount(), 0u) << "a load creates no item";

    EXPECT_TRUE(Keychain::save("  sk-ant-first  "));
    EXPECT_EQ(Keychain::load(), "  sk-ant-first  ");
    EXPECT_TRUE(Keychain::save("sk-ant-second"));
    EXPECT_TRUE(Keychain::save("sk-ant-second"));
    EXPECT_EQ(itemCount(), 1u);
    EXPECT_EQ(Keychain::load(), "sk-ant-second");

    EXPECT_TRUE(Keychain::save(""));
    EXPECT_EQ(itemCount(), 0u);
    EXPECT_EQ(Keychain::load(), "");
    EXPECT_TRUE(Keychain::reachable());
}

TEST_F(SecretStore, SecretThatIsNotUtf8ReadsAsNone) {
    storeRaw("sk-\xff\xfe");
    EXPECT_EQ(itemCount(), 1u);
    EXPECT_EQ(Keychain::load(), "");
    EXPECT_TRUE(Keychain::save("sk-ant-ünïcode"));
    EXPECT_EQ(Keychain::load(), "sk-ant-ünïcode");
    EXPECT_EQ(itemCount(), 1u);
}

TEST_F(SecretStore, EnvironmentKeyWinsWhenNotEmpty) {
    EXPECT_TRUE(Keychain::save("sk-ant-stored"));
    {
        ScopedEnv env("QUILLORY_API_KEY", "sk-ant-from-env");
        EXPECT_EQ(Keychain::load(), "sk-ant-from-env");
        EXPECT_EQ(Keychain::stored(), "sk-ant-stored");
    }
    {
        ScopedEnv env("QUILLORY_API_KEY", "");
        EXPECT_EQ(Keychain::load(), "sk-ant-stored");
    }
    EXPECT_TRUE(Keychain::save(""));
    ScopedEnv env("QUILLORY_API_KEY", "sk-ant-from-env");
    EXPECT_EQ(Keychain::load(), "sk-ant-from-env") << "for machines without a secret service";
    EXPECT_EQ(itemCount(), 0u) << "the environment's key is never written";
}
