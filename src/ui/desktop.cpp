#include "ui/desktop.h"

#include <QApplication>

#include "model/model.h"
#include "platform/secret_store.h"
#include "ui/app_delegate.h"
#include "ui/content_view.h"
#include "ui/screenshots.h"
#include "ui/single_instance.h"
#include "ui/style.h"
#include "ui/symbols.h"

namespace Ui {

void quitDesktop() {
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
    // However the event loop ends, a running sweep stops after the file it is handling; the
    // model waits for it as it goes.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate,
                     [&delegate] { delegate.content()->model().requestStop(); });
    delegate.start();
    return app.exec();
}

}  // namespace Ui
