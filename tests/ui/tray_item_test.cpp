// The tray item: its tooltip tells the state, and its symbol shows on light and dark bars.
#include "ui/tray_item.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "settings/sweep_state.h"
#include "ui/display.h"
#include "ui/style.h"

namespace {

TimePoint at(const char* iso) { return *Iso8601::parse(iso); }

}  // namespace

TEST(TrayItem, TheTooltipTellsTheNextSweepAndTheFilesThatNeedAName) {
    const TimePoint tuesday = at("2026-12-15T09:00:00Z");
    const QString next = Ui::shortWeekdayTime(tuesday);
    ASSERT_TRUE(next.startsWith("Tue ")) << next.toStdString();
    struct Case {
        bool running, welcomed;
        std::optional<TimePoint> next;
        std::size_t needs;
        QString expected;
    } cases[] = {
        {false, true, tuesday, 3, "Quillory\nNext sweep " + next + " · 3 need a name"},
        {false, true, tuesday, 1, "Quillory\nNext sweep " + next + " · 1 needs a name"},
        {false, true, tuesday, 0, "Quillory\nNext sweep " + next},
        {false, true, std::nullopt, 2, "Quillory\nNo sweep scheduled · 2 need a name"},
        {true, true, tuesday, 2, "Quillory\nSweeping now… · 2 need a name"},
        {false, false, tuesday, 0, "Quillory\nWaiting for you to get started"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ui::trayToolTip(c.running, c.welcomed, c.next, c.needs), c.expected) << c.expected.toStdString();
}

TEST(TrayItem, TheSymbolIsItsColourOutlinedAndStandsOutOnLightAndDarkBars) {
    const QColor lightBar(0xef, 0xef, 0xef), darkBar(0x2e, 0x34, 0x36);
    for (const QColor colour : {QColor(Qt::white), QColor(30, 30, 30)}) {
        const QIcon icon = Ui::traySymbol(colour);
        for (int size : {16, 22, 32, 64}) {
            const QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
            int covered = 0, body = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (c.alpha() == 0) continue;
                    ++covered;
                    if (c.alpha() == 255 && c.rgb() == colour.rgb()) ++body;
                }
            EXPECT_GT(covered, size * size / 4) << "a symbol is drawn at " << size;
            EXPECT_LT(covered, size * size * 3 / 4) << "with the gear set off at " << size;
            EXPECT_GT(body, size * size / 10) << "its body in the colour asked for at " << size;
            // On either bar, a good part of what is drawn stands out at 3:1 at least.
            for (const QColor bar : {lightBar, darkBar}) {
                QImage shown(image.size(), QImage::Format_ARGB32);
                shown.fill(bar);
                QPainter(&shown).drawImage(0, 0, image);
                int standsOut = 0;
                for (int y = 0; y < shown.height(); ++y)
                    for (int x = 0; x < shown.width(); ++x)
                        if (Ui::contrast(shown.pixelColor(x, y), bar) >= 3) ++standsOut;
                EXPECT_GT(standsOut, size * size / 10)
                    << size << " on " << bar.name().toStdString() << " in " << colour.name().toStdString();
            }
        }
    }
}
