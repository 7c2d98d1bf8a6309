// The Names, Review and History tabs, and the undo confirmation.
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

#include "ui/components.h"
#include "ui/history_view.h"
#include "ui/list_page.h"
#include "ui/text_label.h"
#include "ui_support.h"

using namespace UiTest;

namespace {

// The cast is unchecked, so tab must be one whose page really is a ListPage. The tests here pass
// needs, review and history.
Ui::ListPage* page(Ui::ContentView& view, Ui::Tab tab) { return static_cast<Ui::ListPage*>(view.page(tab)); }

// findChild returns null when no child has that object name, and the result is used at once. A
// renamed label therefore crashes the test instead of failing an expectation.
QString emptyTitle(Ui::ListPage* p) { return p->findChild<QLabel*>("emptyTitle")->text(); }
QString emptyMessage(Ui::ListPage* p) { return p->findChild<QLabel*>("emptyMessage")->text(); }

// Flattens a page into (title, subtitle) pairs so that a test can compare content and order in one
// expectation. Each row is cast to FileRow unchecked, which suits Names and Review; the rows of
// History are day groups and go through group() instead.
std::vector<std::pair<QString, QString>> rows(Ui::ListPage* p) {
    std::vector<std::pair<QString, QString>> out;
    for (QWidget* w : p->rows()) {
        auto* row = static_cast<Ui::FileRow*>(w);
        out.emplace_back(row->titleLabel()->text(), row->subtitleLabel()->text());
    }
    return out;
}

// Index 0 is the newest day. at() throws when there is no such group, so a missing day ends the
// test with an exception. The tests look a group up again after a refresh and do not rely on the
// old pointer.
QWidget* group(Ui::ContentView& view, int i) {
    return page(view, Ui::Tab::history)->rows().at(static_cast<std::size_t>(i));
}

// Clicking the header toggles the group, so a second call on an open group collapses it.
void expand(QWidget* group) { click(group->findChild<QWidget*>("historyHeader")); }

// Answers the next modal message box with the button labelled `answer`; records its texts.
void answerNextMessageBox(const QString& answer, QStringList* seen) {
    // Must be called before the click that opens the box: that click does not return until the box
    // is closed, so the answer has to come from a timer that fires inside the box's own event
    // loop. seen is kept as a raw pointer and must outlive the timer.
    QTimer::singleShot(0, [answer, seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // No box is up yet, so another zero timer is queued and the check repeats on the next pass
        // of the event loop. It goes on until a modal message box appears.
        if (!box) return answerNextMessageBox(answer, seen);
        *seen << box->text() << box->informativeText();
        // The order of seen is text, informative text, every button, then the default button's
        // label once more. A box with "Undo sweep" and "Cancel" thus adds five strings, the last
        // naming the default.
        for (QAbstractButton* b : box->buttons()) *seen << b->text();
        *seen << box->defaultButton()->text();
        // The label must match exactly. If no button carries it, nothing is clicked and the box
        // stays open.
        for (QAbstractButton* b : box->buttons())
            if (b->text() == answer) b->click();
    });
}

}  // namespace

// A new Desk has no log, so all three list pages have nothing to show and must each give their own
// title and message.
TEST(Lists, EmptyStates) {
    Desk desk;
    auto view = openPanel();
    struct Case {
        Ui::Tab tab;
        QString title, message;
    };
    for (const Case& c :
         {Case{Ui::Tab::needs, "Nothing needs a name", "Files the program couldn't describe will show up here."},
          Case{Ui::Tab::review, "Nothing to review", "Files skipped for safety will show up here with the reason."},
          Case{Ui::Tab::history, "No sweeps yet", "Each sweep appears here with what it renamed."}}) {
        Ui::ListPage* p = page(*view, c.tab);
        EXPECT_TRUE(p->showsEmptyState());
        EXPECT_EQ(emptyTitle(p), c.title);
        EXPECT_EQ(emptyMessage(p), c.message);
    }
}

// Five rows are logged but only four files are created. "moved away.jpg" exists in the log alone
// and must not be listed.
TEST(Lists, NamesAndReviewListTheFilesThatStillExist) {
    Desk desk;
    const std::string home = desk.home();
    desk.file("IMG_0001.PNG");
    desk.file("Downloads/download (3).jpg");
    desk.file("Documents/Report.pdf");
    desk.file("Desktop/Notes.txt");
    const auto needs = Engine::RowStatus::parse("needs a name from you (not enough to describe)");
    // The fields are status, old path, new path, old name, new name and day. New path and new name
    // stay blank because these files were not renamed.
    desk.log({{needs, home + "/IMG_0001.PNG", "", "IMG_0001.PNG", "", "2024-03-04"},
              {needs, home + "/Downloads/download (3).jpg", "", "download (3).jpg", "", "2024-03-04"},
              {needs, home + "/Downloads/moved away.jpg", "", "moved away.jpg", "", "2024-03-04"},
              {Engine::RowStatus::parse("skipped: name too long"), home + "/Documents/Report.pdf", "", "Report.pdf", "",
               "2024-03-04"},
              {Engine::RowStatus::parse("skipped: "), home + "/Desktop/Notes.txt", "", "Notes.txt", "", "2024-03-04"}});
    auto view = openPanel();
    using Rows = std::vector<std::pair<QString, QString>>;
    // The subtitle is the folder with the home directory shortened to "~"; a file directly in home
    // shows "~" without a slash. Rows keep the order of the log.
    EXPECT_EQ(rows(page(*view, Ui::Tab::needs)), (Rows{{"IMG_0001.PNG", "~"}, {"download (3).jpg", "~/Downloads"}}));
    // Review puts the reason in the subtitle where Names has the folder. An empty reason still
    // lists the file, and the text keeps its trailing space.
    EXPECT_EQ(rows(page(*view, Ui::Tab::review)),
              (Rows{{"Report.pdf", "Skipped: name too long"}, {"Notes.txt", "Skipped: "}}));
    auto* row = static_cast<Ui::FileRow*>(page(*view, Ui::Tab::needs)->rows().at(1));
    // path() holds the full path, not the shortened folder that the row displays.
    EXPECT_EQ(row->path().toStdString(), home + "/Downloads/download (3).jpg");
    EXPECT_EQ(row->revealButton()->toolTip(), "Show in file manager");
}

TEST(HistoryTab, GroupsByDayNewestFirstAndExpandsOnClick) {
    Desk desk;
    // The older day is logged first, so finding March 4 at index 0 proves that the groups are
    // reversed and not just copied in log order.
    desk.log(
        {desk.renamed("a.png", "2024-03-01 A.png", "2024-03-01"),
         {Engine::RowStatus::parse("needs a name from you (not enough to describe)"), desk.home() + "/x.png", "",
          "x.png", "", "2024-03-04"},
         {Engine::RowStatus::parse("skipped: name too long"), desk.home() + "/y.png", "", "y.png", "", "2024-03-04"},
         desk.renamed("b.png", "2024-03-04 B.png", "2024-03-04")});
    auto view = openPanel();
    view->setTab(Ui::Tab::history);
    QWidget* newest = group(*view, 0);
    EXPECT_EQ(newest->findChild<QLabel*>("historyDay")->text(), "Mon, Mar 4");
    // The three March 4 rows give one of each: b.png renamed, y.png skipped, x.png in need of a
    // name.
    EXPECT_EQ(newest->findChild<QLabel*>("historyCounts")->text(), "1 renamed · 1 skipped · 1 need a name");
    EXPECT_EQ(group(*view, 1)->findChild<QLabel*>("historyDay")->text(), "Fri, Mar 1");
    // findChildren also returns hidden widgets, so a size of 0 means that the rows have not been
    // built before the first expansion.
    EXPECT_EQ(newest->findChildren<QWidget*>("historyRow").size(), 0);  // collapsed
    expand(newest);
    const auto items = newest->findChildren<QWidget*>("historyRow");
    // Only the rename gets a row. The skipped file and the one needing a name appear in the counts
    // alone.
    ASSERT_EQ(items.size(), 1);
    const auto names = items[0]->findChildren<Ui::TextLabel*>();
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names[0]->text(), "b.png");
    EXPECT_TRUE(names[0]->font().strikeOut());
    EXPECT_EQ(names[1]->text(), "2024-03-04 B.png");
    EXPECT_FALSE(names[1]->font().strikeOut());
    EXPECT_TRUE(items[0]->isVisibleTo(view.get()));
    // Expanded stays expanded when the same lists arrive again.
    QSignalSpy refreshed(&view->model(), &Model::refreshed);
    // The spy is already connected at this point, so the signal cannot slip by between the refresh
    // and the wait.
    view->model().refresh(false);
    ASSERT_TRUE(refreshed.wait(10000));
    EXPECT_TRUE(group(*view, 0)->findChild<QWidget*>("historyRow")->isVisibleTo(view.get()));
    expand(group(*view, 0));
    // Collapsing hides the row but does not delete it: findChild must still return a widget here,
    // unlike before the first expansion.
    EXPECT_FALSE(group(*view, 0)->findChild<QWidget*>("historyRow")->isVisibleTo(view.get()));
}

TEST(HistoryTab, ShowsTheLast40RenamesOf55WithANoteAndTheUndoButton) {
    Desk desk;
    std::vector<LogRow> rows;
    // All 55 renames share one day, so they form a single group that exceeds the limit of 40.
    for (int i = 1; i <= 55; ++i)
        rows.push_back(
            desk.renamed("IMG_" + std::to_string(i) + ".png", "Day " + std::to_string(i) + ".png", "2024-03-04"));
    desk.log(rows);
    auto view = openPanel();
    view->setTab(Ui::Tab::history);
    QWidget* g = group(*view, 0);
    expand(g);
    const auto items = g->findChildren<QWidget*>("historyRow");
    ASSERT_EQ(items.size(), 40);
    // The first 15 of 55 are left out (55 - 40 = 15), so the list starts at number 16 and still
    // runs from older to newer.
    EXPECT_EQ(items.front()->findChild<Ui::TextLabel*>()->text(), "IMG_16.png");
    EXPECT_EQ(g->findChild<QLabel*>("historyNote")->text(), "Showing the last 40 of 55. The full list is in the log.");
    EXPECT_EQ(g->findChild<QPushButton*>("undoButton")->text(), "Undo this sweep");
}

TEST(HistoryTab, ADayWithoutRenamesHasNoUndoButtonAndNoNote) {
    Desk desk;
    desk.log(
        {{Engine::RowStatus::parse("skipped: name too long"), desk.home() + "/y.png", "", "y.png", "", "2024-03-04"},
         {Engine::RowStatus::parse("FAILED: Permission denied"), desk.home() + "/z.png", desk.home() + "/Z.png",
          "z.png", "Z.png", "2024-03-04"}});
    auto view = openPanel();
    view->setTab(Ui::Tab::history);
    QWidget* g = group(*view, 0);
    // Expanded first, so that the absence of rows, note and button below is not merely the
    // collapsed state.
    expand(g);
    // The failed row is in none of the three counts, yet the day still gets its group.
    EXPECT_EQ(g->findChild<QLabel*>("historyCounts")->text(), "0 renamed · 1 skipped · 0 need a name");
    EXPECT_EQ(g->findChildren<QWidget*>("historyRow").size(), 0);
    EXPECT_EQ(g->findChild<QLabel*>("historyNote"), nullptr);
    EXPECT_EQ(g->findChild<QPushButton*>("undoButton"), nullptr);
}

TEST(HistoryTab, UndoRunsOnlyWhenConfirmed) {
    Desk desk;
    desk.log({desk.renamed("IMG_1.png", "2024-03-04 Harbour.png", "2024-03-04")});
    const std::string renamed = desk.home() + "/Downloads/2024-03-04 Harbour.png";
    const std::string original = desk.home() + "/Downloads/IMG_1.png";
    auto view = openPanel();
    view->setTab(Ui::Tab::history);
    expand(group(*view, 0));
    QSignalSpy undone(&view->model(), &Model::undone);

    QStringList seen;
    // Queued before the click, because the click blocks while the confirmation is open.
    answerNextMessageBox("Cancel", &seen);
    click(group(*view, 0)->findChild<QPushButton*>("undoButton"));
    EXPECT_EQ(seen, QStringList({"Undo the Mon, Mar 4 sweep?",
                                 "Every file renamed that day goes back to its old name. Files you've since moved or "
                                 "renamed are left alone.",
                                 "Undo sweep", "Cancel", "Undo sweep"}));
    // There is no signal to wait for when nothing should happen. The event loop runs for 200 ms so
    // that an undo started despite "Cancel" has time to show up in the spy.
    QTest::qWait(200);
    EXPECT_EQ(undone.size(), 0);
    EXPECT_TRUE(std::filesystem::exists(renamed));

    seen.clear();
    answerNextMessageBox("Undo sweep", &seen);
    click(group(*view, 0)->findChild<QPushButton*>("undoButton"));
    ASSERT_TRUE(undone.wait(10000));
    // The signal's first argument is 1 for the one file that got its old name back.
    EXPECT_EQ(undone.front().at(0).toInt(), 1);
    EXPECT_TRUE(std::filesystem::exists(original));
    EXPECT_FALSE(std::filesystem::exists(renamed));
    // The log keeps the day, so its group stays.
    awaitRefresh(view->model());
    EXPECT_EQ(page(*view, Ui::Tab::history)->rows().size(), 1u);
}
