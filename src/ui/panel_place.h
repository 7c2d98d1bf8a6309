#pragma once
// Where the panel hangs: from the tray item, on the screen edge that holds the tray. The
// tray host does not always say where the item is (a StatusNotifierItem host never does, and
// an activation from the keyboard carries no pointer position), so the place is worked out
// from what is known, best first:
//   1. the item's geometry, when the host gives one: the edge nearest to it;
//   2. the activation point, when it lies on a band of the screen that a desktop panel
//      reserves (outside the available area): that band's edge;
//   3. the widest reserved band: its far end (right end of a horizontal band, bottom end of
//      a vertical one), where trays sit;
//   4. the activation point, when it lies near an edge of the screen: that edge;
//   5. the top right corner, 90 left of the right edge and 12 below the top.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

namespace Ui {

enum class Edge { top, bottom, left, right };

struct TrayPlace {
    QRect anchor;  // the item, or a 1 × 1 rectangle at the point that stands for it
    Edge edge;     // the screen edge the tray is on
    bool operator==(const TrayPlace&) const = default;
};

// `screen` is the whole screen, `available` the part not reserved by desktop panels (both in
// global coordinates).
TrayPlace trayPlace(std::optional<QRect> item, std::optional<QPoint> activation, const QRect& screen,
                    const QRect& available);

// The top left corner of a panel of `size` hung from `place`: beside the anchor, away from
// the edge, centred on it along the edge, and wholly inside `available` with a small gap.
QPoint panelPosition(const TrayPlace& place, QSize size, const QRect& available);

}  // namespace Ui
