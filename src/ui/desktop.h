#pragma once
// The desktop app as a whole, run on an existing QApplication.
class QApplication;

namespace Ui {

// Runs Quillory's desktop app until the user quits: one instance per user (a second start
// asks the running one to show itself and returns 0 at once), the tray item and panel, and
// the fly-in unless `login`. "Quit" asks a running sweep to stop after its current file and
// ends the event loop.
int runDesktop(QApplication& app, bool login);

// Ends the desktop app at the first request, whatever its windows do: a running sweep stops
// after its current file (the model waits for it as it goes), and a wait for the secret
// store ends at once.
void quitDesktop();

}  // namespace Ui
