// The panel's frame and Overview on a model fed from a real data directory.
#include <QLabel>
#include <QLineEdit>
#include <filesystem>
#include <set>

#include "base/paths.h"
#include "ui/check_box.h"
#include "ui/components.h"
#include "ui/controls.h"
#include "ui/text_label.h"
#include "ui_support.h"

using namespace UiTest;
using TestSupport::ScopedClock;
using TestSupport::utcTime;

namespace {

// Wednesday 6 March 2024, 10:00 UTC.
const TimePoint now = utcTime(2024, 3, 6, 10, 0);

QString text(QWidget* root, const char* name) { return find<QLabel>(root, name)->text(); }

}  // namespace

TEST(Panel, HeaderSaysNoSweepYetUntilOneRanThenHowLongAgo) {
    Desk desk;
    ScopedClock clock(now);
    // The first start's stamp alone: no sweep has run.
    desk.state("2024-03-06T09:55:00Z", std::nullopt);
    {
        Ui::ContentView view;
        EXPECT_EQ(text(&view, "headerStatus"), "No sweep yet");
        view.show();
        awaitRefresh(view.model());
        EXPECT_EQ(text(&view, "headerStatus"), "No sweep yet");
    }
    desk.state("2024-03-06T09:55:00Z", "Renamed 1 file.");
    Ui::ContentView view;
    view.show();
    awaitRefresh(view.model());
    EXPECT_EQ(text(&view, "headerStatus"), "Last sweep 5 minutes ago");
    EXPECT_EQ(view.size(), QSize(420, 580));
}

TEST(Panel, SweepButtonSpinsAndRefusesWhileASweepRunsAndKeepsTheFocus) {
    Desk desk;
    desk.file("Downloads/notes.txt", "hello");
    auto view = openPanel();
    auto* sweep = find<Ui::AccentButton>(view.get(), "sweepButton");
    QSignalSpy finished(&view->model(), &Model::sweepFinished);
    QSignalSpy clicks(sweep, &QAbstractButton::clicked);
    view->activateWindow();
    sweep->setFocus(Qt::TabFocusReason);
    QTest::keyClick(sweep, Qt::Key_Space);
    EXPECT_EQ(clicks.size(), 1);
    EXPECT_EQ(text(view.get(), "headerStatus"), "Sweeping now…");
    EXPECT_TRUE(sweep->isBusy());
    EXPECT_EQ(QApplication::focusWidget(), sweep) << "a second Space must not land elsewhere";
    QTest::keyClick(sweep, Qt::Key_Space);
    QTest::keyClick(sweep, Qt::Key_Return);
    click(sweep);
    EXPECT_EQ(clicks.size(), 1) << "a busy button takes no click";
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(finished.size(), 1);
    EXPECT_FALSE(sweep->isBusy());
    EXPECT_EQ(QApplication::focusWidget(), sweep);
    awaitRefresh(view->model());  // the refresh after the sweep brings its message
    EXPECT_TRUE(text(view.get(), "headerStatus").startsWith("Last sweep "))
        << text(view.get(), "headerStatus").toStdString();
}

TEST(Panel, FooterShowsClaudeNamingAsSoonAsAKeyIsTyped) {
    Desk desk;
    desk.settings([](Settings& s) { s.useAI = true; });
    auto view = openPanel();
    EXPECT_EQ(text(view.get(), "namingMode"), "Naming on this computer");
    view->setTab(Ui::Tab::settings);
    auto* key = find<QLineEdit>(view.get(), "apiKey");
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    EXPECT_EQ(key->placeholderText(), "Anthropic API key");
    QTest::keyClicks(key, "sk-test");
    EXPECT_EQ(text(view.get(), "namingMode"), "Claude naming on");
    EXPECT_EQ(view->model().apiKey(), "sk-test");
    // Without AI descriptions the key does not matter.
    Settings off = view->model().settings();
    off.useAI = false;
    view->model().setSettings(off);
    EXPECT_EQ(text(view.get(), "namingMode"), "Naming on this computer");
}

TEST(Panel, TabBarListsTheFiveTabsInOrder) {
    Desk desk;
    auto view = openPanel();
    auto* bar = find<Ui::Segmented>(view.get(), "tabBar");
    QStringList titles;
    for (int i = 0; i < 5; ++i) titles << bar->button(i)->text();
    EXPECT_EQ(titles, QStringList({"Overview", "Names", "Review", "History", "Settings"}));
    click(bar->button(3));
    EXPECT_EQ(view->tab(), Ui::Tab::history);
    view->setTab(Ui::Tab::review);
    EXPECT_EQ(bar->currentIndex(), 2);
    EXPECT_EQ(Ui::tabFromRaw("Names"), Ui::Tab::needs);
    EXPECT_EQ(Ui::tabFromRaw("names"), std::nullopt);
}

TEST(Overview, WelcomeCardUntilGetStarted) {
    Desk desk;
    auto view = openPanel();
    auto* card = find<Ui::Card>(view.get(), "welcomeCard");
    EXPECT_TRUE(card->isVisibleTo(view.get()));
    EXPECT_EQ(
        text(view.get(), "welcomeText"),
        "Quillory tidies new files into names like 2026-11-05 Quarterly budget.xlsx. It only looks at files added "
        "from now on, in the folders listed under Settings, and keeps a log so every change can be undone.");
    // The example follows the date settings at once.
    Settings s = view->model().settings();
    s.datePosition = DatePosition::end;
    view->model().setSettings(s);
    EXPECT_TRUE(text(view.get(), "welcomeText").contains("Quarterly budget 2026-11-05.xlsx"));

    // "Review settings first" only switches the tab.
    click(find<QWidget>(view.get(), "reviewSettings"));
    EXPECT_EQ(view->tab(), Ui::Tab::settings);
    view->setTab(Ui::Tab::overview);
    EXPECT_TRUE(card->isVisibleTo(view.get()));
    EXPECT_FALSE(Settings::load().welcomed);

    // "Get started" saves the flag, removes the card and turns the login item on.
    auto* login = find<Ui::CheckBox>(view.get(), "welcomeLogin");
    EXPECT_FALSE(login->isChecked());
    click(find<QWidget>(view.get(), "getStarted"));
    EXPECT_TRUE(Settings::load().welcomed);
    EXPECT_FALSE(card->isVisibleTo(view.get()));
    EXPECT_TRUE(view->model().launchAtLogin());
    EXPECT_TRUE(std::filesystem::exists(desk.config() + "/autostart/quillory.desktop"));
}

TEST(Overview, WelcomeCheckboxShowsWhatTheLoginItemReports) {
    Desk desk;
    auto view = openPanel();
    auto* login = find<Ui::CheckBox>(view.get(), "welcomeLogin");
    click(login);
    EXPECT_TRUE(login->isChecked());
    EXPECT_TRUE(std::filesystem::exists(desk.config() + "/autostart/quillory.desktop"));
    click(login);
    EXPECT_FALSE(login->isChecked());
    EXPECT_FALSE(std::filesystem::exists(desk.config() + "/autostart/quillory.desktop"));
    // An autostart folder that cannot be written: the box springs back.
    TestSupport::TempDir blocked;
    TestSupport::ScopedEnv config("XDG_CONFIG_HOME", blocked.write("file", "not a folder"));
    click(login);
    EXPECT_FALSE(login->isChecked());
}

TEST(Overview, StatusLineShowsTheResultElseTheNextSweepElseNothing) {
    ScopedClock clock(now);
    struct Case {
        std::optional<std::string> result;
        std::set<std::int64_t> days;
        QString expected;  // empty: no status line
    };
    const std::vector<Case> cases = {
        {"Renamed 3 files.", {3, 6}, "Renamed 3 files."},
        {std::nullopt, {3, 6}, "Next sweep Friday 9:00\u202fAM"},
        {std::nullopt, {}, ""},
    };
    for (const auto& c : cases) {
        Desk desk;
        desk.state("2024-03-06T09:00:00Z", c.result);
        desk.settings([&](Settings& s) { s.schedule.days = c.days; });
        auto view = openPanel();
        auto* line = find<QWidget>(view.get(), "statusLine");
        EXPECT_EQ(line->isVisibleTo(view.get()), !c.expected.isEmpty()) << c.expected.toStdString();
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(text(view.get(), "statusText"), c.expected);
        }
    }
}

TEST(Overview, TilesCountTheListsAndLeadToTheirTabs) {
    Desk desk;
    const std::string home = desk.home();
    desk.file("Downloads/IMG_0042.PNG");
    desk.file("Desktop/Scan 3.pdf");
    desk.file("Documents/Report.pdf");
    desk.log({{Engine::RowStatus::parse("needs a name from you (not enough to describe)"),
               home + "/Downloads/IMG_0042.PNG", "", "IMG_0042.PNG", "", "2024-03-04"},
              {Engine::RowStatus::parse("needs a name from you (not enough to describe)"), home + "/Desktop/Scan 3.pdf",
               "", "Scan 3.pdf", "", "2024-03-04"},
              {Engine::RowStatus::parse("needs a name from you (not enough to describe)"), home + "/Desktop/gone.png",
               "", "gone.png", "", "2024-03-04"},
              {Engine::RowStatus::parse("skipped: name too long"), home + "/Documents/Report.pdf", "", "Report.pdf", "",
               "2024-03-04"}});
    auto view = openPanel();
    auto* needs = find<Ui::Tile>(view.get(), "needsTile");
    auto* review = find<Ui::Tile>(view.get(), "reviewTile");
    auto* waiting = find<Ui::Tile>(view.get(), "waitingTile");
    EXPECT_EQ(needs->value(), 2);
    EXPECT_EQ(needs->label(), "need a name from you");
    EXPECT_EQ(review->value(), 1);
    EXPECT_EQ(review->label(), "skipped, worth a look");
    EXPECT_EQ(waiting->value(), view->model().waiting());
    EXPECT_EQ(waiting->label(), view->model().waiting() == 1 ? "new file waiting" : "new files waiting");
    click(needs);
    EXPECT_EQ(view->tab(), Ui::Tab::needs);
    click(review);
    EXPECT_EQ(view->tab(), Ui::Tab::review);
    view->setTab(Ui::Tab::overview);
    click(waiting);
    EXPECT_EQ(view->tab(), Ui::Tab::overview);
}

TEST(Overview, MostRecentCardSummarisesTheNewestSweepAndItsLastFourRenames) {
    Desk desk;
    std::vector<LogRow> rows{desk.renamed("old.txt", "2024-03-01 Old.txt", "2024-03-01")};
    for (int i = 1; i <= 9; ++i)
        rows.push_back(desk.renamed("IMG_" + std::to_string(i) + ".png",
                                    "2024-03-04 Photo " + std::to_string(i) + ".png", "2024-03-04"));
    rows.push_back({Engine::RowStatus::parse("skipped: name too long"), desk.home() + "/Downloads/x.pdf", "", "x.pdf",
                    "", "2024-03-04"});
    desk.log(rows);
    auto view = openPanel();
    view->setTab(Ui::Tab::overview);
    EXPECT_TRUE(find<QWidget>(view.get(), "recentCard")->isVisibleTo(view.get()));
    EXPECT_EQ(text(view.get(), "recentSummary"), "Mon, Mar 4: 9 renamed, 1 skipped, 0 need a name");
    QStringList lines;
    for (auto* l : view->findChildren<Ui::TextLabel*>("recentItem"))
        if (l->isVisibleTo(view.get())) lines << l->text();
    EXPECT_EQ(lines, QStringList({"IMG_6.png  →  2024-03-04 Photo 6.png", "IMG_7.png  →  2024-03-04 Photo 7.png",
                                  "IMG_8.png  →  2024-03-04 Photo 8.png", "IMG_9.png  →  2024-03-04 Photo 9.png"}));
    click(find<QWidget>(view.get(), "seeAllSweeps"));
    EXPECT_EQ(view->tab(), Ui::Tab::history);
}

TEST(Overview, WithoutSweepsThereIsNoMostRecentCard) {
    Desk desk;
    auto view = openPanel();
    EXPECT_FALSE(find<QWidget>(view.get(), "recentCard")->isVisibleTo(view.get()));
}

TEST(Panel, AChangeThatDidNotTakeShowsAboveTheFooterUntilOneDoes) {
    Desk desk;
    auto view = openPanel();
    auto* line = find<QLabel>(view.get(), "failureLine");
    EXPECT_FALSE(line->isVisibleTo(view.get()));
    fs::remove(Settings::file());
    fs::create_directory(Settings::file());
    Settings s = view->model().settings();
    s.addDate = !s.addDate;
    {
        AllowQtWarning allow("could not save the settings");
        view->model().setSettings(s);
    }
    EXPECT_TRUE(line->isVisibleTo(view.get()));
    EXPECT_EQ(line->text(), "The settings could not be saved: Is a directory.");
    fs::remove(Settings::file());
    s.addDate = !s.addDate;
    view->model().setSettings(s);
    EXPECT_FALSE(line->isVisibleTo(view.get()));
    EXPECT_EQ(view->size(), QSize(420, 580));
}
