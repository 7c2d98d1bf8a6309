#include "ui/app_delegate.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdlib>

#include "model/model.h"
#include "ui/content_view.h"
#include "ui/fly_in.h"
#include "ui/panel_window.h"
#include "ui/symbols.h"

namespace Ui {

AppDelegate::AppDelegate(bool launchedAtLogin, QObject* parent)
    : QObject(parent), launchedAtLogin_(launchedAtLogin), window_(std::make_unique<PanelWindow>()) {
    connect(window_->content(), &ContentView::quitRequested, this, &AppDelegate::quitRequested);
}

AppDelegate::~AppDelegate() {
    if (overlay_) delete overlay_.data();
    delete tray_;  // before the menu it shows
}

ContentView* AppDelegate::content() const { return window_->content(); }

void AppDelegate::start() {
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_ = new QSystemTrayIcon(appIcon(), this);
        tray_->setToolTip(QStringLiteral("Quillory"));
        menu_ = std::make_unique<QMenu>();
        menu_->addAction(QStringLiteral("Open Quillory"), this, &AppDelegate::openPanel);
        QAction* sweep = menu_->addAction(QStringLiteral("Sweep now"), &content()->model(), &Model::sweepNow);
        connect(&content()->model(), &Model::runningChanged, sweep,
                [this, sweep] { sweep->setEnabled(!content()->model().running()); });
        menu_->addSeparator();
        menu_->addAction(QStringLiteral("Quit"), this, &AppDelegate::quitRequested);
        tray_->setContextMenu(menu_.get());
        connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason != QSystemTrayIcon::Trigger) return;
            if (pointerKnown()) clickedAt_ = QCursor::pos();
            togglePanel();
        });
        tray_->show();
    }
    if (!launchedAtLogin_) QTimer::singleShot(700, this, [this] { flyToMenuBar(true); });
}

void AppDelegate::reopen() { flyToMenuBar(true); }

std::optional<QRect> AppDelegate::statusButton() const {
    if (!tray_) return std::nullopt;
    const QRect g = tray_->geometry();
    if (!g.isValid() || g.isEmpty()) return std::nullopt;
    return g;
}

void AppDelegate::togglePanel() {
    if (window_->isVisible() && window_->isAttached())
        window_->hide();
    else if (!window_->hidJustNow())
        openPanel();
}

void AppDelegate::openPanel() {
    if (!tray_ || !pointerKnown()) {
        window_->showWindowed();
        return;
    }
    if (const auto item = statusButton()) {
        window_->showAttached(*item);
    } else if (clickedAt_) {
        window_->showAttached(QRect(*clickedAt_, QSize(1, 1)));
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Where tray items usually are: the top right corner.
        const QRect g = screen->geometry();
        window_->showAttached(QRect(g.right() - 90, g.top() + 12, 1, 1));
    } else {
        window_->showWindowed();
    }
}

void AppDelegate::flyToMenuBar(bool openAfter) {
    const auto open = [this, openAfter] {
        if (openAfter) openPanel();
    };
    QScreen* screen = nullptr;
    QPoint start;
    if (pointerKnown()) {
        start = QCursor::pos();
        screen = QGuiApplication::screenAt(start);
        if (!screen) screen = QGuiApplication::primaryScreen();
        if (!screen && !QGuiApplication::screens().isEmpty()) screen = QGuiApplication::screens().front();
    }
    if (!screen) {
        // Nothing to fly across: just show the panel.
        open();
        return;
    }
    const QRect frame = screen->geometry();
    QPointF target(frame.right() + 1 - 90, frame.top() + 12);
    if (const auto item = statusButton()) target = QRectF(*item).center();
    if (overlay_) overlay_->close();
    if (canOverlay()) {
        overlay_ = new FlyIn(frame, start, target);
        overlay_->play();
    }
    QTimer::singleShot(qRound(FlyPath::openAt * 1000), this, open);
    QTimer::singleShot(qRound(FlyPath::removeAt * 1000), this, [this] {
        if (overlay_) overlay_->close();
    });
}

bool AppDelegate::pointerKnown() { return QGuiApplication::platformName() != QLatin1String("wayland"); }

bool AppDelegate::canOverlay() {
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb")) return platform != QLatin1String("wayland");
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return false;
    // Without a compositing manager a transparent window would paint the screen black.
    xcb_connection_t* c = x11->connection();
    const QByteArray name = QByteArrayLiteral("_NET_WM_CM_S0");
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(name.size()), name.constData()), nullptr);
    if (!atom) return false;
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_NONE) return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    if (!owner) return false;
    const bool composited = owner->owner != XCB_NONE;
    std::free(owner);
    return composited;
}

}  // namespace Ui
