#pragma once
// What the tray item shows: a symbol of the folder with a gear badge, drawn in the panel's
// text colour with a thin outline of the opposite lightness, so that it shows on a light or a
// dark tray bar whichever theme the panel has, and a tooltip that tells the state at a glance
// ("Next sweep Tue 9:00 AM · 3 need a name").
#include <QColor>
#include <QIcon>
#include <QString>
#include <cstddef>
#include <optional>

#include "base/clock.h"

namespace Ui {

// The tray symbol in `color`, outlined, at the sizes tray hosts ask for.
QIcon traySymbol(const QColor& color);

// The tray's tooltip: "Quillory", then on a second line "Sweeping now…" while a sweep runs,
// else "Waiting for you to get started" before the welcome card has been answered, else
// "Next sweep " and the short weekday and time of `next` (or "No sweep scheduled"); followed
// by " · N need a name" ("1 needs a name") when files need a name.
QString trayToolTip(bool running, bool welcomed, std::optional<TimePoint> next, std::size_t needs);

}  // namespace Ui
