#pragma once
// What the panel tells the window manager beyond Qt's window flags.
class QWidget;

namespace Ui {

// Keeps `window` out of the taskbar and the pager (_NET_WM_STATE_SKIP_TASKBAR and
// _NET_WM_STATE_SKIP_PAGER on X11); call it before each show, as a window manager forgets the
// state of a window that was hidden. Elsewhere (Wayland) the window's tool type already keeps
// it out; there it does nothing.
void keepOffTaskbar(QWidget* window);

}  // namespace Ui
