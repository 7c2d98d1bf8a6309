#pragma once
// The window that holds the panel: attached under (or over) the tray item like a popup,
// hiding when the user turns to something else; or, where the item's place is unknown, an
// ordinary window that hides when closed.
#include <QElapsedTimer>
#include <QWidget>

class QScreen;
#include "ui/panel_place.h"

namespace Ui {

class ContentView;

class PanelWindow : public QWidget {
    Q_OBJECT
public:
    PanelWindow();
    ContentView* content() const { return content_; }

    // Shows the panel hung from the tray item at `place` (see panel_place.h), on the screen
    // that holds it.
    void showAttached(const TrayPlace& place);
    // Shows the panel as an ordinary window.
    void showWindowed();
    // Where showAttached(place) would put the panel, in global coordinates.
    QRect plannedGeometry(const TrayPlace& place) const;
    bool isAttached() const { return attached_; }
    // Whether the panel hid itself a moment ago because the user turned elsewhere; a click on
    // the tray item that caused it is then not one to open it again.
    bool hidJustNow() const { return autoHidden_.isValid() && autoHidden_.elapsed() < 400; }

signals:
    // The user closed the ordinary window (its close box, or the window manager's close).
    void closedByUser();

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    static constexpr int attachGap = 6;  // between the attached panel and the item, the screen's edge

    void setAttached(bool on);
    // Keeps the panel within the free area of `screen`.
    void fitToScreen(const QScreen* screen);

    ContentView* content_;
    bool attached_ = false;
    bool configured_ = false;
    bool placed_ = false;
    QElapsedTimer autoHidden_;
};

}  // namespace Ui
