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
#include "platform/qt/notifier.h"
#include "ui/content_view.h"
#include "ui/fly_in.h"
#include "ui/panel_window.h"
#include "ui/style.h"
#include "ui/symbols.h"
#include "ui/tray_item.h"

namespace Ui {

AppDelegate::AppDelegate(bool launchedAtLogin, QObject* parent)
    : QObject(parent), launchedAtLogin_(launchedAtLogin), window_(std::make_unique<PanelWindow>()) {
    connect(window_->content(), &ContentView::quitRequested, this, &AppDelegate::quitRequested);
    connect(window_.get(), &PanelWindow::closedByUser, this, [this] {
        if (!tray_) closedWithoutTray();
    });
}

AppDelegate::~AppDelegate() {
    if (overlay_) delete overlay_.data();
    delete tray_;  // before the menu it shows
}

ContentView* AppDelegate::content() const { return window_->content(); }

void AppDelegate::start() {
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_ = new QSystemTrayIcon(this);
        updateTrayItem();
        Model& m = content()->model();
        for (auto signal :
             {&Model::runningChanged, &Model::needsChanged, &Model::settingsChanged, &Model::lastRunChanged})
            connect(&m, signal, this, &AppDelegate::updateTrayItem);
        // The one-minute refresh keeps the next sweep current.
        connect(&m, &Model::refreshed, this, &AppDelegate::updateTrayItem);
        window_->installEventFilter(this);
        menu_ = std::make_unique<QMenu>();
        menu_->setTitle(QStringLiteral("Quillory"));
        menu_->setAccessibleName(QStringLiteral("Quillory"));
        menu_->addAction(QStringLiteral("Open Quillory"), this, &AppDelegate::openPanel);
        QAction* sweep = menu_->addAction(QStringLiteral("Sweep now"), &m, &Model::sweepNow);
        connect(&m, &Model::runningChanged, sweep, [this, sweep] { sweep->setEnabled(!content()->model().running()); });
        menu_->addSeparator();
        menu_->addAction(QStringLiteral("Quit"), this, &AppDelegate::quitRequested);
        tray_->setContextMenu(menu_.get());
        connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason != QSystemTrayIcon::Trigger) return;
            togglePanel(pointerKnown() ? std::optional<QPoint>(QCursor::pos()) : std::nullopt);
        });
        tray_->show();
    }
    if (!launchedAtLogin_) QTimer::singleShot(700, this, [this] { flyToMenuBar(true); });
}

void AppDelegate::updateTrayItem() {
    if (!tray_) return;
    tray_->setIcon(traySymbol(textColor(window_->palette())));
    const Model& m = content()->model();
    tray_->setToolTip(trayToolTip(m.running(), m.settings().welcomed, m.nextScheduled(), m.needs().size()));
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* e) {
    if (watched == window_.get() &&
        (e->type() == QEvent::PaletteChange || e->type() == QEvent::ApplicationPaletteChange))
        updateTrayItem();
    return QObject::eventFilter(watched, e);
}

void AppDelegate::closedWithoutTray() {
    // Quillory lives on to keep its schedule, as background apps on desktops without a tray
    // do; the first close says so, and how to come back or stop.
    if (toldHowToComeBack_) return;
    toldHowToComeBack_ = true;
    Notifier::post(QStringLiteral("Quillory keeps running"),
                   QStringLiteral("Scheduled sweeps go on in the background. Start Quillory again to open its window; "
                                  "choose Quit there to stop it."));
}

void AppDelegate::reopen() { flyToMenuBar(true); }

std::optional<QRect> AppDelegate::statusButton() const {
    if (!tray_) return std::nullopt;
    const QRect g = tray_->geometry();
    if (!g.isValid() || g.isEmpty()) return std::nullopt;
    return g;
}

TrayPlace AppDelegate::trayPlace(std::optional<QPoint> activation) const {
    const auto item = statusButton();
    QScreen* screen = nullptr;
    if (item) screen = QGuiApplication::screenAt(item->center());
    if (!screen && activation) screen = QGuiApplication::screenAt(*activation);
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect frame = screen ? screen->geometry() : QRect(0, 0, 1, 1);
    const QRect area = screen ? screen->availableGeometry() : frame;
    return Ui::trayPlace(item, activation, frame, area);
}

void AppDelegate::togglePanel(std::optional<QPoint> activation) {
    if (window_->isVisible())
        window_->hide();
    else if (!window_->hidJustNow())
        openPanelAt(activation);
}

void AppDelegate::openPanel() { openPanelAt(std::nullopt); }

void AppDelegate::openPanelAt(std::optional<QPoint> activation) {
    if (!tray_ || !pointerKnown() || !QGuiApplication::primaryScreen())
        window_->showWindowed();
    else
        window_->showAttached(trayPlace(activation));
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
    // To the item, or where the tray is most likely on this screen.
    const auto item = statusButton();
    const QPointF target =
        QRectF(item ? *item : Ui::trayPlace(std::nullopt, std::nullopt, frame, screen->availableGeometry()).anchor)
            .center();
    if (overlay_) overlay_->close();
    if (!canOverlay()) {
        // Nothing can be drawn over the screen (no compositing manager): no waiting for a
        // flight nobody sees.
        open();
        return;
    }
    // The caption keeps off the place where the panel is about to open.
    QRect panel;
    if (openAfter && tray_ && pointerKnown()) panel = window_->plannedGeometry(trayPlace(std::nullopt));
    overlay_ = new FlyIn(frame, start, target, panel);
    overlay_->play();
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
