// Where the panel opens: the tray item's place worked out from what the host tells, and the
// panel hung from it inside the available area.
#include "ui/panel_place.h"

#include <gtest/gtest.h>

using Ui::Edge;
using Ui::TrayPlace;

namespace {

const QRect screen(0, 0, 1920, 1080);
// A bare point is expressed as a 1 by 1 rectangle, the form in which the expected places give a
// click or a guessed position.
QRect dot(int x, int y) { return QRect(x, y, 1, 1); }

// An empty item or activation means that the host gave no such information. what is printed when
// the case fails.
struct PlaceCase {
    const char* what;
    std::optional<QRect> item;
    std::optional<QPoint> activation;
    QRect available;
    TrayPlace expected;
};

}  // namespace

TEST(PanelPlace, TheTrayItemIsFoundFromWhatTheHostTells) {
    // What the available area lacks of the screen is the desktop panel's band: 40 pixels at the
    // bottom (1080 - 1040), 32 at the top, 48 at the left.
    const QRect bottomPanel(0, 0, 1920, 1040), topPanel(0, 32, 1920, 1048), leftPanel(48, 0, 1872, 1080);
    // The cases go from the best information to none: the item's geometry, then a click in a
    // panel's band or near a screen edge, then a guess. The guess lies in the band near its far
    // end, 91 pixels short of it: 1920 - 91 = 1829 across, 1080 - 91 = 989 down. A click at (1880,
    // 1070) is 10 pixels from the bottom and 40 from the right, so the bottom edge wins.
    const PlaceCase cases[] = {
        {"an item's geometry wins over everything",
         QRect(1800, 1050, 24, 24),
         QPoint(10, 10),
         topPanel,
         {QRect(1800, 1050, 24, 24), Edge::bottom}},
        {"an item at the top", QRect(1700, 4, 24, 24), std::nullopt, screen, {QRect(1700, 4, 24, 24), Edge::top}},
        {"an item on a left panel",
         QRect(10, 900, 24, 24),
         std::nullopt,
         leftPanel,
         {QRect(10, 900, 24, 24), Edge::left}},
        {"a click on a bottom panel", std::nullopt, QPoint(1500, 1060), bottomPanel, {dot(1500, 1060), Edge::bottom}},
        {"a click on a top panel", std::nullopt, QPoint(1600, 10), topPanel, {dot(1600, 10), Edge::top}},
        {"a keyboard activation with the pointer mid-screen: the bottom panel's far end",
         std::nullopt,
         QPoint(900, 500),
         bottomPanel,
         {dot(1829, 1059), Edge::bottom}},
        {"no activation point, a panel at the top", std::nullopt, std::nullopt, topPanel, {dot(1829, 16), Edge::top}},
        {"no activation point, a left panel: its bottom end",
         std::nullopt,
         std::nullopt,
         leftPanel,
         {dot(24, 989), Edge::left}},
        {"a click near the bottom edge of a screen without panels",
         std::nullopt,
         QPoint(1880, 1070),
         screen,
         {dot(1880, 1070), Edge::bottom}},
        {"a click near the right edge", std::nullopt, QPoint(1915, 600), screen, {dot(1915, 600), Edge::right}},
        {"a pointer mid-screen and no panels: the top right corner",
         std::nullopt,
         QPoint(900, 500),
         screen,
         {dot(1830, 12), Edge::top}},
        {"nothing known", std::nullopt, std::nullopt, screen, {dot(1830, 12), Edge::top}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ui::trayPlace(c.item, c.activation, screen, c.available), c.expected) << c.what;
}

TEST(PanelPlace, ThePanelHangsFromTheItemAwayFromItsEdgeAndStaysOnTheScreen) {
    const QSize panel(422, 582);
    const QRect bottomPanel(0, 0, 1920, 1040);
    // The gap is 6 pixels. In the first case the item's centre is x 1011, less half of 422 gives
    // 800, and y is 4 + 24 + 6 = 34. A dot at x 1900 would start the panel at 1689 and run off the
    // screen, so it is pulled back to 1492. At the left panel, centring gives y 620, which is
    // limited to 492. On a screen 500 high the bottom limit would be -88, so the top is held at 0
    // and the lower part overflows.
    struct Case {
        const char* what;
        TrayPlace place;
        QRect available;
        QPoint expected;
    } cases[] = {
        {"below an item at the top, centred on it", {QRect(1000, 4, 24, 24), Edge::top}, screen, {800, 34}},
        {"above an item at the bottom, above the panel's band",
         {dot(1500, 1060), Edge::bottom},
         bottomPanel,
         {1289, 1040 - 6 - 582}},
        {"kept off the right edge", {dot(1900, 10), Edge::top}, screen, {1920 - 6 - 422, 17}},
        {"right of a left panel",
         {QRect(10, 900, 24, 24), Edge::left},
         QRect(48, 0, 1872, 1080),
         {48 + 6, 1080 - 6 - 582}},
        {"left of a right panel", {dot(1900, 300), Edge::right}, QRect(0, 0, 1872, 1080), {1872 - 6 - 422, 9}},
        {"a screen lower than the panel: its top stays on it",
         {dot(700, 5), Edge::top},
         QRect(0, 0, 800, 500),
         {800 - 6 - 422, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(Ui::panelPosition(c.place, panel, c.available), c.expected) << c.what;
}
