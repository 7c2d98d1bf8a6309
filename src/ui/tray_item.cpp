#include "ui/tray_item.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

#include "ui/display.h"

namespace Ui {
namespace {

// The symbol on a 24-unit grid: a folder whose lower right corner gives way to a gear, set off
// from it by a clear ring.
QPixmap drawSymbol(int size, const QColor& color) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 24.0, size / 24.0);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    QPainterPath folder;
    folder.addRoundedRect(QRectF(2, 4, 9, 5), 1.5, 1.5);  // the tab
    folder.addRoundedRect(QRectF(2, 6.5, 20, 14), 2, 2);  // the body
    p.drawPath(folder.simplified());
    const QPointF gear(17.5, 16.5);
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.drawEllipse(gear, 6.8, 6.8);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QPainterPath teeth;
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        QPainterPath tooth;
        tooth.addRoundedRect(QRectF(-1.1, -5.6, 2.2, 2.6), 0.5, 0.5);
        QTransform t;
        t.translate(gear.x(), gear.y());
        t.rotateRadians(a);
        teeth.addPath(t.map(tooth));
    }
    QPainterPath wheel;
    wheel.addEllipse(gear, 3.6, 3.6);
    QPainterPath hole;
    hole.addEllipse(gear, 1.4, 1.4);
    p.drawPath(wheel.united(teeth).subtracted(hole));
    p.end();
    return pm;
}

// The symbol with a thin outline of the opposite lightness around it: the tray's bar may be
// light or dark whatever the panel's own theme, and one of the two always stands out on it.
QPixmap outlinedSymbol(int size, const QColor& color) {
    const QColor halo = color.lightnessF() < 0.5 ? QColor(255, 255, 255, 230) : QColor(0, 0, 0, 230);
    const int pad = qMax(1, size / 16);
    const QPixmap body = drawSymbol(size - 2 * pad, color);
    QPixmap outline = drawSymbol(size - 2 * pad, halo);
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    for (int dx = -pad; dx <= pad; ++dx)
        for (int dy = -pad; dy <= pad; ++dy)
            if (dx || dy) p.drawPixmap(pad + dx, pad + dy, outline);
    p.drawPixmap(pad, pad, body);
    p.end();
    return pm;
}

}  // namespace

QIcon traySymbol(const QColor& color) {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64}) icon.addPixmap(outlinedSymbol(size, color));
    return icon;
}

QString trayToolTip(bool running, bool welcomed, std::optional<TimePoint> next, std::size_t needs) {
    QString line;
    if (running)
        line = QStringLiteral("Sweeping now…");
    else if (!welcomed)
        line = QStringLiteral("Waiting for you to get started");
    else if (next)
        line = QStringLiteral("Next sweep ") + shortWeekdayTime(*next);
    else
        line = QStringLiteral("No sweep scheduled");
    if (needs == 1)
        line += QStringLiteral(" · 1 needs a name");
    else if (needs > 1)
        line += QStringLiteral(" · %1 need a name").arg(needs);
    return QStringLiteral("Quillory\n") + line;
}

}  // namespace Ui
