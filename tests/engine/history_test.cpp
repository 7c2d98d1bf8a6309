#include "engine/history.h"

#include <gtest/gtest.h>

#include "sandbox.h"

using namespace Engine;
using namespace TestSupport;

namespace {

const RowStatus needsText = RowStatus::parse("needs a name from you (not enough to describe)");

LogRow renamed(const std::string& day, const std::string& name) {
    return {Engine::RowStatus::parse("renamed"),
            "/h/Desktop/" + name,
            "/h/Desktop/2026-01-01 " + name,
            name,
            "2026-01-01 " + name,
            day};
}

std::vector<std::string> dates(const LogLists& lists) {
    std::vector<std::string> out;
    for (const auto& s : lists.sweeps) out.push_back(s.date);
    return out;
}

}  // namespace

TEST(History, KeepsTheTwelveLatestDaysNewestFirstInLogOrder) {
    EXPECT_TRUE(buildLists({}, "/h").sweeps.empty());

    std::vector<LogRow> rows;
    for (int d = 1; d <= 13; ++d)
        rows.push_back(renamed("2026-01-" + std::string(d < 10 ? "0" : "") + std::to_string(d), "a"));
    const auto lists = buildLists(rows, "/h");
    ASSERT_EQ(lists.sweeps.size(), 12u);
    EXPECT_EQ(lists.sweeps.front().date, "2026-01-13");
    EXPECT_EQ(lists.sweeps.back().date, "2026-01-02");

    // "Newest" is the day that first appeared last in the log, whatever its text says.
    const auto reordered =
        buildLists({renamed("2026-02-02", "a"), renamed("2026-02-01", "b"), renamed("2026-02-02", "c")}, "/h");
    EXPECT_EQ(dates(reordered), (std::vector<std::string>{"2026-02-01", "2026-02-02"}));
    EXPECT_EQ(reordered.sweeps[1].renamed, 2);
}

TEST(History, CountsEachDayAndKeepsItsLastFortyRenames) {
    std::vector<LogRow> rows;
    for (int i = 0; i < 45; ++i) rows.push_back(renamed("2026-03-01", "f" + std::to_string(i)));
    rows.push_back({Engine::RowStatus::parse("skipped: name too long"), "/h/a", "/h/b", "a", "b", "2026-03-01"});
    rows.push_back({needsText, "/h/c", "", "c", "", "2026-03-01"});
    rows.push_back({Engine::RowStatus::parse("CHECK"), "/h/d", "/h/e", "d", "e", "2026-03-01"});
    rows.push_back({Engine::RowStatus::parse("FAILED: Permission denied"), "/h/f", "/h/g", "f", "g", "2026-03-02"});
    rows.push_back({Engine::RowStatus::parse("renamed"), "/h/x", "/h/y", "x", "y", ""});  // a row of five fields
    rows.push_back({Engine::RowStatus::parse("renamed"), "/h/z", "/h/w", "z", "w", ""});
    const auto lists = buildLists(rows, "/h");
    ASSERT_EQ(dates(lists), (std::vector<std::string>{"", "2026-03-02", "2026-03-01"}));

    const Sweep& day = lists.sweeps[2];
    EXPECT_EQ(day.renamed, 45);
    EXPECT_EQ(day.skipped, 1);
    EXPECT_EQ(day.needs, 1);
    ASSERT_EQ(day.items.size(), 40u);
    EXPECT_EQ(day.items.front(), (RItem{"f5", "2026-01-01 f5", "/h/Desktop/2026-01-01 f5"}));
    EXPECT_EQ(day.items.back().old, "f44");

    EXPECT_EQ(lists.sweeps[1], (Sweep{"2026-03-02", 0, 0, 0, {}})) << "a day of failures alone still shows";
    EXPECT_EQ(lists.sweeps[0].renamed, 2) << "rows without a run date gather in one entry";
}

TEST(History, NeedsAndReviewFollowTheDisk) {
    Sandbox box;
    const std::string atHome = box.file("Screenshot at home.png");
    const std::string inDownloads = box.file("Downloads/IMG_0001.png");
    const std::string dated = box.file("Desktop/2024-01-02 scan.pdf");
    const std::string camera = box.file("Desktop/20240102_081530.jpg");  // a phone's date and time only
    const std::string tooLong = box.file("Desktop/long.txt");
    const std::string gone = box.path("Desktop/gone.png");
    const std::string failed = box.file("Desktop/locked.txt");
    const std::string odd = box.file("Desktop/odd.png");
    const std::vector<LogRow> rows = {
        {needsText, atHome, "", "Screenshot at home.png", "", "2026-04-01"},
        {needsText, inDownloads, "", "IMG_0001.png", "", "2026-04-01"},
        {needsText, dated, "", "2024-01-02 scan.pdf", "", "2026-04-01"},
        {needsText, camera, "", "20240102_081530.jpg", "", "2026-04-01"},
        {needsText, gone, "", "gone.png", "", "2026-04-01"},
        {Engine::RowStatus::parse("skipped: name too long"), tooLong, box.path("Desktop/x"), "long.txt", "x",
         "2026-04-01"},
        {Engine::RowStatus::parse("skipped: referenced by notes.txt"), gone, box.path("Desktop/y"), "gone.png", "y",
         "2026-04-01"},
        {Engine::RowStatus::parse("skipped: referenced by ~/skipped: old/notes.txt"), odd, box.path("Desktop/v"),
         "odd.png", "v", "2026-04-01"},
        {needsText, inDownloads, "", "IMG_0001.png", "", "2026-04-02"},
        {Engine::RowStatus::parse("FAILED: Permission denied"), failed, box.path("Desktop/z"), "locked.txt", "z",
         "2026-04-02"},
        {Engine::RowStatus::parse("FAILED: File name too long"), gone, box.path("Desktop/w"), "gone.png", "w",
         "2026-04-02"},
    };
    const auto lists = buildLists(rows, box.home);
    EXPECT_EQ(lists.needs, (std::vector<NeedItem>{{"Screenshot at home.png", atHome, "~"},
                                                  {"IMG_0001.png", inDownloads, "~/Downloads"},
                                                  {"20240102_081530.jpg", camera, "~/Desktop"},
                                                  {"IMG_0001.png", inDownloads, "~/Downloads"}}));
    EXPECT_EQ(lists.review, (std::vector<ReviewItem>{{"long.txt", tooLong, "name too long"},
                                                     {"odd.png", odd, "referenced by ~/skipped: old/notes.txt"},
                                                     {"locked.txt", failed, "FAILED: Permission denied"}}));
    EXPECT_EQ(lists.sweeps[1].needs, 5) << "files gone since still count";
    EXPECT_EQ(lists.sweeps[1].skipped, 3);

    fs::remove(inDownloads);
    fs::rename(tooLong, box.path("Desktop/renamed by hand.txt"));
    fs::remove(failed);
    fs::remove(odd);
    const auto later = buildLists(rows, box.home);
    EXPECT_EQ(later.needs.size(), 2u);
    EXPECT_TRUE(later.review.empty());
}

TEST(History, TheRefreshReadingGivesWhatTheWholeLogGives) {
    // The reader keeps what it read between calls; after every kind of change its lists are
    // those of the whole log read afresh.
    Sandbox box;
    LogListsReader reader;
    const auto fresh = [&] { return buildLists(readLog(box.settings), box.home); };
    std::vector<LogRow> rows;
    for (int i = 0; i < 30; ++i) {
        const std::string name = "Screenshot " + std::to_string(i) + ".png";
        const std::string path = i % 3 ? box.file("Desktop/" + name) : box.path("Desktop/" + name);
        rows.push_back({i % 2 ? needsText : RowStatus::parse("skipped: referenced by \"notes, draft.md\""), path,
                        i % 2 ? "" : path + "x", name, i % 2 ? "" : name + "x",
                        "2026-05-0" + std::to_string(1 + i % 3)});
        rows.push_back(renamed("2026-05-0" + std::to_string(1 + i % 3), "r" + std::to_string(i)));
    }
    appendLog(rows, box.settings);
    EXPECT_EQ(reader.read(box.settings, box.home), fresh());
    EXPECT_EQ(reader.read(box.settings, box.home), fresh()) << "read again, unchanged";

    appendLog({renamed("2026-05-04", "late"), {needsText, box.file("Desktop/IMG_9.png"), "", "IMG_9.png", "", "2026-05-04"}},
              box.settings);
    EXPECT_EQ(reader.read(box.settings, box.home), fresh()) << "rows added";

    fs::remove(box.path("Desktop/Screenshot 1.png"));
    box.file("Desktop/Screenshot 3.png");
    EXPECT_EQ(reader.read(box.settings, box.home), fresh()) << "files gone and come back";

    const std::string text = box.log();
    const auto at = text.find("2026-05-02");
    box.dir.write("data/Rename log.csv", text.substr(0, at) + "2026-04-30" + text.substr(at + 10));
    EXPECT_EQ(reader.read(box.settings, box.home), fresh()) << "an earlier row edited";

    Settings other = box.settings;
    other.logPath = box.data + "/another log.csv";
    appendLog({renamed("2026-06-01", "elsewhere")}, other);
    EXPECT_EQ(reader.read(other, box.home), buildLists(readLog(other), box.home)) << "another log";
    EXPECT_EQ(reader.read(box.settings, box.home), fresh()) << "and back";

    fs::remove(box.settings.logURL());
    EXPECT_EQ(reader.read(box.settings, box.home), LogLists{}) << "no log";
}
