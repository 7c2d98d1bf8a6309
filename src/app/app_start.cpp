#include "app/app_start.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLockFile>
#include <iostream>

#include "base/paths.h"
#include "describe/models/model_store.h"
#include "engine/storage_check.h"
#include "model/core_log.h"
#include "model/model.h"
#include "platform/programs.h"
#include "platform/qt/stop_signals.h"
#include "platform/secret_store.h"
#include "settings/date_style.h"
#include "ui/desktop.h"
#include "ui/display.h"

namespace App {
namespace {

// What headless Quillory tells the terminal as it starts: that it runs without a display and
// why, the welcome text on a first start, the folders, the next sweep, where the settings are
// and how to stop. Standard output stays for the sweeps' messages.
void printIntro(const Model& model, const std::string& why, bool welcome) {
    const Settings& s = model.settings();
    // The command line the user types, not the desktop program it hands over to.
    const std::string program = Programs::commandLine();
    std::string out = "Quillory is running without a display (" + why +
                      "): it sweeps on its schedule and prints each sweep's message here.\n";
    if (welcome)
        out += "Quillory tidies new files into names like " + s.compose(sampleDate(), "Quarterly budget", ".xlsx") +
               ". It only looks at files added from now on, in the folders listed under Settings, and keeps a "
               "log so every change can be undone.\n";
    if (s.folders.empty()) {
        out += "Folders: none chosen, so no file is renamed.\n";
    } else {
        out += "Folders:\n";
        for (const auto& folder : s.folders) {
            struct stat st {};
            const bool there = ::stat(folder.c_str(), &st) == 0;
            out += "  " + folder +
                   (there && S_ISDIR(st.st_mode) ? ""
                    : there                      ? " (not a folder: passed over)"
                                                 : " (does not exist: passed over)") +
                   "\n";
        }
    }
    if (const auto problem = Engine::storageProblem(s)) out += *problem + " Sweeps cannot run until it is fixed.\n";
    if (const auto next = model.nextScheduled())
        out += "Next sweep " + Ui::weekdayTime(*next).toStdString() + "\n";
    else
        out += "No sweep is scheduled: no weekday is chosen.\n";
    out += "Settings: " + Paths::join(Paths::appSupport(), "settings.json") +
           "\n  To change them, stop Quillory, edit that file and start it again."
           "\n  From another terminal: `" +
           program + " sweep` sweeps now, `" + program + " status` shows the state,\n  `" + program +
           " --help` lists the other commands.\n";
    out += "To stop: press Ctrl-C, or run `kill " + std::to_string(::getpid()) + "`.\n";
    std::cerr << out << std::flush;
}

// The model without any window, on an application object that already exists. One per data
// directory: a second would sweep the same folders on the same schedule. A lock left by a
// process that has died is taken over. `why` says why there is no display.
int serveHeadless(QCoreApplication& app, const std::string& why) {
    QCoreApplication::setApplicationName(QStringLiteral("Quillory"));
    QLockFile instance(QString::fromStdString(Paths::join(Paths::appSupport(), "quillory.lock")));
    instance.setStaleLockTime(0);
    if (!instance.tryLock(0)) {
        std::cerr << "Quillory is already running for " << Paths::appSupport() << "." << std::endl;
        return 0;
    }
    // Like every file in the data directory, the lock is the user's alone.
    ::chmod(instance.fileName().toLocal8Bit().constData(), 0600);
    // The stop signals are caught from the start, also while the model is being made. A
    // running sweep stops after the file it is handling; the event loop ends once it has.
    bool stopping = false;
    Model* running = nullptr;
    if (!StopSignals::install(app, [&] {
            stopping = true;
            Keychain::abandonWaits();
            if (running) running->requestStop();
            if (!running || !running->running()) app.quit();
        }))
        return 1;
    Model model;
    running = &model;
    // Nobody can see the welcome card here: the terminal shows its text instead, and that
    // counts as having read it, so scheduled sweeps run. The login item is left alone: it
    // starts the desktop app in a graphical session, which this is not.
    const bool welcome = !model.settings().welcomed;
    if (welcome) {
        Settings s = model.settings();
        s.welcomed = true;
        model.setSettings(s);
    }
    printIntro(model, why, welcome);
    // Whether the photo classifier is installed is learned after the start, off this thread.
    QObject::connect(&model, &Model::photoModelStateChanged, &app, [&model, program = Programs::commandLine()] {
        if (model.photoModelState() != Model::PhotoModelState::missing) return;
        std::cerr << "Photo labels: the better classifier is not installed; `" << program
                  << " models fetch` downloads it (" << Engine::megabytes(Engine::photoLabelModel().size) << " MB)."
                  << std::endl;
    });
    QObject::connect(&model, &Model::sweepFinished, &app, [&](const QString& message) {
        std::cout << message.toStdString() << std::endl;
        if (stopping) app.quit();
    });
    return app.exec();
}

bool hasGraphicalSession() {
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

}  // namespace

int runHeadless(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    routeCoreLogToQt();
    return serveHeadless(app, "no DISPLAY or WAYLAND_DISPLAY is set");
}

int start(int argc, char** argv, bool login) {
    if (!hasGraphicalSession()) return runHeadless(argc, argv);
    // X11 (also through XWayland, where the pointer and the tray item have screen positions)
    // when there is a display, else Wayland. When neither can be reached, the "minimal"
    // platform starts instead and Quillory runs headless rather than failing.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsSet("DISPLAY") ? "xcb;minimal" : "wayland;minimal");
    QApplication app(argc, argv);
    routeCoreLogToQt();
    if (QGuiApplication::platformName() == QLatin1String("minimal"))
        return serveHeadless(app, "the display could not be opened");
    if (!StopSignals::install(app, [] { Ui::quitDesktop(); })) return 1;
    return Ui::runDesktop(app, login);
}

}  // namespace App
