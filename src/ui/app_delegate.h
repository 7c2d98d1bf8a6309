#pragma once
// The desktop shell: the tray item titled "Quillory" whose click opens the panel, the
// fly-in that shows where Quillory lives after a start by hand (or a second start), and the
// ordinary panel window where the desktop has no tray or does not tell where the pointer is.
// A start at login stays quiet: no fly-in, no panel.
//
// The tray item shows a one-colour symbol in the panel's text colour and a tooltip with the
// next sweep and the files that need a name. A click toggles the panel, hung from the item on
// the edge where the tray is (panel_place.h). Without a tray, closing the window hides it and
// Quillory keeps sweeping; the first time, a notification says how to bring it back and how
// to quit.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <memory>
#include <optional>

#include "ui/panel_place.h"

class QMenu;
class QSystemTrayIcon;

namespace Ui {

class ContentView;
class FlyIn;
class PanelWindow;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(bool launchedAtLogin, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Puts the item in the tray (or prepares the window) and, unless started at login, plays
    // the fly-in 0.7 seconds later.
    void start();
    // Another start while running: replays the fly-in and opens the panel.
    void reopen();
    // The fly-in from the pointer to the tray item; opens the panel at its end when asked.
    void flyToMenuBar(bool openAfter);
    // Opens the panel: attached to the tray item, or as a window.
    void openPanel();
    // A click on the tray item (at `activation`, when known): opens the panel, or hides it
    // when it shows.
    void togglePanel(std::optional<QPoint> activation);
    // Where the tray item is on screen, when the desktop says.
    std::optional<QRect> statusButton() const;
    // Where the tray item stands, as well as it is known, for an activation at `activation`.
    TrayPlace trayPlace(std::optional<QPoint> activation) const;
    PanelWindow* window() const { return window_.get(); }

    ContentView* content() const;
    bool launchedAtLogin() const { return launchedAtLogin_; }

signals:
    void quitRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void openPanelAt(std::optional<QPoint> activation);
    void updateTrayItem();
    void closedWithoutTray();
    // Whether the platform reports where the pointer is on the screen.
    static bool pointerKnown();
    // Whether a transparent overlay can be shown (a compositor runs).
    static bool canOverlay();

    const bool launchedAtLogin_;
    std::unique_ptr<PanelWindow> window_;
    std::unique_ptr<QMenu> menu_;
    QSystemTrayIcon* tray_ = nullptr;
    QPointer<FlyIn> overlay_;
    bool toldHowToComeBack_ = false;
};

}  // namespace Ui
