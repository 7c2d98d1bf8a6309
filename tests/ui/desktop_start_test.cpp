// Starting the built binary: one desktop app per user, and headless where no display answers.
#include <signal.h>

#include <QFileInfo>
#include <QProcess>
#include <filesystem>
#include <fstream>

#include "ui_support.h"

using namespace UiTest;

namespace {

// The built binary with a home, data directory and runtime folder of its own.
class Start {
public:
    explicit Start(const std::map<QString, QString>& extra) {
        env_ = QProcessEnvironment::systemEnvironment();
        for (const char* dir : {"home", "data", "config"}) tmp_.write(std::string(dir) + "/.keep", "");
        const QString root = QString::fromStdString(tmp_.str());
        std::filesystem::create_directory(tmp_.path() / "run");
        std::filesystem::permissions(tmp_.path() / "run", std::filesystem::perms::owner_all);
        env_.insert("HOME", root + "/home");
        env_.insert("QUILLORY_DATA", root + "/data");
        env_.insert("XDG_CONFIG_HOME", root + "/config");
        env_.insert("XDG_RUNTIME_DIR", root + "/run");
        env_.remove("WAYLAND_DISPLAY");
        env_.remove("QT_QPA_PLATFORM");
        for (const auto& [name, value] : extra) env_.insert(name, value);
    }
    QString socket() const { return QString::fromStdString(tmp_.str()) + "/run/quillory.socket"; }
    QString state() const { return QString::fromStdString(tmp_.str()) + "/data/state.json"; }
    std::unique_ptr<QProcess> launch(const QStringList& args = {}) const {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env_);
        p->start(QString::fromLatin1(QUILLORY_BINARY), args);
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }

private:
    TestSupport::TempDir tmp_;
    QProcessEnvironment env_;
};

// Stops `p` as a session would at logout; true when it ended cleanly.
bool terminate(QProcess& p) {
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A session bus of its own (a real dbus-daemon) on which a service owns the Secret Service's
// name and never answers a call, as a keyring daemon stuck waiting on something else: a
// process that takes the name and then never reads what is sent to it.
class SilentSecretService {
public:
    SilentSecretService() {
        const std::string conf = tmp_.str() + "/bus.conf";
        std::ofstream(conf) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                               "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                               "<auth>EXTERNAL</auth><policy context=\"default\">"
                               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                               "<allow own=\"*\"/></policy></busconfig>\n";
        daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                                                      QStringLiteral("--config-file=") + QString::fromStdString(conf)});
        EXPECT_TRUE(daemon_.waitForStarted(10000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return daemon_.canReadLine(); }, 10000));
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        // Debian's own Python, which has the dbus module.
        service_.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral("-c"),
                        QStringLiteral("import dbus, sys, time\n"
                                       "bus = dbus.bus.BusConnection(sys.argv[1])\n"
                                       "bus.request_name('org.freedesktop.secrets')\n"
                                       "print('owned', flush=True)\n"
                                       "time.sleep(600)\n"),
                        address_});
        EXPECT_TRUE(QTest::qWaitFor([&] { return service_.canReadLine(); }, 10000))
            << service_.readAllStandardError().toStdString();
    }
    ~SilentSecretService() {
        for (QProcess* p : {&service_, &daemon_}) {
            p->kill();
            p->waitForFinished(10000);
        }
    }
    QString address() const { return address_; }

private:
    TestSupport::TempDir tmp_;
    QProcess daemon_, service_;
    QString address_;
};

}  // namespace

TEST(DesktopStart, ASecretServiceThatNeverAnswersHoldsUpNeitherTheStartNorTheQuit) {
    SilentSecretService secrets;
    Start start({{"DISPLAY", ":0"},
                 {"QT_QPA_PLATFORM", "offscreen"},
                 {"DBUS_SESSION_BUS_ADDRESS", secrets.address()},
                 {"QUILLORY_API_KEY", ""}});
    auto app = start.launch({"--login"});
    // The model stamps the first start right after it has asked for the key: it has not waited
    // for the answer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(start.state()); }, 20000))
        << app->readAllStandardError().toStdString();
    EXPECT_EQ(app->state(), QProcess::Running);
    // The request for the key is still waiting; SIGTERM ends the app all the same.
    EXPECT_TRUE(terminate(*app)) << app->readAllStandardError().toStdString();
}

TEST(DesktopStart, ASecondStartHandsOverToTheRunningOneAndEnds) {
    Start start({{"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "offscreen"}});
    auto first = start.launch();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(start.socket()); }, 20000))
        << "the first one listens: " << first->readAllStandardError().toStdString();
    auto second = start.launch({"--login"});
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_TRUE(terminate(*first)) << first->readAllStandardError().toStdString();
}

TEST(DesktopStart, WithoutAReachableDisplayItRunsHeadless) {
    Start start(std::map<QString, QString>{{"DISPLAY", ":97"}});
    auto app = start.launch();
    // The model stamps the first start once it runs; a desktop app would have taken its
    // instance socket before that.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(start.state()); }, 20000));
    EXPECT_EQ(app->state(), QProcess::Running);
    EXPECT_FALSE(QFileInfo::exists(start.socket())) << "no desktop app was started";
    EXPECT_TRUE(terminate(*app)) << app->readAllStandardError().toStdString();
}
