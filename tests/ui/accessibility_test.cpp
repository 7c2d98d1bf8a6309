// What a screen reader learns of the panel, asked through Qt's accessibility interfaces: a
// name for everything that can be operated, and the roles and states of the custom controls.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTimeEdit>
#include <QToolButton>
#include <set>

#include "ui/components.h"
#include "ui/controls.h"
#include "ui/history_view.h"
#include "ui/list_page.h"
#include "ui/settings_view.h"
#include "ui/text_label.h"
#include "ui_support.h"

using namespace UiTest;

namespace {

QAccessibleInterface* accessible(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    if (!a) ADD_FAILURE() << "no accessible interface for " << w->metaObject()->className();
    return a;
}

QString name(QWidget* w) {
    QAccessibleInterface* a = accessible(w);
    return a ? a->text(QAccessible::Name) : QString();
}

QAccessible::Role role(QWidget* w) {
    QAccessibleInterface* a = accessible(w);
    return a ? a->role() : QAccessible::NoRole;
}

QAccessible::State state(QWidget* w) {
    QAccessibleInterface* a = accessible(w);
    return a ? a->state() : QAccessible::State();
}

// A user with something in every list: two sweeps (one with renames), files that need a name
// and one skipped for safety, a folder to skip, and descriptions by Claude switched on (so
// the key field shows).
void furnish(const Desk& desk) {
    const std::string home = desk.home();
    desk.file("Downloads/IMG_0001.PNG");
    desk.file("Documents/Report.pdf");
    desk.log({{Engine::RowStatus::parse("needs a name from you (not enough to describe)"),
               home + "/Downloads/IMG_0001.PNG", "", "IMG_0001.PNG", "", "2024-03-01"},
              {Engine::RowStatus::parse("skipped: name too long"), home + "/Documents/Report.pdf", "", "Report.pdf", "",
               "2024-03-01"},
              desk.renamed("IMG_7.png", "2024-03-04 Harbour.png", "2024-03-04"),
              desk.renamed("Untitled.txt", "2024-03-04 Packing list.txt", "2024-03-04")});
    desk.settings([&](Settings& s) {
        s.useAI = true;
        s.excluded = {home + "/Downloads/Keep"};
    });
}

// Every widget of `view` that the user can operate and that shows on the current tab.
std::vector<QWidget*> interactive(Ui::ContentView& view) {
    std::vector<QWidget*> out;
    for (QWidget* w : view.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&view) || w->window() != view.window()) continue;
        if (qobject_cast<QAbstractSpinBox*>(w->parentWidget())) continue;  // the field's own editor
        if ((w->focusPolicy() & Qt::TabFocus) || qobject_cast<QAbstractButton*>(w)) out.push_back(w);
    }
    return out;
}

}  // namespace

TEST(Accessibility, EveryInteractiveElementOfEveryViewHasAName) {
    Desk desk;
    furnish(desk);
    auto view = openPanel();
    for (Ui::Tab tab : Ui::allTabs) {
        view->setTab(tab);
        if (tab == Ui::Tab::history)
            for (const Sweep& s : view->model().sweeps())
                view->historyView()->setExpanded(QString::fromStdString(s.date), true);
        QApplication::processEvents();
        int checked = 0;
        for (QWidget* w : interactive(*view)) {
            ++checked;
            EXPECT_FALSE(name(w).trimmed().isEmpty())
                << Ui::title(tab).toStdString() << ": a " << w->metaObject()->className() << " named \""
                << w->objectName().toStdString() << "\" has no accessible name";
            EXPECT_NE(role(w), QAccessible::Client) << w->metaObject()->className() << " has no role of its own";
        }
        EXPECT_GT(checked, 3) << Ui::title(tab).toStdString();
    }
    // Where the welcome card shows too.
    view->setTab(Ui::Tab::overview);
    for (QWidget* w : interactive(*view)) EXPECT_FALSE(name(w).isEmpty()) << w->objectName().toStdString();
}

TEST(Accessibility, TheTabBarIsATabListOfTabs) {
    Desk desk;
    auto view = openPanel();
    auto* bar = find<Ui::Segmented>(view.get(), "tabBar");
    EXPECT_EQ(role(bar), QAccessible::PageTabList);
    view->setTab(Ui::Tab::review);
    QStringList names;
    for (int i = 0; i < bar->count(); ++i) {
        QWidget* tab = bar->button(i);
        names << name(tab);
        EXPECT_EQ(role(tab), QAccessible::PageTab);
        EXPECT_EQ(state(tab).selected, i == 2) << i;
        EXPECT_EQ(state(tab).checked, i == 2) << i;
    }
    EXPECT_EQ(names, QStringList({"Overview", "Names", "Review", "History", "Settings"}));
    // The picker of where the date goes is a group of radio buttons, not of tabs.
    view->setTab(Ui::Tab::settings);
    auto* position = find<Ui::Segmented>(view.get(), "datePosition");
    EXPECT_EQ(role(position), QAccessible::Grouping);
    EXPECT_EQ(name(position), "Date goes");
    EXPECT_EQ(role(position->button(0)), QAccessible::RadioButton);
    EXPECT_TRUE(state(position->button(0)).checked);
}

TEST(Accessibility, DayButtonsSayTheirDayAndWhetherItIsOn) {
    Desk desk;
    auto view = openPanel();
    view->setTab(Ui::Tab::settings);
    const auto days = view->findChildren<Ui::DayButton*>("day");
    ASSERT_EQ(days.size(), 7);
    QStringList names;
    for (auto* d : days) {
        names << name(d);
        EXPECT_TRUE(state(d).checkable);
        EXPECT_EQ(state(d).checked, d->isOn()) << name(d).toStdString();
    }
    EXPECT_EQ(names, QStringList({"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"}));
    EXPECT_TRUE(state(days[1]).checked);  // Tuesday is on by default
    // Toggling through the interface, as a screen reader does, changes the setting.
    QAccessibleActionInterface* action = accessible(days[3])->actionInterface();
    ASSERT_NE(action, nullptr);
    ASSERT_TRUE(action->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    action->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(Settings::load().schedule.days.contains(5));
    EXPECT_TRUE(state(days[3]).checked);
}

TEST(Accessibility, FilesAndTheButtonsThatActOnThemAreNamedAfterTheFile) {
    Desk desk;
    furnish(desk);
    auto view = openPanel();

    auto* needs = static_cast<Ui::ListPage*>(view->page(Ui::Tab::needs));
    ASSERT_EQ(needs->rows().size(), 1u);
    auto* row = static_cast<Ui::FileRow*>(needs->rows()[0]);
    EXPECT_EQ(name(row), "IMG_0001.PNG");
    EXPECT_EQ(name(row->titleLabel()), "IMG_0001.PNG");
    EXPECT_EQ(role(row->titleLabel()), QAccessible::StaticText);
    EXPECT_EQ(name(row->revealButton()), "Show in file manager: IMG_0001.PNG");
    EXPECT_EQ(role(row->revealButton()), QAccessible::Button);

    view->setTab(Ui::Tab::history);
    QWidget* group = view->historyView()->rows().at(0);
    auto* header = group->findChild<QWidget*>("historyHeader");
    EXPECT_EQ(name(header), "Mon, Mar 4: 2 renamed · 0 skipped · 0 need a name");
    EXPECT_TRUE(state(header).expandable);
    EXPECT_TRUE(state(header).collapsed);
    accessible(header)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(state(header).expanded);
    QStringList rows;
    for (QWidget* r : group->findChildren<QWidget*>("historyRow")) rows << name(r);
    EXPECT_EQ(rows, QStringList({"IMG_7.png, renamed to 2024-03-04 Harbour.png",
                                 "Untitled.txt, renamed to 2024-03-04 Packing list.txt"}));
    EXPECT_EQ(name(group->findChild<QPushButton*>("undoButton")), "Undo this sweep of Mon, Mar 4");

    view->setTab(Ui::Tab::settings);
    QStringList removes;
    for (auto* b : view->findChildren<QToolButton*>("removeFolder")) removes << name(b);
    EXPECT_TRUE(removes.contains("Remove: ~/Downloads")) << removes.join(" | ").toStdString();
    EXPECT_TRUE(removes.contains("Remove: ~/Downloads/Keep")) << removes.join(" | ").toStdString();
    EXPECT_EQ(name(find<QTimeEdit>(view.get(), "time")), "Time");
    // A menu picker says its choice, and its label is related to it.
    QAccessibleInterface* dateStyle = accessible(find<QWidget>(view.get(), "dateStyle"));
    ASSERT_NE(dateStyle, nullptr);
    EXPECT_FALSE(dateStyle->text(QAccessible::Name).isEmpty());
    QStringList labels;
    for (const auto& [label, relation] : dateStyle->relations(QAccessible::Label))
        labels << label->text(QAccessible::Name);
    EXPECT_EQ(labels, QStringList({"Date format"})) << dateStyle->text(QAccessible::Name).toStdString();
    EXPECT_EQ(name(find<QWidget>(view.get(), "apiKey")), "Anthropic API key");
}

TEST(Accessibility, TilesSayTheirNumber) {
    Desk desk;
    furnish(desk);
    auto view = openPanel();
    EXPECT_EQ(name(find<QWidget>(view.get(), "needsTile")), "1 needs a name from you");
    EXPECT_EQ(name(find<QWidget>(view.get(), "reviewTile")), "1 skipped, worth a look");
    EXPECT_EQ(role(find<QWidget>(view.get(), "needsTile")), QAccessible::Button);
    EXPECT_EQ(name(find<QWidget>(view.get(), "quit")), "Quit");
}

TEST(Accessibility, CommandsAreButtonsPickersCarryTheirLabelAndTheTimeItsValue) {
    Desk desk;
    auto view = openPanel();
    view->setTab(Ui::Tab::settings);
    // Link-styled, but commands.
    for (const char* command : {"openLog", "quit"})
        EXPECT_EQ(role(find<QWidget>(view.get(), command)), QAccessible::Button) << command;
    EXPECT_EQ(role(find<QWidget>(view.get(), "seeAllSweeps")), QAccessible::Link) << "it goes to the History";
    // A picker is named by what it sets; its value is its current choice.
    for (const auto& [picker, label] : std::vector<std::pair<const char*, QString>>{
             {"dateStyle", "Date format"}, {"separator", "Separator"}, {"dateSource", "Which date"}}) {
        auto* combo = find<QComboBox>(view.get(), picker);
        EXPECT_EQ(name(combo), label) << picker;
        EXPECT_EQ(accessible(combo)->text(QAccessible::Value), combo->currentText()) << picker;
    }
    // The time field: 9:00 by default, in minutes of the day and as shown.
    auto* time = find<QTimeEdit>(view.get(), "time");
    QAccessibleInterface* field = accessible(time);
    EXPECT_EQ(field->text(QAccessible::Name), "Time");
    EXPECT_EQ(field->text(QAccessible::Value), time->text());
    QAccessibleValueInterface* value = field->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toInt(), 9 * 60);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 24 * 60 - 1);
    value->setCurrentValue(18 * 60 + 30);
    EXPECT_EQ(Settings::load().schedule.hour, 18);
    EXPECT_EQ(Settings::load().schedule.minute, 30);
    // Day buttons are check boxes, off ones too.
    for (auto* day : view->findChildren<Ui::DayButton*>("day")) {
        EXPECT_EQ(role(day), QAccessible::CheckBox);
        EXPECT_TRUE(state(day).checkable);
        EXPECT_EQ(state(day).checked, day->isOn());
    }
    // While a sweep runs, "Sweep now" is busy (and keeps the focus).
    auto* sweep = find<Ui::AccentButton>(view.get(), "sweepButton");
    EXPECT_FALSE(state(sweep).busy);
    sweep->setBusy(true);
    EXPECT_TRUE(state(sweep).busy);
    sweep->setBusy(false);
}
