#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/secret_store.h"
#include "support/support.h"

using TestSupport::runQuillory;

namespace {

const std::string key = "sk-ant-cmd-0123456789-secret";

void expectSilentAboutKey(const TestSupport::RunResult& r) {
    EXPECT_EQ(r.out.find(key), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find(key), std::string::npos) << r.err;
}

}  // namespace

TEST(KeyCommand, SetStatusClearThroughStandardInput) {
    ASSERT_NE(std::getenv("QUILLORY_TEST_KEYRING"), nullptr) << "run through tests/platform/with-keyring";
    TestSupport::TempDir data;
    const std::map<std::string, std::optional<std::string>> env{{"QUILLORY_DATA", data.str()},
                                                                {"QUILLORY_API_KEY", std::nullopt}};
    auto set = runQuillory({"key", "set"}, env, key + "\n");
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.out, "API key stored.\n");
    expectSilentAboutKey(set);
    EXPECT_EQ(Keychain::stored(), key) << "the line ending is not part of the key";

    auto status = runQuillory({"key", "status"}, env);
    EXPECT_EQ(status.status, 0);
    EXPECT_EQ(status.out, "An API key is stored.\n");
    expectSilentAboutKey(status);

    auto withEnv = runQuillory({"key", "status"}, {{"QUILLORY_API_KEY", key}});
    EXPECT_EQ(withEnv.out, "An API key is stored.\nQUILLORY_API_KEY is set and is used in its place.\n");
    expectSilentAboutKey(withEnv);

    runQuillory({"key", "set"}, env, "  spaced key  \r\n");
    EXPECT_EQ(Keychain::stored(), "  spaced key  ");

    auto clear = runQuillory({"key", "clear"}, env);
    EXPECT_EQ(clear.status, 0);
    EXPECT_EQ(clear.out, "No API key is stored.\n");
    EXPECT_EQ(Keychain::stored(), "");
    EXPECT_EQ(runQuillory({"key", "status"}, env).out, "No API key is stored.\n");
}

TEST(KeyCommand, UsageErrorsNeverTakeTheKeyFromArguments) {
    ASSERT_NE(std::getenv("QUILLORY_TEST_KEYRING"), nullptr) << "run through tests/platform/with-keyring";
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"key"}, {"key", "set", key}, {"key", "show"}, {"key", "status", "x"}}) {
        auto r = runQuillory(args, {}, key + "\n");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    EXPECT_EQ(Keychain::stored(), "") << "nothing was stored";
    auto empty = runQuillory({"key", "set"}, {}, "\n");
    EXPECT_EQ(empty.status, 2);
}

TEST(KeyCommand, NoSessionBusMeansNoKeyAndNoCrash) {
    const std::map<std::string, std::optional<std::string>> noBus{
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillory-bus"},
        {"QUILLORY_API_KEY", std::nullopt},
        {"DISPLAY", std::nullopt}};
    auto status = runQuillory({"key", "status"}, noBus);
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_EQ(status.out, "No API key is stored: no secret service is reachable.\n");
    auto set = runQuillory({"key", "set"}, noBus, key + "\n");
    EXPECT_EQ(set.status, 1);
    EXPECT_EQ(set.err,
              "quillory: key set: the key could not be stored in the secret service; on a machine without one, set "
              "QUILLORY_API_KEY in Quillory's environment instead (used when set and not empty, never written "
              "anywhere)\n");
    expectSilentAboutKey(set);
    auto clear = runQuillory({"key", "clear"}, noBus);
    EXPECT_EQ(clear.status, 0) << "nothing is stored, so nothing is left";
}
