#include "ui/panel_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/content_view.h"
#include "ui/style.h"
#include "ui/window_hints.h"

namespace Ui {

PanelWindow::PanelWindow() : content_(new ContentView(this)) {
    setWindowTitle(QStringLiteral("Quillory"));
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(content_);
    setAttached(false);
}

void PanelWindow::setAttached(bool on) {
    if (on == attached_ && configured_) return;
    configured_ = true;
    attached_ = on;
    placed_ = false;
    if (on)
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    else
        setWindowFlags(Qt::Window);
    layout()->setContentsMargins(on ? 1 : 0, on ? 1 : 0, on ? 1 : 0, on ? 1 : 0);
    setFixedSize(content_->size() + (on ? QSize(2, 2) : QSize()));
}

void PanelWindow::fitToScreen(const QScreen* screen) {
    if (!screen) return;
    // Never larger than the screen's free area: what does not fit scrolls inside the tabs.
    const QSize border = attached_ ? QSize(2, 2) : QSize();
    QSize room = screen->availableGeometry().size();
    if (attached_) {
        room -= QSize(2 * attachGap + 1, 2 * attachGap + 1);
    } else {
        // The window manager's frame, once known; a title bar's worth before.
        const QSize frame = frameGeometry().size() - size();
        room -= frame.isEmpty() ? QSize(0, 40) : frame;
    }
    content_->fitWithin(room - border);
    setFixedSize(content_->size() + border);
}

void PanelWindow::showAttached(const TrayPlace& place) {
    setAttached(true);
    QScreen* screen = QGuiApplication::screenAt(place.anchor.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), size());
    fitToScreen(screen);
    move(panelPosition(place, size(), area));
    keepOffTaskbar(this);  // a popup of the tray item, not a window of its own
    show();
    raise();
    activateWindow();
}

QRect PanelWindow::plannedGeometry(const TrayPlace& place) const {
    QScreen* screen = QGuiApplication::screenAt(place.anchor.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), size());
    const QSize border(2, 2);
    const QSize room = area.size() - QSize(2 * attachGap + 1, 2 * attachGap + 1) - border;
    const QSize size = content_->preferredSize().boundedTo(room) + border;
    return {panelPosition(place, size, area), size};
}

void PanelWindow::showWindowed() {
    setAttached(false);
    fitToScreen(isVisible() ? this->screen() : QGuiApplication::primaryScreen());
    if (!placed_) {
        // Centred the first time; afterwards wherever the user left it.
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        placed_ = true;
    }
    showNormal();
    raise();
    activateWindow();
}

bool PanelWindow::event(QEvent* e) {
    if (e->type() == QEvent::WindowDeactivate && attached_) {
        // Hide once focus has gone elsewhere, but not to a dialog the panel itself opened.
        QTimer::singleShot(0, this, [this] {
            if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return;
            QWidget* active = QApplication::activeWindow();
            if (active && (active == this || isAncestorOf(active))) return;
            autoHidden_.start();
            hide();
        });
    }
    return QWidget::event(e);
}

void PanelWindow::paintEvent(QPaintEvent*) {
    if (!attached_) return;
    QPainter p(this);
    QColor border = textColor(palette());
    border.setAlphaF(0.25);
    p.setPen(border);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void PanelWindow::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && attached_) {
        hide();
        return;
    }
    QWidget::keyPressEvent(e);
}

void PanelWindow::closeEvent(QCloseEvent* e) {
    // Closing only hides: Quillory keeps running (and sweeping) until "Quit", which ends the
    // application without asking the windows.
    e->ignore();
    hide();
    if (e->spontaneous()) emit closedByUser();
}

}  // namespace Ui
