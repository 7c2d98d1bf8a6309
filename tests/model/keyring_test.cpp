// The secret store is asked for the key only when something needs it: a locked keyring would
// otherwise ask the user to unlock it at every start. What reaches the store is watched on
// this test's private session bus (see with-session-bus) with dbus-monitor.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>

#include "model_sandbox.h"

using namespace TestSupport;

namespace {

constexpr const char* secrets = "org.freedesktop.secrets";

// Every message the bus carries to the Secret Service's name, or about it (a lookup of its
// owner, a start by name), from its start on: dbus-monitor, started with posix_spawn (as the
// program starts its own helpers) and writing to a file.
class SecretServiceWatch {
public:
    SecretServiceWatch() : out_(dir_.str() + "/monitor.txt") {
        const std::vector<std::string> args = {"dbus-monitor", "--session",
                                               std::string("destination='") + secrets + "'",
                                               std::string("arg0='") + secrets + "'"};
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int failed = posix_spawnp(&pid_, "dbus-monitor", &files, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&files);
        EXPECT_EQ(failed, 0) << "dbus-monitor (package dbus-bin) must be installed";
        if (failed) pid_ = -1;
        // It says its connection's name is lost once it has become a monitor.
        EXPECT_TRUE(waitFor([this] { return read().contains("member=NameLost"); }));
        from_ = read().size();
    }
    ~SecretServiceWatch() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }

    // The calls seen until now: a marker call sent after everything before it has been seen.
    QStringList calls() {
        QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(QString::fromLatin1(secrets), QStringLiteral("/quillory/test"),
                                           QStringLiteral("io.quillory.Test"), QStringLiteral("Marker")),
            QDBus::NoBlock);
        EXPECT_TRUE(waitFor([this] { return read().mid(from_).contains("member=Marker"); }));
        const QString seen = read().mid(from_);
        from_ = read().size();
        QStringList out;
        for (const QString& line : seen.split(u'\n'))
            if (line.startsWith(QStringLiteral("method call")) && !line.contains(QStringLiteral("member=Marker")))
                out << line;
        return out;
    }

private:
    QString read() const { return QString::fromStdString(readFile(out_)); }

    TempDir dir_;
    std::string out_;
    pid_t pid_ = -1;
    qsizetype from_ = 0;
};

// With remote descriptions off or on: nothing reaches the store until something asks for the
// key, and then it is asked once. What a model's threads sent is all seen once the model is
// gone (it waits for them, and the store's calls wait for their answers).
void startAndMinuteLeaveTheStoreAlone(bool useAI) {
    ModelSandbox box;
    const ScopedEnv noKey("QUILLORY_API_KEY", std::nullopt);
    Settings s = Settings::load();
    s.useAI = useAI;
    s.save();
    SecretServiceWatch watch;
    {
        Model model;
        Heard heard(model);
        ASSERT_TRUE(waitFor([&] { return heard.fullRefreshes > 0; }));
        model.refresh(false);
        ASSERT_TRUE(waitFor([&] { return heard.minuteRefreshes > 0; }));
        EXPECT_FALSE(model.apiKeyKnown());
    }
    EXPECT_EQ(watch.calls(), QStringList()) << "the start and the minute asked the store";

    {
        Model model;
        int arrived = 0;
        QObject::connect(&model, &Model::apiKeyChanged, [&] { ++arrived; });
        model.wantApiKey();
        model.wantApiKey();
        ASSERT_TRUE(waitFor([&] { return model.apiKeyKnown(); }));
        EXPECT_EQ(model.apiKey(), "") << "no Secret Service on this bus";
        Heard heard(model);
        model.refresh(false);
        ASSERT_TRUE(waitFor([&] { return heard.minuteRefreshes > 0; }));
        EXPECT_EQ(arrived, 1) << "asked once";
    }
    EXPECT_FALSE(watch.calls().isEmpty()) << "the store was asked";
}

}  // namespace

TEST(Keyring, WithRemoteDescriptionsOffTheStoreIsAskedOnlyForTheKey) { startAndMinuteLeaveTheStoreAlone(false); }

TEST(Keyring, WithRemoteDescriptionsOnTooUntilAViewAsksForTheKey) { startAndMinuteLeaveTheStoreAlone(true); }
