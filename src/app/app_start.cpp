#include "app/app_start.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <iostream>

#include "engine/sweep.h"
#include "model/model.h"

namespace App {
namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    // A running sweep stops after the file it is handling; the event loop ends once it has.
    Engine::requestStop();
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

int runHeadless(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quillory"));
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return 1;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    Model model;
    bool stopping = false;
    QObject::connect(&model, &Model::sweepFinished, &app, [&](const QString& message) {
        std::cout << message.toStdString() << std::endl;
        if (stopping) app.quit();
    });
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char buf[16];
        [[maybe_unused]] const auto n = ::read(signalPipe[0], buf, sizeof buf);
        stopping = true;
        if (!model.running()) app.quit();
    });
    return app.exec();
}

int start(int argc, char** argv, bool /*login*/) {
    // The desktop panel arrives with the tray app; until then every start runs headless.
    return runHeadless(argc, argv);
}

}  // namespace App
