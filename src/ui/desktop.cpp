#include "ui/desktop.h"

#include <QApplication>

#include "engine/sweep.h"
#include "platform/secret_store.h"
#include "ui/app_delegate.h"
#include "ui/screenshots.h"
#include "ui/single_instance.h"
#include "ui/style.h"
#include "ui/symbols.h"

namespace Ui {

void quitDesktop() {
    Engine::requestStop();
    Keychain::abandonWaits();
    // exit(), not quit(): quit() first offers every window a close event and gives up when one
    // refuses, and a panel that only hides on close would keep Quillory running.
    QCoreApplication::exit(0);
}

int runDesktop(QApplication& app, bool login) {
    QApplication::setApplicationName(QStringLiteral("Quillory"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillory"));
    QApplication::setDesktopFileName(QStringLiteral("quillory"));
    QApplication::setWindowIcon(appIcon());
    QApplication::setQuitOnLastWindowClosed(false);
    useNativeLookingStyle();

    if (const QString dir = screenshotDir(); !dir.isEmpty()) return writeScreenshots(dir);

    SingleInstance instance;
    if (!instance.acquire()) {
        instance.notifyRunning();
        return 0;
    }
    AppDelegate delegate(login);
    QObject::connect(&instance, &SingleInstance::reopenRequested, &delegate, &AppDelegate::reopen);
    QObject::connect(&delegate, &AppDelegate::quitRequested, &app, [] { quitDesktop(); });
    delegate.start();
    return app.exec();
}

}  // namespace Ui
