// The secret store is asked for the key only when something needs it: a locked keyring would
// otherwise ask the user to unlock it at every start. What reaches the store is watched on
// this test's private session bus (see with-session-bus) with dbus-monitor.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>

#include "model_sandbox.h"

using namespace TestSupport;

namespace {

constexpr const char* secrets = "org.freedesktop.secrets";

// Every message the bus carries to the Secret Service's name, or about it (a lookup of its
// owner, a start by name), from its start on.
class SecretServiceWatch {
public:
    SecretServiceWatch() {
        monitor_.start(QStringLiteral("dbus-monitor"),
                       {QStringLiteral("--session"), QStringLiteral("destination='%1'").arg(secrets),
                        QStringLiteral("arg0='%1'").arg(secrets)});
        EXPECT_TRUE(monitor_.waitForStarted()) << "dbus-monitor (package dbus-bin) must be installed";
        // It says its connection's name is lost once it has become a monitor.
        EXPECT_TRUE(waitFor([this] { return read().contains("member=NameLost"); }));
        seen_.clear();
    }
    ~SecretServiceWatch() {
        monitor_.kill();
        monitor_.waitForFinished();
    }

    // The calls seen until now: a marker call sent after everything before it has been seen.
    QStringList calls() {
        QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(QString::fromLatin1(secrets), QStringLiteral("/quillory/test"),
                                           QStringLiteral("io.quillory.Test"), QStringLiteral("Marker")),
            QDBus::NoBlock);
        EXPECT_TRUE(waitFor([this] { return read().contains("member=Marker"); }));
        QStringList out;
        for (const QString& line : QString::fromUtf8(seen_).split(u'\n'))
            if (line.startsWith(QStringLiteral("method call")) && !line.contains(QStringLiteral("member=Marker")))
                out << line;
        seen_.clear();
        return out;
    }

private:
    const QByteArray& read() {
        seen_ += monitor_.readAllStandardOutput();
        return seen_;
    }

    QProcess monitor_;
    QByteArray seen_;
};

}  // namespace

TEST(Keyring, NeitherTheStartNorTheMinuteAskTheStoreAskingForTheKeyDoesOnce) {
    ModelSandbox box;
    const ScopedEnv noKey("QUILLORY_API_KEY", std::nullopt);
    for (const bool useAI : {false, true}) {
        Settings s = Settings::load();
        s.useAI = useAI;  // on: still nothing until a sweep or a view needs the key
        s.save();
        SecretServiceWatch watch;
        Model model;
        Heard heard(model);
        ASSERT_TRUE(waitFor([&] { return heard.fullRefreshes > 0; }));
        model.refresh(false);
        ASSERT_TRUE(waitFor([&] { return heard.minuteRefreshes > 0; }));
        EXPECT_EQ(watch.calls(), QStringList()) << "useAI " << useAI;
        EXPECT_FALSE(model.apiKeyKnown());

        int arrived = 0;
        QObject::connect(&model, &Model::apiKeyChanged, [&] { ++arrived; });
        model.wantApiKey();
        model.wantApiKey();
        ASSERT_TRUE(waitFor([&] { return model.apiKeyKnown(); }));
        EXPECT_EQ(model.apiKey(), "") << "no Secret Service on this bus";
        EXPECT_FALSE(watch.calls().isEmpty()) << "the store was asked";
        model.refresh(false);
        ASSERT_TRUE(waitFor([&] { return heard.minuteRefreshes > 1; }));
        EXPECT_EQ(arrived, 1) << "asked once";
    }
}
