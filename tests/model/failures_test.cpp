// Changes the user makes that do not take are heard: logged, and told to the panel in words,
// never with the key in them.
#include <gtest/gtest.h>

#include <mutex>

#include "model_sandbox.h"
#include "platform/secret_store.h"

using namespace TestSupport;

namespace {

std::mutex heardMutex;
std::vector<std::string> qtLines;
void keepQtLine(QtMsgType, const QMessageLogContext&, const QString& text) {
    std::lock_guard lock(heardMutex);
    qtLines.push_back(text.toStdString());
}

// Collects Qt's log lines while it exists.
struct QtLog {
    QtMessageHandler old;
    QtLog() {
        qtLines.clear();
        old = qInstallMessageHandler(keepQtLine);
    }
    ~QtLog() { qInstallMessageHandler(old); }
};

}  // namespace

TEST(Failures, SettingsThatCannotBeSavedAreToldUntilASaveSucceeds) {
    ModelSandbox box;
    Model model;
    int changes = 0;
    QObject::connect(&model, &Model::failureChanged, [&] { ++changes; });
    EXPECT_EQ(model.failure(), std::nullopt);
    fs::remove(Settings::file());
    fs::create_directory(Settings::file());
    Settings s = model.settings();
    s.addDate = !s.addDate;
    {
        QtLog log;
        model.setSettings(s);
        ASSERT_EQ(qtLines.size(), 1u);
        EXPECT_NE(qtLines[0].find("could not save the settings to"), std::string::npos) << qtLines[0];
    }
    EXPECT_EQ(model.failure(), "The settings could not be saved: Is a directory.");
    EXPECT_EQ(model.settings(), s) << "the panel keeps what the user chose";
    EXPECT_EQ(changes, 1);

    fs::remove(Settings::file());
    s.addDate = !s.addDate;
    model.setSettings(s);
    EXPECT_EQ(model.failure(), std::nullopt);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(Settings::load(), s);
}

TEST(Failures, AKeyTheStoreDidNotTakeIsToldWithoutTheKey) {
    // This bus's Secret Service has no keyring to store into: the key does not read back.
    ModelSandbox box;
    Model model;
    const std::string key = "sk-ant-never-in-a-log";
    model.setApiKey(key);
    {
        QtLog log;
        model.saveApiKey();
        ASSERT_TRUE(waitFor([&] { return model.failure().has_value(); }));
        EXPECT_FALSE(qtLines.empty());
        for (const auto& line : qtLines) EXPECT_EQ(line.find(key), std::string::npos) << line;
    }
    ASSERT_NE(Keychain::stored(), key);
    EXPECT_EQ(model.failure(), "The API key could not be stored in the secret service.");
    EXPECT_FALSE(Keychain::save(key)) << "the store says so itself";
}

TEST(Failures, StartAtLoginThatCannotBeWrittenIsTold) {
    ModelSandbox box;
    box.dir.write("config/autostart", "a file where the folder should be");
    Model model;
    {
        QtLog log;
        model.setLaunchAtLogin(true);
    }
    EXPECT_FALSE(model.launchAtLogin());
    EXPECT_EQ(model.failure(), "Start at login could not be switched on: Not a directory.");
    fs::remove(box.config + "/autostart");
    model.setLaunchAtLogin(true);
    EXPECT_TRUE(model.launchAtLogin());
    EXPECT_EQ(model.failure(), std::nullopt);
}
