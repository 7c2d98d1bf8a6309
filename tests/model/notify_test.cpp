// Notifications over a private session bus (see with-session-bus) on which the test itself
// serves org.freedesktop.Notifications and records what it is asked to show.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QVariantMap>

#include "model_sandbox.h"
#include "platform/preferences.h"

using namespace TestSupport;

namespace {

class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown {
        QString summary, body;
        QVariantMap hints;
    };
    std::vector<Shown> shown;

public slots:
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body, const QStringList&,
                const QVariantMap& hints, int) {
        shown.push_back({summary, body, hints});
        return static_cast<uint>(shown.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
};

// Owns the service name on a connection of its own, so calls go through the bus.
class ServedNotifications {
public:
    ServedNotifications() : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)) {
        EXPECT_TRUE(bus_.isConnected()) << "no private session bus: run under with-session-bus";
        EXPECT_TRUE(bus_.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                        QDBusConnection::ExportAllSlots));
        EXPECT_TRUE(bus_.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }

    // One service for the whole process, emptied for each test. Its connection is never
    // closed: a private connection closed while the process runs is deleted later on Qt's
    // D-Bus thread, and one that is still open at exit is closed by that thread as it ends;
    // either way, a process that ends just then leaves the thread's bookkeeping behind, which
    // LeakSanitizer reports now and then.
    static ServedNotifications& forThisTest() {
        static auto* served = new ServedNotifications;
        served->service.shown.clear();
        return *served;
    }

    // What has been shown once every call the model's connection sent before now has arrived
    // (the bus keeps the order of one sender's messages).
    const std::vector<NotificationService::Shown>& shown() {
        auto call = QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetCapabilities")));
        EXPECT_TRUE(waitFor([&] { return call.isFinished(); }));
        EXPECT_FALSE(call.isError());
        return service.shown;
    }

    NotificationService service;

private:
    static constexpr const char* name = "quillory-test-notifications";
    QDBusConnection bus_;
};

}  // namespace

TEST(Notifications, OnePerFinishedSweepAndNoneOnFirstStart) {
    ModelSandbox box;
    ServedNotifications& served = ServedNotifications::forThisTest();
    ScopedClock start(utcTime(2026, 3, 10, 14, 0));
    Model model;
    Heard heard(model);
    ASSERT_TRUE(waitFor([&] { return heard.fullRefreshes == 1; }));
    EXPECT_TRUE(served.shown().empty()) << "the first start is recorded silently";
    EXPECT_EQ(Preferences::string(Model::seenKey), "2026-03-10T14:00:00Z");

    ScopedClock later(utcTime(2026, 3, 10, 15, 0));
    model.sweepNow();
    ASSERT_TRUE(waitFor([&] { return heard.fullRefreshes == 2; }));
    const auto state = SweepState::load();
    ASSERT_TRUE(state.lastResult);
    ASSERT_EQ(served.shown().size(), 1u);
    EXPECT_EQ(served.service.shown[0].summary, "Sweep finished");
    EXPECT_EQ(served.service.shown[0].body.toStdString(), *state.lastResult);
    EXPECT_EQ(served.service.shown[0].hints.value(QStringLiteral("suppress-sound")), QVariant(true));
    EXPECT_EQ(Preferences::string(Model::seenKey), state.lastRun);

    model.refresh(false);
    ASSERT_TRUE(waitFor([&] { return heard.minuteRefreshes == 1; }));
    EXPECT_EQ(served.shown().size(), 1u) << "each run is announced once";
}

TEST(Notifications, DecisionFollowsTheStoredRunAndTheMessage) {
    ModelSandbox box;
    ServedNotifications& served = ServedNotifications::forThisTest();
    SweepState{{}, "2026-03-01T09:00:00Z", "Old news."}.save();
    Model model;
    Heard heard(model);
    ASSERT_TRUE(waitFor([&] { return heard.fullRefreshes == 1; }));
    ASSERT_EQ(Preferences::string(Model::seenKey), "2026-03-01T09:00:00Z");

    struct Step {
        const char* what;
        SweepState state;
        bool forgetStored;
        std::size_t shownAfter;
        std::optional<std::string> storedAfter;
    };
    const Step steps[] = {
        {"no lastRun", {{}, std::nullopt, "x"}, false, 0, "2026-03-01T09:00:00Z"},
        {"a new run without a message", {{}, "2026-03-02T09:00:00Z", std::nullopt}, false, 0, "2026-03-01T09:00:00Z"},
        {"the same run with its message",
         {{}, "2026-03-02T09:00:00Z", "Renamed 2 files."},
         false,
         1,
         "2026-03-02T09:00:00Z"},
        {"the same run again", {{}, "2026-03-02T09:00:00Z", "Renamed 2 files."}, false, 1, "2026-03-02T09:00:00Z"},
        {"preferences removed", {{}, "2026-03-03T09:00:00Z", "Renamed 3 files."}, true, 1, "2026-03-03T09:00:00Z"},
        {"a later run", {{}, "2026-03-04T09:00:00Z", "Renamed 4 files."}, false, 2, "2026-03-04T09:00:00Z"},
    };
    for (const auto& step : steps) {
        if (step.forgetStored) fs::remove(Preferences::file());
        model.notifyIfNew(step.state);
        EXPECT_EQ(served.shown().size(), step.shownAfter) << step.what;
        EXPECT_EQ(Preferences::string(Model::seenKey), step.storedAfter) << step.what;
    }
    EXPECT_EQ(served.service.shown[0].body, "Renamed 2 files.");
    EXPECT_EQ(served.service.shown[1].body, "Renamed 4 files.");
}

#include "notify_test.moc"
