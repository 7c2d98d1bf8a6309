#pragma once
// Starting the app: the desktop app with a tray item when a graphical session exists, else
// headless (the model and its schedule, each finished sweep's message on standard output).

namespace App {

// `login`: started at login (no fly-in, no panel). Returns the process's exit status.
int start(int argc, char** argv, bool login);

// Runs the model without any window until SIGINT or SIGTERM.
int runHeadless(int argc, char** argv);

}  // namespace App
