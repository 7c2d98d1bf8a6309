#include "ui/screenshots.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>

#include "model/model.h"
#include "ui/content_view.h"
#include "ui/fly_in.h"
#include "ui/history_view.h"
#include "ui/symbols.h"
#include "ui/tray_item.h"

namespace Ui {
namespace {

// The tray symbol at the sizes trays use, on a light bar and on a dark one, each in the text
// colour of that theme.
QImage traySymbolsPicture() {
    QImage img(3 * 48 + 16, 2 * 40, QImage::Format_ARGB32);
    QPainter p(&img);
    const std::pair<QColor, QColor> themes[] = {{QColor(0xef, 0xef, 0xef), QColor(0x2e, 0x34, 0x36)},
                                                {QColor(0x2b, 0x2b, 0x2b), QColor(0xee, 0xee, 0xec)}};
    for (int row = 0; row < 2; ++row) {
        const auto& [bar, text] = themes[row];
        p.fillRect(0, row * 40, img.width(), 40, bar);
        const QIcon icon = traySymbol(text);
        int x = 12;
        for (int size : {16, 22, 32}) {
            p.drawPixmap(x, row * 40 + (40 - size) / 2, icon.pixmap(size, size));
            x += 48;
        }
    }
    p.end();
    return img;
}

// Runs the event loop until `model` has delivered a full refresh (or 30 seconds pass), then
// lets the views settle.
void awaitRefresh(Model& model) {
    QEventLoop loop;
    QObject::connect(&model, &Model::refreshed, &loop, [&loop](bool full) {
        if (full) loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    QApplication::processEvents();
}

void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// A plain desktop with a top bar holding the tray item, and the fly-in over it at `t`.
QImage flyInPicture(double t) {
    const QSize screen(960, 600);
    const QPointF target(screen.width() - 90, 12);
    QImage img(screen, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    QLinearGradient sky(0, 0, screen.width(), screen.height());
    sky.setColorAt(0, QColor(0x5b, 0x6e, 0x9c));
    sky.setColorAt(1, QColor(0x2b, 0x33, 0x4f));
    p.fillRect(img.rect(), sky);
    p.fillRect(QRect(0, 0, screen.width(), 26), QColor(20, 20, 24, 230));
    p.drawPixmap(QRectF(target.x() - 9, target.y() - 9 + 1, 18, 18), appIconPixmap(18, 1.0), QRectF(0, 0, 18, 18));
    FlyIn overlay(QRect(QPoint(0, 0), screen), QPointF(300, 420), target);
    overlay.paintAt(p, t);
    p.end();
    return img;
}

}  // namespace

QString screenshotDir() { return qEnvironmentVariable("QUILLORY_SCREENSHOT_DIR"); }

int writeScreenshots(const QString& dir) {
    QDir().mkpath(dir);
    const auto save = [&dir](const QImage& img, const QString& name) {
        return img.save(QDir(dir).filePath(name + ".png"));
    };
    bool ok = true;

    ContentView view;
    view.setWindowTitle(QStringLiteral("Quillory"));
    view.show();
    awaitRefresh(view.model());
    const auto shot = [&](Tab t, const QString& name) {
        view.setTab(t);
        settle();
        ok = save(view.grab().toImage(), name) && ok;
    };

    Model& m = view.model();
    if (!m.settings().welcomed) {
        shot(Tab::overview, QStringLiteral("01-overview-welcome"));
        Settings s = m.settings();
        s.welcomed = true;
        m.setSettings(s);
    }
    shot(Tab::overview, QStringLiteral("02-overview"));
    shot(Tab::needs, QStringLiteral("03-names"));
    shot(Tab::review, QStringLiteral("04-review"));
    if (!m.sweeps().empty()) view.historyView()->setExpanded(QString::fromStdString(m.sweeps().front().date), true);
    shot(Tab::history, QStringLiteral("05-history"));
    shot(Tab::settings, QStringLiteral("06-settings"));
    if (auto* area = qobject_cast<QScrollArea*>(view.page(Tab::settings))) {
        // The whole settings page, as tall as its content.
        QWidget* page = area->widget();
        QLayout* stack = page->layout();
        const int height =
            stack->hasHeightForWidth() ? stack->totalHeightForWidth(page->width()) : stack->sizeHint().height();
        ok = save(page->grab(QRect(0, 0, page->width(), height)).toImage(), QStringLiteral("07-settings-whole")) && ok;
    }

    ok = save(flyInPicture(0.5), QStringLiteral("08-fly-in-flight")) && ok;
    ok = save(flyInPicture(1.6), QStringLiteral("09-fly-in-arrival")) && ok;
    ok = save(traySymbolsPicture(), QStringLiteral("10-tray-symbols")) && ok;
    return ok ? 0 : 1;
}

}  // namespace Ui
