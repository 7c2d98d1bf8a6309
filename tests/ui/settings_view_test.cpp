// The Settings tab: every control writes straight through the model into settings.json.
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include "platform/secret_store.h"
#include "ui/check_box.h"
#include "ui/controls.h"
#include "ui/text_label.h"
#include "ui_support.h"

using namespace UiTest;

namespace {

std::unique_ptr<Ui::ContentView> openSettings() {
    auto view = openPanel();
    view->setTab(Ui::Tab::settings);
    QApplication::processEvents();
    return view;
}

// Chooses `folder` in the next folder chooser (or cancels it when empty).
void chooseInNextFolderChooser(const QString& folder) {
    QTimer::singleShot(0, [folder] {
        auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!chooser) return chooseInNextFolderChooser(folder);
        EXPECT_EQ(chooser->fileMode(), QFileDialog::Directory);
        EXPECT_EQ(chooser->labelText(QFileDialog::Accept), "Choose");
        if (folder.isEmpty()) return chooser->reject();
        chooser->setDirectory(folder);
        chooser->selectFile(folder);
        QMetaObject::invokeMethod(chooser, "accept");
    });
}

// One notch of the mouse wheel over the middle of `w`, delivered as Qt delivers one from the
// mouse: to the deepest widget under the point, then to its parents while it is ignored. (A
// wheel event sent by a program is not spontaneous, and Qt 6 does not walk it up the parents
// itself.)
void turnWheel(QWidget* window, QWidget* w, int delta) {
    QApplication::processEvents();
    const QPoint spot = w->mapToGlobal(w->rect().center());
    QWidget* target = window->childAt(window->mapFromGlobal(spot));
    ASSERT_NE(target, nullptr);
    while (target) {
        const QPointF at = target->mapFromGlobal(QPointF(spot));
        QWheelEvent turn(at, QPointF(spot), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                         false);
        turn.ignore();
        QApplication::sendEvent(target, &turn);
        if (turn.isAccepted() || target->isWindow()) break;
        target = target->parentWidget();
    }
    QApplication::processEvents();
}

}  // namespace

TEST(SettingsView, EveryControlReachesSettingsJson) {
    Desk desk;
    auto view = openSettings();
    QWidget* v = view.get();
    struct Case {
        const char* what;
        std::function<void()> act;
        std::function<bool(const Settings&)> saved;
    };
    const std::vector<Case> cases = {
        {"date format", [&] { QTest::keyClick(find<QComboBox>(v, "dateStyle"), Qt::Key_Down); },
         [](const Settings& s) { return s.dateStyle == DateStyle::compact; }},
        {"date position", [&] { click(find<Ui::Segmented>(v, "datePosition")->button(1)); },
         [](const Settings& s) { return s.datePosition == DatePosition::end; }},
        {"separator", [&] { QTest::keyClick(find<QComboBox>(v, "separator"), Qt::Key_Down); },
         [](const Settings& s) { return s.separator == Separator::dash; }},
        {"date source", [&] { QTest::keyClick(find<QComboBox>(v, "dateSource"), Qt::Key_Down); },
         [](const Settings& s) { return s.dateSource == DateSource::saved; }},
        {"describe", [&] { click(find<Ui::CheckBox>(v, "describeAutoNamed")); },
         [](const Settings& s) { return !s.describeAutoNamed; }},
        {"tidy named", [&] { click(find<Ui::CheckBox>(v, "tidyNamedFiles")); },
         [](const Settings& s) { return !s.tidyNamedFiles; }},
        {"remove folder", [&] { click(v->findChildren<QToolButton*>("removeFolder").at(0)); },
         [&](const Settings& s) {
             return s.folders == std::vector<std::string>{desk.home() + "/Documents", desk.home() + "/Downloads"};
         }},
        {"minimum age", [&] { click(find<Ui::Stepper>(v, "minAge")->upButton()); },
         [](const Settings& s) { return s.minAgeHours == 30; }},
        {"use AI", [&] { click(find<Ui::Switch>(v, "useAI")); }, [](const Settings& s) { return s.useAI; }},
        {"add date", [&] { click(find<Ui::Switch>(v, "addDate")); }, [](const Settings& s) { return !s.addDate; }},
    };
    for (const Case& c : cases) {
        const Settings before = Settings::load();
        c.act();
        const Settings after = Settings::load();
        EXPECT_NE(after, before) << c.what;
        EXPECT_TRUE(c.saved(after)) << c.what;
        EXPECT_EQ(after, view->model().settings()) << c.what;
    }
}

TEST(SettingsView, DateControlsHideAndDisableWithTheirSwitches) {
    Desk desk;
    auto view = openSettings();
    QWidget* v = view.get();
    EXPECT_EQ(find<QLabel>(v, "previewShot")->text(), "2026-11-05 Checkout screen prototype screenshot.png");
    EXPECT_EQ(find<QLabel>(v, "previewBudget")->text(), "2026-11-05 Quarterly budget.xlsx");
    auto* tidy = find<Ui::CheckBox>(v, "tidyNamedFiles");
    click(find<Ui::Switch>(v, "addDate"));
    EXPECT_FALSE(find<QComboBox>(v, "dateStyle")->isVisibleTo(v));
    EXPECT_FALSE(find<Ui::Segmented>(v, "datePosition")->isVisibleTo(v));
    EXPECT_FALSE(tidy->isEnabled());
    EXPECT_TRUE(tidy->isChecked());  // kept, only disabled
    EXPECT_EQ(find<QLabel>(v, "previewBudget")->text(), "Quarterly budget.xlsx");

    auto* context = find<Ui::CheckBox>(v, "addFolderContext");
    click(find<Ui::CheckBox>(v, "describeAutoNamed"));
    EXPECT_FALSE(context->isEnabled());
    EXPECT_TRUE(context->isChecked());
    click(context);  // disabled: nothing happens
    EXPECT_TRUE(Settings::load().addFolderContext);
}

TEST(SettingsView, DayButtonsToggleTheirWeekdays) {
    Desk desk;
    auto view = openSettings();
    const auto days = view->findChildren<Ui::DayButton*>("day");
    ASSERT_EQ(days.size(), 7);
    QStringList letters;
    for (auto* d : days) letters << d->text();
    EXPECT_EQ(letters, QStringList({"M", "T", "W", "T", "F", "S", "S"}));
    using Days = std::set<std::int64_t>;
    EXPECT_TRUE(days[1]->isOn() && days[4]->isOn());  // Tuesday and Friday by default
    click(days[1]);                                   // the first T: Tuesday
    EXPECT_EQ(Settings::load().schedule.days, (Days{6}));
    click(days[3]);  // the second T: Thursday
    EXPECT_EQ(Settings::load().schedule.days, (Days{5, 6}));
    click(days[6]);  // the last S: Sunday
    EXPECT_EQ(Settings::load().schedule.days, (Days{1, 5, 6}));
    click(days[0]);
    EXPECT_EQ(Settings::load().schedule.days, (Days{1, 2, 5, 6}));
    EXPECT_TRUE(days[6]->isOn());
    EXPECT_FALSE(days[1]->isOn());
}

TEST(SettingsView, TimeWritesHourThenMinuteAsTwoSaves) {
    Desk desk;
    auto view = openSettings();
    auto* time = find<QTimeEdit>(view.get(), "time");
    EXPECT_EQ(time->time(), QTime(9, 0));
    QSignalSpy saves(&view->model(), &Model::settingsChanged);
    time->setTime(QTime(18, 30));
    EXPECT_EQ(saves.size(), 2);
    EXPECT_EQ(Settings::load().schedule.hour, 18);
    EXPECT_EQ(Settings::load().schedule.minute, 30);
}

TEST(SettingsView, StepperStaysWithin0And168InStepsOf6) {
    Desk desk;
    desk.settings([](Settings& s) { s.minAgeHours = 0; });
    auto view = openSettings();
    auto* stepper = find<Ui::Stepper>(view.get(), "minAge");
    EXPECT_EQ(stepper->label()->text(), "Wait 0 hours before renaming a new file");
    EXPECT_FALSE(stepper->downButton()->isEnabled());
    click(stepper->downButton());
    EXPECT_EQ(Settings::load().minAgeHours, 0);
    click(stepper->upButton());
    EXPECT_EQ(Settings::load().minAgeHours, 6);
    EXPECT_EQ(stepper->label()->text(), "Wait 6 hours before renaming a new file");

    Settings s = view->model().settings();
    s.minAgeHours = 168;
    view->model().setSettings(s);
    EXPECT_FALSE(stepper->upButton()->isEnabled());
    click(stepper->upButton());
    EXPECT_EQ(Settings::load().minAgeHours, 168);
    click(stepper->downButton());
    EXPECT_EQ(Settings::load().minAgeHours, 162);
}

TEST(SettingsView, AddingFoldersThroughTheChooser) {
    Desk desk;
    const QString home = QString::fromStdString(desk.home());
    desk.file("Pictures/keep");
    auto view = openSettings();
    QSignalSpy saves(&view->model(), &Model::settingsChanged);

    // A folder already listed: nothing changes, nothing is written.
    const std::string before = TestSupport::readFile(Settings::file());
    chooseInNextFolderChooser(home + "/Documents");
    click(find<QWidget>(view.get(), "addFolder"));
    EXPECT_EQ(saves.size(), 0);
    EXPECT_EQ(TestSupport::readFile(Settings::file()), before);

    // A cancelled chooser changes nothing either.
    chooseInNextFolderChooser(QString());
    click(find<QWidget>(view.get(), "addExcluded"));
    EXPECT_EQ(saves.size(), 0);

    chooseInNextFolderChooser(home + "/Pictures");
    click(find<QWidget>(view.get(), "addFolder"));
    EXPECT_EQ(Settings::load().folders.back(), desk.home() + "/Pictures");
    chooseInNextFolderChooser(home + "/Pictures");
    click(find<QWidget>(view.get(), "addExcluded"));
    EXPECT_EQ(Settings::load().excluded, std::vector<std::string>{desk.home() + "/Pictures"});

    QApplication::processEvents();
    QStringList shown;
    for (QWidget* row : view->findChildren<QWidget*>("folderRow"))
        if (row->isVisibleTo(view.get())) shown << row->findChild<Ui::TextLabel*>()->text();
    EXPECT_EQ(shown, QStringList({"~/Desktop", "~/Documents", "~/Downloads", "~/Pictures", "~/Pictures"}));
}

TEST(SettingsView, LoginCheckboxKeyFieldAndLogPath) {
    Desk desk;
    auto view = openSettings();
    QWidget* v = view.get();
    auto* login = find<Ui::CheckBox>(v, "loginItem");
    EXPECT_FALSE(login->isChecked());
    click(login);
    EXPECT_TRUE(login->isChecked());
    EXPECT_TRUE(view->model().launchAtLogin());

    EXPECT_FALSE(find<QWidget>(v, "apiKey")->isVisibleTo(v));
    click(find<Ui::Switch>(v, "useAI"));
    EXPECT_TRUE(find<QWidget>(v, "apiKey")->isVisibleTo(v));

    EXPECT_EQ(find<Ui::TextLabel>(v, "logPath")->text().toStdString(), desk.data() + "/Rename log.csv");
    Settings s = view->model().settings();
    s.logPath = desk.home() + "/Documents/renames.csv";
    view->model().setSettings(s);
    EXPECT_EQ(find<Ui::TextLabel>(v, "logPath")->text(), "~/Documents/renames.csv");
}

TEST(SettingsView, ReturnAndSaveKeyStoreTheKeyTypingAloneDoesNot) {
    Desk desk;
    desk.settings([](Settings& s) { s.useAI = true; });
    ASSERT_TRUE(Keychain::save(""));
    auto view = openSettings();
    auto* field = find<QLineEdit>(view.get(), "apiKey");
    auto* status = find<QLabel>(view.get(), "keyStatus");
    // The store answers in the background; the line under the field says when it took the key.
    const auto awaitStatus = [&](const QString& said) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return status->text() == said; }, 60 * 1000)) << status->text().toStdString();
        EXPECT_TRUE(status->isVisibleTo(view.get()));
    };
    QTest::keyClicks(field, "sk-first");
    EXPECT_EQ(Keychain::stored(), "");
    EXPECT_FALSE(status->isVisibleTo(view.get()));
    QTest::keyClick(field, Qt::Key_Return);
    awaitStatus("Key stored in your keyring.");
    EXPECT_EQ(Keychain::stored(), "sk-first");
    field->selectAll();
    QTest::keyClicks(field, "sk-second");
    EXPECT_FALSE(status->isVisibleTo(view.get())) << "typing makes it a key not yet stored";
    EXPECT_EQ(Keychain::stored(), "sk-first");
    click(find<QWidget>(view.get(), "saveKey"));
    awaitStatus("Key stored in your keyring.");
    EXPECT_EQ(Keychain::stored(), "sk-second");
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(view->model().apiKey(), "");
    click(find<QWidget>(view.get(), "saveKey"));
    awaitStatus("Key removed from your keyring.");
    EXPECT_EQ(Keychain::stored(), "");
}

TEST(SettingsView, TheWheelScrollsThePageOverEveryControlAndChangesNothing) {
    Desk desk;
    desk.settings([](Settings& s) { s.useAI = true; });  // the key field shows too
    auto view = openSettings();
    auto* area = qobject_cast<QScrollArea*>(view->page(Ui::Tab::settings));
    ASSERT_NE(area, nullptr);
    QScrollBar* bar = area->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the page must scroll for this test";
    const std::string before = TestSupport::readFile(Settings::file());
    int controls = 0;
    for (QWidget* w : area->widget()->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(area) || (w->focusPolicy() & Qt::TabFocus) == 0) continue;
        ++controls;
        area->ensureWidgetVisible(w, 0, 40);
        QApplication::processEvents();
        const int from = bar->value();
        const bool down = from < bar->maximum();
        turnWheel(view.get(), w, down ? -120 : 120);
        const std::string what = w->metaObject()->className() + (" " + w->objectName().toStdString());
        EXPECT_EQ(TestSupport::readFile(Settings::file()), before) << what;
        EXPECT_TRUE(down ? bar->value() > from : bar->value() < from) << what << " at " << from;
    }
    EXPECT_GT(controls, 20);
    EXPECT_EQ(Settings::load(), view->model().settings());

    // With the keyboard focus, a picker takes the wheel as its own.
    auto* style = find<QComboBox>(view.get(), "dateStyle");
    area->ensureWidgetVisible(style);
    style->setFocus(Qt::TabFocusReason);
    turnWheel(view.get(), style, -120);
    EXPECT_NE(Settings::load().dateStyle, DateStyle::iso);
}

TEST(SettingsView, TheFocusGoesOnToTheNextRowOrTheAddButtonAndStaysInView) {
    Desk desk;
    auto view = openSettings();
    view->activateWindow();
    auto* area = qobject_cast<QScrollArea*>(view->page(Ui::Tab::settings));
    const auto removeButtons = [&] {
        QList<QToolButton*> out;
        for (auto* b : view->findChildren<QToolButton*>("removeFolder"))
            if (b->isVisibleTo(view.get()) && !b->parentWidget()->parentWidget()->objectName().startsWith("excluded"))
                out << b;
        return out;
    };
    const auto rowOf = [](QWidget* w) { return w->parentWidget()->property("path").toString().toStdString(); };
    const auto inView = [&](QWidget* w) {
        const QRect shown = QRect(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
        return area->viewport()->rect().contains(shown);
    };
    // Desktop, Documents, Downloads: removing the first with Space focuses the next row's button.
    auto buttons = removeButtons();
    ASSERT_EQ(buttons.size(), 3);
    buttons[0]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(buttons[0], Qt::Key_Space);
    QApplication::processEvents();
    buttons = removeButtons();
    ASSERT_EQ(buttons.size(), 2);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), buttons[0]);
    EXPECT_EQ(rowOf(buttons[0]), desk.home() + "/Documents");
    // The last row: then the add button.
    buttons[1]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(buttons[1], Qt::Key_Space);
    QApplication::processEvents();
    auto* add = find<QPushButton>(view.get(), "addFolder");
    EXPECT_EQ(QApplication::focusWidget(), add);
    EXPECT_TRUE(inView(add));
    EXPECT_EQ(Settings::load().folders, std::vector<std::string>{desk.home() + "/Documents"});

    // Adding rows from the add button keeps it in view while the rows push it down.
    for (const char* name : {"Pictures", "Music", "Videos", "Projects", "Papers"}) {
        desk.file(std::string(name) + "/keep");
        area->verticalScrollBar()->setValue(0);
        add->setFocus(Qt::TabFocusReason);
        chooseInNextFolderChooser(QString::fromStdString(desk.home() + "/" + name));
        QTest::keyClick(add, Qt::Key_Space);
        QApplication::processEvents();
        EXPECT_EQ(Settings::load().folders.back(), desk.home() + "/" + name);
        EXPECT_TRUE(inView(add)) << name;
    }
}
