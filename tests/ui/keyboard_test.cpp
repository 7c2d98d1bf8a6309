// The panel from the keyboard alone, with a visible focus mark at every step, and on small
// screens with a large font.
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimeEdit>
#include <QTimer>
#include <filesystem>

#include "platform/secret_store.h"
#include "ui/components.h"
#include "ui/controls.h"
#include "ui/history_view.h"
#include "ui/panel_window.h"
#include "ui/style.h"
#include "ui_support.h"

using namespace UiTest;

namespace {

void activate(QWidget* w) {
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

// Presses `key` where the keyboard focus is, as the user would.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    if (!target) target = QApplication::activeWindow();
    ASSERT_NE(target, nullptr) << "no window is active";
    QTest::keyClick(target, key, modifiers);
    QApplication::processEvents();
}

// Pixels in the focus colour along the edge of `w` as drawn now.
int markPixels(QWidget* w) {
    const QImage img = w->grab().toImage();
    const QColor focus = Ui::focusColor(w->palette());
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            if (x > 2 && y > 2 && x < img.width() - 3 && y < img.height() - 3) continue;
            const QColor c = img.pixelColor(x, y);
            if (qAbs(c.red() - focus.red()) + qAbs(c.green() - focus.green()) + qAbs(c.blue() - focus.blue()) < 60) ++n;
        }
    return n;
}

// Presses Tab until `w` has the focus (at most one round of the panel), and checks that it
// shows the focus mark there and not without the focus.
void tabTo(QWidget* w) {
    ASSERT_NE(w, nullptr);
    // At least once, so that the focus is one the keyboard gave.
    for (int i = 0; i < 120 && (i == 0 || !w->hasFocus()); ++i) press(Qt::Key_Tab);
    ASSERT_TRUE(w->hasFocus()) << "Tab does not reach " << w->objectName().toStdString() << " ("
                               << w->metaObject()->className() << ")";
    EXPECT_TRUE(Ui::showsFocusMark(w));
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w))
        return;  // the style draws theirs
    const int with = markPixels(w);
    w->clearFocus();
    const int without = markPixels(w);
    w->setFocus(Qt::TabFocusReason);
    EXPECT_GT(with, without + 8) << "no focus mark on " << w->objectName().toStdString();
}

// Answers the next modal message box by pressing Return, as the user would.
void returnToNextMessageBox() {
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return returnToNextMessageBox();
        QTest::keyClick(box, Qt::Key_Return);
    });
}

// Where `w` is in `root`, to compare places.
QPoint at(QWidget* w, QWidget* root) { return w->mapTo(root, QPoint(0, 0)); }

}  // namespace

TEST(Keyboard, TabGoesThroughEachTabInTheOrderShownAndRoundAgain) {
    Desk desk;
    desk.log({desk.renamed("IMG_7.png", "2024-03-04 Harbour.png", "2024-03-04")});
    auto view = openPanel();
    view->historyView()->setExpanded("2024-03-04", true);
    activate(view.get());
    for (Ui::Tab tab : Ui::allTabs) {
        view->setTab(tab);
        QApplication::processEvents();
        const QList<QWidget*> chain = view->focusChain();
        ASSERT_GE(chain.size(), 4);
        EXPECT_EQ(chain.first()->objectName(), "sweepButton");
        EXPECT_EQ(chain[1], find<Ui::Segmented>(view.get(), "tabBar")->button(static_cast<int>(tab)));
        EXPECT_EQ(chain[chain.size() - 2]->objectName(), "openLog");
        EXPECT_EQ(chain.last()->objectName(), "quit");
        // Inside the tab: top to bottom, and left to right along a row.
        for (qsizetype i = 3; i < chain.size() - 2; ++i) {
            const QPoint a = at(chain[i - 1], view.get()), b = at(chain[i], view.get());
            EXPECT_TRUE(b.y() > a.y() + 2 || (b.x() > a.x() && b.y() >= a.y() - 8))
                << Ui::title(tab).toStdString() << ": " << chain[i]->objectName().toStdString() << " comes after "
                << chain[i - 1]->objectName().toStdString();
        }
        // Tab visits them in that order and comes round again; Shift+Tab goes back.
        chain.first()->setFocus(Qt::TabFocusReason);
        for (qsizetype i = 1; i <= chain.size(); ++i) {
            press(Qt::Key_Tab);
            EXPECT_TRUE(chain[i % chain.size()]->hasFocus() ||
                        chain[i % chain.size()]->isAncestorOf(QApplication::focusWidget()))
                << Ui::title(tab).toStdString() << " step " << i;
            if (qobject_cast<QAbstractSpinBox*>(chain[i % chain.size()])) press(Qt::Key_Tab);  // hours, then minutes
        }
        press(Qt::Key_Backtab);
        EXPECT_TRUE(chain.last()->hasFocus());
    }
    // Arrows move along the tab strip and select as they go; a click gives no focus.
    view->setTab(Ui::Tab::overview);
    auto* bar = find<Ui::Segmented>(view.get(), "tabBar");
    tabTo(bar->button(0));
    press(Qt::Key_Left);
    EXPECT_EQ(view->tab(), Ui::Tab::settings);
    EXPECT_TRUE(bar->button(4)->hasFocus());
    press(Qt::Key_Right);
    EXPECT_EQ(view->tab(), Ui::Tab::overview);
    press(Qt::Key_End);
    EXPECT_EQ(view->tab(), Ui::Tab::settings);
    click(bar->button(2));
    EXPECT_EQ(view->tab(), Ui::Tab::review);
}

TEST(Keyboard, SweepTabsHistoryUndoAndEverySettingWithoutAMouse) {
    Desk desk;
    desk.settings([](Settings& s) { s.welcomed = true; });
    desk.log({desk.renamed("IMG_1.png", "2024-03-04 Harbour.png", "2024-03-04")});
    const std::string original = desk.home() + "/Downloads/IMG_1.png";
    auto view = openPanel();
    activate(view.get());

    // Sweep.
    QSignalSpy swept(&view->model(), &Model::sweepFinished);
    tabTo(find<QWidget>(view.get(), "sweepButton"));
    press(Qt::Key_Space);
    ASSERT_TRUE(!swept.isEmpty() || swept.wait(60000));

    // Each tab in turn, with the arrows.
    auto* bar = find<Ui::Segmented>(view.get(), "tabBar");
    tabTo(bar->button(0));
    for (Ui::Tab tab : {Ui::Tab::needs, Ui::Tab::review, Ui::Tab::history}) {
        press(Qt::Key_Right);
        EXPECT_EQ(view->tab(), tab);
        EXPECT_TRUE(Ui::showsFocusMark(bar->button(static_cast<int>(tab))));
    }

    // Open the day's group and undo it.
    QWidget* group = view->historyView()->rows().at(0);
    QWidget* header = group->findChild<QWidget*>("historyHeader");
    tabTo(header);
    press(Qt::Key_Right);
    ASSERT_NE(group->findChild<QWidget*>("historyRow"), nullptr);
    EXPECT_TRUE(group->findChild<QWidget*>("historyRow")->isVisibleTo(view.get()));
    tabTo(group->findChild<QWidget*>("historyRow"));
    QSignalSpy undone(&view->model(), &Model::undone);
    tabTo(group->findChild<QPushButton*>("undoButton"));
    returnToNextMessageBox();
    press(Qt::Key_Space);
    ASSERT_TRUE(!undone.isEmpty() || undone.wait(10000));  // it may be done already
    EXPECT_TRUE(std::filesystem::exists(original));
    awaitRefresh(view->model());
    activate(view.get());  // the window manager's part, once the alert has gone
    group = view->historyView()->rows().at(0);
    header = group->findChild<QWidget*>("historyHeader");
    tabTo(header);
    press(Qt::Key_Left);
    EXPECT_FALSE(group->findChild<QWidget*>("historyRow")->isVisibleTo(view.get()));
    press(Qt::Key_Space);
    EXPECT_TRUE(group->findChild<QWidget*>("historyRow")->isVisibleTo(view.get()));

    // Every setting.
    tabTo(bar->button(3));
    press(Qt::Key_Right);
    ASSERT_EQ(view->tab(), Ui::Tab::settings);
    const Settings before = Settings::load();
    auto next = [&](const char* name) { tabTo(find<QWidget>(view.get(), name)); };
    next("dateStyle");
    press(Qt::Key_Down);
    auto* position = find<Ui::Segmented>(view.get(), "datePosition");
    tabTo(position->button(position->currentIndex()));
    press(Qt::Key_Right);
    next("separator");
    press(Qt::Key_Down);
    next("dateSource");
    press(Qt::Key_Down);
    next("describeAutoNamed");
    press(Qt::Key_Space);
    next("tidyNamedFiles");
    press(Qt::Key_Space);
    next("removeFolder");  // the first folder, Desktop
    press(Qt::Key_Return);
    QApplication::processEvents();
    next("addFolder");  // reached; its chooser is a window of the desktop's own
    const auto days = view->findChildren<Ui::DayButton*>("day");
    tabTo(days[0]);
    press(Qt::Key_Space);  // Monday on
    press(Qt::Key_Right);  // the arrows go along the days too
    EXPECT_TRUE(days[1]->hasFocus());
    press(Qt::Key_Return);  // Tuesday off
    next("time");
    press(Qt::Key_Up);  // one hour later
    next("stepUp");
    press(Qt::Key_Space);
    next("loginItem");
    press(Qt::Key_Space);
    next("useAI");
    press(Qt::Key_Space);
    next("apiKey");
    QTest::keyClicks(QApplication::focusWidget(), "sk-keyboard");
    next("saveKey");
    press(Qt::Key_Space);
    next("showLog");
    next("addDate");
    press(Qt::Key_Space);  // last, since it hides the date pickers

    const Settings after = Settings::load();
    EXPECT_NE(after.dateStyle, before.dateStyle);
    EXPECT_NE(after.datePosition, before.datePosition);
    EXPECT_NE(after.separator, before.separator);
    EXPECT_NE(after.dateSource, before.dateSource);
    EXPECT_NE(after.describeAutoNamed, before.describeAutoNamed);
    EXPECT_NE(after.tidyNamedFiles, before.tidyNamedFiles);
    EXPECT_EQ(after.folders.size(), before.folders.size() - 1);
    EXPECT_TRUE(after.schedule.days.contains(2));
    EXPECT_FALSE(after.schedule.days.contains(3));
    EXPECT_EQ(after.schedule.hour, (before.schedule.hour + 1) % 24);
    EXPECT_EQ(after.minAgeHours, before.minAgeHours + 6);
    EXPECT_TRUE(view->model().launchAtLogin());
    EXPECT_NE(after.useAI, before.useAI);
    // The store takes the key in the background.
    EXPECT_TRUE(QTest::qWaitFor([] { return Keychain::stored() == "sk-keyboard"; }, 60 * 1000));
    EXPECT_TRUE(Keychain::save(""));  // the key store outlives the test
    EXPECT_NE(after.addDate, before.addDate);
}

TEST(Screen, With12PointTextOn800x500EveryControlCanBeScrolledIntoView) {
    const QFont normal = QApplication::font();
    QFont large = normal;
    large.setPointSizeF(12);
    QApplication::setFont(large);
    struct Restore {
        QFont f;
        ~Restore() { QApplication::setFont(f); }
    } restore{normal};

    Desk desk;
    std::vector<LogRow> rows;
    for (int i = 1; i <= 12; ++i)
        rows.push_back(desk.renamed("IMG_" + std::to_string(i) + ".png",
                                    "2024-03-0" + std::to_string(1 + i % 9) + " P.png",
                                    "2024-03-0" + std::to_string(1 + i % 9)));
    desk.log(rows);
    desk.settings([](Settings& s) { s.useAI = true; });
    auto view = openPanel();
    // The frame makes room for the larger text ...
    EXPECT_GE(view->width(), 420);
    EXPECT_GT(view->height(), 580);
    // ... and a screen of 800 × 500 with a panel bar leaves less than that.
    const QSize room(800 - 12, 500 - 32 - 12);
    view->fitWithin(room);
    EXPECT_LE(view->height(), room.height());
    EXPECT_LE(view->layout()->totalMinimumSize().height(), view->height());
    activate(view.get());
    for (const Sweep& s : view->model().sweeps())
        view->historyView()->setExpanded(QString::fromStdString(s.date), true);
    for (Ui::Tab tab : Ui::allTabs) {
        view->setTab(tab);
        QApplication::processEvents();
        const QList<QWidget*> chain = view->focusChain();
        for (QWidget* w : chain) {
            tabTo(w);
            QApplication::processEvents();
            const QRect shown(w->mapTo(view.get(), QPoint(0, 0)), w->size());
            EXPECT_TRUE(view->rect().contains(shown))
                << Ui::title(tab).toStdString() << ": " << w->objectName().toStdString() << " is outside the panel";
            for (QWidget* p = w->parentWidget(); p != view.get(); p = p->parentWidget())
                if (auto* area = qobject_cast<QScrollArea*>(p)) {
                    EXPECT_LE(area->widget()->width(), area->viewport()->width())
                        << Ui::title(tab).toStdString() << ": the page is wider than the panel";
                    const QRect inView(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
                    EXPECT_TRUE(area->viewport()->rect().contains(inView))
                        << Ui::title(tab).toStdString() << ": " << w->objectName().toStdString()
                        << " not scrolled into view";
                }
        }
    }
}

TEST(Screen, SettingsEndsAtItsLastCard) {
    Desk desk;
    auto view = openPanel();
    view->setTab(Ui::Tab::settings);
    QApplication::processEvents();
    auto* area = qobject_cast<QScrollArea*>(view->page(Ui::Tab::settings));
    ASSERT_NE(area, nullptr);
    QWidget* content = area->widget();
    Ui::Card* last = nullptr;
    for (auto* card : content->findChildren<Ui::Card*>(QString(), Qt::FindDirectChildrenOnly))
        if (!last || card->y() > last->y()) last = card;
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->titleLabel()->text(), "Log");
    ASSERT_GT(content->height(), area->viewport()->height());  // it does scroll
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    // Scrolled to the end, the last card and the padding under it end the page.
    EXPECT_LE(content->height() - (last->geometry().bottom() + 1), 14 + 1);
}

TEST(Screen, ThePanelWindowStaysWithinTheScreen) {
    const QFont normal = QApplication::font();
    QFont large = normal;
    large.setPointSizeF(14);
    QApplication::setFont(large);
    struct Restore {
        QFont f;
        ~Restore() { QApplication::setFont(f); }
    } restore{normal};
    Desk desk;
    Ui::PanelWindow panel;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    panel.showAttached(Ui::TrayPlace{QRect(area.right() - 40, area.top(), 24, 24), Ui::Edge::top});
    awaitRefresh(panel.content()->model());
    EXPECT_TRUE(area.contains(panel.frameGeometry())) << panel.frameGeometry().height() << " > " << area.height();
    panel.hide();
    panel.showWindowed();
    EXPECT_LE(panel.height(), area.height());
    EXPECT_LE(panel.width(), area.width());
    panel.hide();
}
