/*
 * Works out where a panel opens next to a tray icon, as plain geometry without any state.
 * trayPlace() finds an anchor rectangle and the screen edge it belongs to, going from the most
 * exact source to a mere guess; panelPosition() turns that place and the panel's size into a
 * top-left corner inside the available area. QRect's right() and bottom() are the last pixels
 * inside, which is why 1 is added where the first pixel beyond is meant.
 */
#include "ui/panel_place.h"

#include <algorithm>
#include <array>
#include <utility>

namespace Ui {
namespace {

// Used both between the anchor and the panel and between the panel and the border of the available
// area.
constexpr int gap = 6;
constexpr int nearEdge = 48;  // how close to an edge an activation point counts as on it

QRect point(QPoint p) { return QRect(p, QSize(1, 1)); }

// The edge of `screen` nearest to `p`.
Edge nearestEdge(QPoint p, const QRect& screen) {
    const std::array<std::pair<int, Edge>, 4> d{{{p.y() - screen.top(), Edge::top},
                                                 {screen.bottom() - p.y(), Edge::bottom},
                                                 {p.x() - screen.left(), Edge::left},
                                                 {screen.right() - p.x(), Edge::right}}};
    // On a tie the first entry wins, so the exact top-left corner counts as top. On a 1920 by 1080
    // screen at the origin, (1900, 10) is 10 from the top and 19 from the right, which gives top.
    return std::min_element(d.begin(), d.end())->second;
}

// How deep the band reserved along `edge` is.
int band(Edge edge, const QRect& screen, const QRect& available) {
    // With a screen from y = 0 and an available area from y = 30, the top band is 30 deep. Zero
    // means nothing is reserved there, and the callers skip negative values likewise.
    switch (edge) {
        case Edge::top: return available.top() - screen.top();
        case Edge::bottom: return screen.bottom() - available.bottom();
        case Edge::left: return available.left() - screen.left();
        case Edge::right: return screen.right() - available.right();
    }
    return 0;
}

}  // namespace

TrayPlace trayPlace(std::optional<QRect> item, std::optional<QPoint> activation, const QRect& screen,
                    const QRect& available) {
    // An empty rectangle is treated like a missing one and falls through to the activation point.
    if (item && item->isValid()) return {*item, nearestEdge(item->center(), screen)};
    const bool onScreen = activation && screen.contains(*activation);
    // A point on the screen but outside the available area lies in a reserved band. Where two
    // bands meet in a corner, the order of the loop prefers top and bottom.
    if (onScreen && !available.contains(*activation)) {
        for (Edge e : {Edge::top, Edge::bottom, Edge::left, Edge::right}) {
            const int depth = band(e, screen, available);
            if (depth <= 0) continue;
            const bool inside = (e == Edge::top && activation->y() < available.top()) ||
                                (e == Edge::bottom && activation->y() > available.bottom()) ||
                                (e == Edge::left && activation->x() < available.left()) ||
                                (e == Edge::right && activation->x() > available.right());
            if (inside) return {point(*activation), e};
        }
    }
    Edge widest = Edge::top;
    int depth = 0;
    // The strict comparison keeps the earlier edge when two bands are equally deep.
    for (Edge e : {Edge::top, Edge::bottom, Edge::left, Edge::right})
        if (const int d = band(e, screen, available); d > depth) {
            depth = d;
            widest = e;
        }
    // The icon's spot is unknown here, so it is guessed: halfway into the band and 90 short of its
    // right or bottom end. A 40 deep bottom band on a 1920 by 1080 screen gives (1829, 1059).
    if (depth > 0) {
        switch (widest) {
            case Edge::top: return {point({screen.right() - 90, screen.top() + depth / 2}), widest};
            case Edge::bottom: return {point({screen.right() - 90, screen.bottom() - depth / 2}), widest};
            case Edge::left: return {point({screen.left() + depth / 2, screen.bottom() - 90}), widest};
            case Edge::right: return {point({screen.right() - depth / 2, screen.bottom() - 90}), widest};
        }
    }
    // Reached only when no edge has a band. A click 29 from the bottom is still taken as the
    // anchor; one 49 from its nearest edge is not.
    if (onScreen) {
        const Edge e = nearestEdge(*activation, screen);
        const int distance = e == Edge::top      ? activation->y() - screen.top()
                             : e == Edge::bottom ? screen.bottom() - activation->y()
                             : e == Edge::left   ? activation->x() - screen.left()
                                                 : screen.right() - activation->x();
        if (distance <= nearEdge) return {point(*activation), e};
    }
    return {point({screen.right() + 1 - 90, screen.top() + 12}), Edge::top};
}

QPoint panelPosition(const TrayPlace& place, QSize size, const QRect& available) {
    const QRect& a = place.anchor;
    QPoint pos;
    // The panel goes on the inner side of the anchor and is centred on it along the edge.
    switch (place.edge) {
        case Edge::top: pos = {a.center().x() - size.width() / 2, a.bottom() + 1 + gap}; break;
        case Edge::bottom: pos = {a.center().x() - size.width() / 2, a.top() - gap - size.height()}; break;
        case Edge::left: pos = {a.right() + 1 + gap, a.center().y() - size.height() / 2}; break;
        case Edge::right: pos = {a.left() - gap - size.width(), a.center().y() - size.height() / 2}; break;
    }
    // Inside the available area with a gap; a panel larger than the area starts at its edge.
    const auto fit = [](int v, int low, int high) { return high < low ? low - gap : std::clamp(v, low, high); };
    // Take a 360 by 500 panel, a top anchor at (1829, 15) and an available area of 1920 by 1050
    // from (0, 30). The position (1649, 22) from above becomes (1554, 36), 6 away from the right
    // and top borders.
    pos.setX(fit(pos.x(), available.left() + gap, available.right() + 1 - gap - size.width()));
    pos.setY(fit(pos.y(), available.top() + gap, available.bottom() + 1 - gap - size.height()));
    return pos;
}

}  // namespace Ui
