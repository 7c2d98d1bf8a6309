#include "ui/screenshots.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <functional>

#include "model/model.h"
#include "ui/check_box.h"
#include "ui/content_view.h"
#include "ui/controls.h"
#include "ui/fly_in.h"
#include "ui/history_view.h"
#include "ui/symbols.h"
#include "ui/tray_item.h"

namespace Ui {
namespace {

// The tray symbol at the sizes trays use, on a light bar and on a dark one, in the text colour
// of a light theme and of a dark one (the panel's theme need not be the bar's).
QImage traySymbolsPicture() {
    QImage img(3 * 48 + 16, 4 * 40, QImage::Format_ARGB32);
    QPainter p(&img);
    const QColor lightBar(0xef, 0xef, 0xef), darkBar(0x2b, 0x2b, 0x2b);
    const QColor lightText(0x2e, 0x34, 0x36), darkText(0xee, 0xee, 0xec);
    const std::pair<QColor, QColor> themes[] = {
        {lightBar, lightText}, {darkBar, darkText}, {darkBar, lightText}, {lightBar, darkText}};
    for (int row = 0; row < 4; ++row) {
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

// Makes `w` the active window, so that it takes the keyboard.
void activate(QWidget* w) {
    w->activateWindow();
    for (int i = 0; i < 50 && QApplication::activeWindow() != w; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    if (QApplication::activeWindow() != w) QApplication::setActiveWindow(w);  // no window manager
    settle();
}

// Presses and releases `key` where the keyboard focus is, as the user would.
void key(QWidget* window, int key) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
    settle();
}

// Presses Tab until `w` has the focus (at least once, at most one round).
void tabTo(QWidget* window, QWidget* w) {
    for (int i = 0; w && i < 200 && (i == 0 || !w->hasFocus()); ++i) key(window, Qt::Key_Tab);
}

// The walk through the panel with the keyboard alone, a picture at each step: the focus mark
// shows where the keyboard is.
bool keyboardWalk(ContentView& view, const std::function<bool(const QImage&, const QString&)>& save) {
    bool ok = true;
    const auto shot = [&](const QString& name) { ok = save(view.grab().toImage(), name) && ok; };
    view.setTab(Tab::overview);
    activate(&view);
    tabTo(&view, view.findChild<QWidget*>(QStringLiteral("sweepButton")));
    shot(QStringLiteral("10-keys-sweep-button"));
    auto* bar = view.findChild<Segmented*>(QStringLiteral("tabBar"));
    tabTo(&view, bar->button(bar->currentIndex()));
    shot(QStringLiteral("11-keys-tab-bar"));
    tabTo(&view, view.findChild<QWidget*>(QStringLiteral("needsTile")));
    shot(QStringLiteral("12-keys-tile"));
    tabTo(&view, bar->button(bar->currentIndex()));
    for (int i = 0; i < 3; ++i) key(&view, Qt::Key_Right);  // Names, Review, History
    shot(QStringLiteral("13-keys-history-tab"));
    HistoryView* history = view.historyView();
    if (!history->rows().empty()) {
        QWidget* group = history->rows().front();
        history->setExpanded(QString::fromStdString(view.model().sweeps().front().date), false);
        tabTo(&view, group->findChild<QWidget*>(QStringLiteral("historyHeader")));
        key(&view, Qt::Key_Right);  // open the group
        shot(QStringLiteral("14-keys-history-expanded"));
        tabTo(&view, group->findChild<QWidget*>(QStringLiteral("undoButton")));
        shot(QStringLiteral("15-keys-undo"));
    }
    tabTo(&view, bar->button(bar->currentIndex()));
    key(&view, Qt::Key_Right);  // Settings
    for (const char* name :
         {"addDate", "dateStyle", "describeAutoNamed", "removeFolder", "day", "time", "stepUp", "useAI", "showLog"}) {
        tabTo(&view, view.findChild<QWidget*>(QString::fromLatin1(name)));
        shot(QStringLiteral("16-keys-settings-") + QString::fromLatin1(name));
    }
    tabTo(&view, view.findChild<QWidget*>(QStringLiteral("quit")));
    shot(QStringLiteral("17-keys-quit"));
    return ok;
}

// Each tab of a panel on a small screen (800 × 500, a panel bar of 32) with a 12 pt font,
// scrolled to its end, where its last control has the keyboard focus.
bool smallScreen(const std::function<bool(const QImage&, const QString&)>& save) {
    const QFont normal = QApplication::font();
    QFont large = normal;
    large.setPointSizeF(12);
    QApplication::setFont(large);
    bool ok = true;
    {
        ContentView view;
        view.fitWithin(QSize(800 - 12, 500 - 32 - 12));
        view.show();
        awaitRefresh(view.model());
        activate(&view);
        for (const Sweep& s : view.model().sweeps())
            view.historyView()->setExpanded(QString::fromStdString(s.date), true);
        for (Tab t : allTabs) {
            view.setTab(t);
            settle();
            const QList<QWidget*> chain = view.focusChain();
            // The last control of the tab itself: before "Open log" and "Quit".
            if (chain.size() > 4) tabTo(&view, chain[chain.size() - 3]);
            ok = save(view.grab().toImage(),
                      QStringLiteral("2%1-small-12pt-%2-end").arg(static_cast<int>(t)).arg(title(t).toLower())) &&
                 ok;
        }
    }
    QApplication::setFont(normal);
    return ok;
}

// The dark palette many Qt applications set for themselves (Fusion's usual dark colours).
QPalette qtDarkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(53, 53, 53));
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, QColor(42, 42, 42));
    p.setColor(QPalette::AlternateBase, QColor(66, 66, 66));
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::Button, QColor(53, 53, 53));
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::Link, QColor(42, 130, 218));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::ToolTipBase, QColor(53, 53, 53));
    p.setColor(QPalette::ToolTipText, Qt::white);
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(127, 127, 127));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(127, 127, 127));
    return p;
}

// Where some controls are drawn in the overview and settings pictures, for measuring their
// contrast: one line "picture name x y width height" each.
void writePlaces(const QString& dir, QWidget& view, const QString& picture, const QStringList& names) {
    QFile file(QDir(dir).filePath(QStringLiteral("places.txt")));
    if (!file.open(QIODevice::Append | QIODevice::Text)) return;
    QTextStream out(&file);
    for (const QString& name : names)
        for (QWidget* w : view.findChildren<QWidget*>(name)) {
            if (!w->isVisibleTo(&view)) continue;
            QRect r(w->mapTo(&view, QPoint(0, 0)), w->size());
            if (auto* box = qobject_cast<CheckBox*>(w))
                r = QRect(w->mapTo(&view, box->indicatorRect().topLeft()), box->indicatorRect().size());
            r = r.intersected(view.rect());
            if (r.isEmpty()) continue;
            out << picture << ' ' << name << ' ' << r.x() << ' ' << r.y() << ' ' << r.width() << ' ' << r.height()
                << '\n';
            break;
        }
}

}  // namespace

QString screenshotDir() { return qEnvironmentVariable("QUILLORY_SCREENSHOT_DIR"); }

int writeScreenshots(const QString& dir) {
    QDir().mkpath(dir);
    QFile::remove(QDir(dir).filePath(QStringLiteral("places.txt")));
    // QUILLORY_SCREENSHOT_PALETTE=dark: the pictures in a Qt dark palette.
    if (qEnvironmentVariable("QUILLORY_SCREENSHOT_PALETTE") == QLatin1String("dark"))
        QApplication::setPalette(qtDarkPalette());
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
    writePlaces(dir, view, QStringLiteral("02-overview"),
                {QStringLiteral("openLog"), QStringLiteral("quit"), QStringLiteral("seeAllSweeps"),
                 QStringLiteral("headerStatus"), QStringLiteral("namingMode"), QStringLiteral("recentSummary")});
    shot(Tab::needs, QStringLiteral("03-names"));
    shot(Tab::review, QStringLiteral("04-review"));
    if (!m.sweeps().empty()) view.historyView()->setExpanded(QString::fromStdString(m.sweeps().front().date), true);
    shot(Tab::history, QStringLiteral("05-history"));
    writePlaces(dir, view, QStringLiteral("05-history"), {QStringLiteral("undoButton")});
    shot(Tab::settings, QStringLiteral("06-settings"));
    if (auto* area = qobject_cast<QScrollArea*>(view.page(Tab::settings))) {
        // The whole settings page, as tall as its content.
        QWidget* page = area->widget();
        QLayout* stack = page->layout();
        const int height =
            stack->hasHeightForWidth() ? stack->totalHeightForWidth(page->width()) : stack->sizeHint().height();
        ok = save(page->grab(QRect(0, 0, page->width(), height)).toImage(), QStringLiteral("07-settings-whole")) && ok;
        writePlaces(dir, *page, QStringLiteral("07-settings-whole"),
                    {QStringLiteral("loginItem"), QStringLiteral("keyStatus"), QStringLiteral("photoModelSource")});
    }

    ok = save(flyInPicture(0.5), QStringLiteral("08-fly-in-flight")) && ok;
    ok = save(flyInPicture(1.6), QStringLiteral("09-fly-in-arrival")) && ok;
    ok = keyboardWalk(view, save) && ok;
    view.hide();
    ok = smallScreen(save) && ok;
    ok = save(traySymbolsPicture(), QStringLiteral("30-tray-symbols")) && ok;
    return ok ? 0 : 1;
}

}  // namespace Ui
