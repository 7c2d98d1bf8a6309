#pragma once
// Pictures of the panel for people to look at: with QUILLORY_SCREENSHOT_DIR set, the desktop
// app opens the panel on the data it finds, writes a PNG of each tab and of the fly-in to
// that folder, then of a walk through the panel with the keyboard alone (the focus mark at
// each step) and of each tab on an 800 × 500 screen with a 12 pt font, and ends. Used by
// tools/screenshots.sh only.
#include <QString>

namespace Ui {

// The folder to write to, or an empty text in normal use.
QString screenshotDir();

// Writes the pictures into `dir`; returns the process's exit status.
int writeScreenshots(const QString& dir);

}  // namespace Ui
