#pragma once
// Icons: the application's own icon and the small symbols of the panel. A symbol is named as
// the views name it ("folder", "clock", "magnifyingglass.circle", ...); it is drawn from the
// desktop's icon theme where that has a matching freedesktop icon, else from the drawing
// bundled in the resources, so the panel looks right without any icon theme.
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace Ui {

// The folder with a gear badge, at the sizes a window, the tray and the panel ask for.
QIcon appIcon();

// The application icon drawn at `size` logical pixels for the device pixel ratio `dpr`.
QPixmap appIconPixmap(int size, qreal dpr);

// The freedesktop icon name that stands for a symbol, or an empty text for an unknown one.
QString themeName(const QString& symbol);

// `symbol` at `size` logical pixels in the single colour `color`.
QPixmap symbolPixmap(const QString& symbol, int size, const QColor& color, qreal dpr);

}  // namespace Ui
