#pragma once
// A home, a data directory and a config folder in a fresh temporary folder for a Model, the
// signals it sent, and waiting on the event loop for them.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <functional>

#include "model/model.h"
#include "support/support.h"

namespace TestSupport {

// Processes events until `done` holds; false after a minute without it.
inline bool waitFor(const std::function<bool()>& done) {
    QDeadlineTimer deadline(60 * 1000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

struct ModelSandbox {
    TempDir dir;
    std::string home = dir.str() + "/home";
    std::string data = dir.str() + "/data";
    std::string config = dir.str() + "/config";
    ScopedDataDir scoped{data, home};
    ScopedEnv xdgConfig{"XDG_CONFIG_HOME", config};

    explicit ModelSandbox(bool welcomed = true) {
        fs::create_directories(home + "/Desktop");
        fs::create_directories(data);
        Settings s;
        s.folders = {home + "/Desktop"};
        s.welcomed = welcomed;
        s.save();
    }
};

// What a model announced.
struct Heard {
    int fullRefreshes = 0, minuteRefreshes = 0;
    std::vector<QString> sweeps;  // the messages of finished sweeps

    explicit Heard(Model& model) {
        QObject::connect(&model, &Model::refreshed, [this](bool full) { ++(full ? fullRefreshes : minuteRefreshes); });
        QObject::connect(&model, &Model::sweepFinished, [this](const QString& m) { sweeps.push_back(m); });
    }
};

}  // namespace TestSupport
