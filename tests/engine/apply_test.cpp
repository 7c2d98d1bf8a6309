#include "engine/apply.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "engine/journal.h"
#include "engine/move.h"
#include "engine/references.h"
#include "sandbox.h"

using namespace Engine;
using namespace TestSupport;

namespace {

const std::string day = "2024-05-03";

// Removes the move hook when a test ends, however it ends.
struct HookGuard {
    explicit HookGuard(MoveHook hook) { setMoveHookForTesting(std::move(hook)); }
    ~HookGuard() { setMoveHookForTesting({}); }
};

std::vector<std::string> statuses(const std::vector<LogRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.status.text());
    return out;
}

}  // namespace

TEST(Apply, EachOutcomeComesFromWhatIsOnDisk) {
    Sandbox box;
    const std::string img1 = box.file("Documents/IMG_1.pdf", "one");
    const std::string gone = box.path("Documents/gone.pdf");
    const std::string fits = box.file("Documents/IMG_2.pdf");
    const std::string over = box.file("Documents/IMG_3.pdf");
    const std::string wide = box.file("Documents/IMG_4");
    const std::string a = box.file("Desktop/a.pdf");
    const std::string b = box.file("Desktop/b.pdf");
    const std::string img5 = box.file("Documents/IMG_5.pdf", "five");
    box.file("Documents/Invoice 2.pdf", "already here");
    const std::string photo = box.file("Documents/IMG_1234.png");
    box.file("Documents/notes.md", "# Trip\n![](img_1234.PNG)\n");
    const std::string todo = box.file("Desktop/todo.txt", "- finish todo.txt\n");

    std::string w;
    for (int i = 0; i < 121; ++i) w += "\u00e9";  // 242 bytes
    const std::vector<PlanEntry> plan = {
        {img1, "Invoice"},
        {gone, "Gone"},
        {fits, std::string(236, 'f')},  // with ".pdf": 240 bytes
        {over, std::string(237, 'o')},  // 241 bytes
        {wide, w},
        {a, "Receipt.pdf"},
        {b, "receipt.PDF"},
        {img5, "Invoice 2"},
        {photo, "Cat"},
        {todo, "2024-05-03 todo"},
    };
    const auto rows = apply(plan, box.settings, day);
    EXPECT_EQ(statuses(rows), (std::vector<std::string>{
                                  "renamed",
                                  "skipped: file not found",
                                  "renamed",
                                  "skipped: name too long",
                                  "skipped: name too long",
                                  "skipped: two files would get the same name",
                                  "skipped: two files would get the same name",
                                  "skipped: a file with that name already exists",
                                  "skipped: referenced by ~/Documents/notes.md",
                                  "renamed",
                              }));
    EXPECT_EQ(rows[0], (LogRow{Engine::RowStatus::parse("renamed"), img1, box.path("Documents/Invoice.pdf"),
                               "IMG_1.pdf", "Invoice.pdf", day}));
    EXPECT_EQ(rows[1], (LogRow{Engine::RowStatus::parse("skipped: file not found"), gone,
                               box.path("Documents/Gone.pdf"), "gone.pdf", "Gone.pdf", day}));
    EXPECT_EQ(rows[2].newName.size(), 240u);
    EXPECT_EQ(rows[3].newName.size(), 241u);

    // On disk: renamed files moved, everything else where it was.
    EXPECT_EQ(readFile(box.path("Documents/Invoice.pdf")), "one");
    EXPECT_FALSE(present(img1));
    EXPECT_TRUE(present(rows[2].newPath));
    EXPECT_TRUE(present(box.path("Desktop/2024-05-03 todo.txt")));
    for (const auto& p : {over, wide, a, b, img5, photo}) EXPECT_TRUE(present(p)) << p;
    EXPECT_EQ(readFile(box.path("Documents/Invoice 2.pdf")), "already here");

    // Every row went to the log, in plan order, and no journal is left.
    EXPECT_EQ(readLog(box.settings), rows);
    EXPECT_FALSE(present(journalPath()));
}

// The preview makes every check but the reference check while the text files are searched,
// and the reference check once they have been: a file that fails an earlier check keeps
// that reason whatever mentions it, and the run then does what the two steps foretold.
TEST(Apply, ADryRunInTwoStepsForetellsTheRun) {
    Sandbox box;
    const std::string plain = box.file("Documents/IMG_1.pdf");
    const std::string noted = box.file("Documents/IMG_2.pdf");
    const std::string gone = box.path("Documents/IMG_3.pdf");
    const std::string over = box.file("Documents/IMG_4.pdf");
    const std::string a = box.file("Desktop/IMG_5.pdf");
    const std::string b = box.file("Desktop/IMG_6.pdf");
    const std::string taken = box.file("Desktop/IMG_7.pdf");
    box.file("Desktop/Taken.pdf", "already here");
    // Every file but the first is mentioned.
    box.file("Documents/notes.md", "IMG_2.pdf, img_3.PDF, IMG_4.pdf, IMG_5.pdf, IMG_6.pdf and IMG_7.pdf\n");
    const std::vector<PlanEntry> plan = {
        {plain, "Plain"}, {noted, "Noted"}, {gone, "Gone"},  {over, std::string(237, 'o')},
        {a, "Same"},      {b, "same"},      {taken, "Taken"}};
    std::vector<std::string> paths;
    for (const auto& e : plan) paths.push_back(e.path);

    const DryRun ahead = checkedAhead(plan, day);
    const std::string same = "skipped: two files would get the same name";
    EXPECT_EQ(statuses(ahead.rows),
              (std::vector<std::string>{"renamed", "renamed", "skipped: file not found", "skipped: name too long", same,
                                        same, "skipped: a file with that name already exists"}));
    EXPECT_EQ(ahead.passed, (std::vector<bool>{true, true, false, false, false, false, false}));

    const std::vector<LogRow> rows = withReferrers(ahead, referringFiles(paths, box.settings));
    std::vector<std::string> expected = statuses(ahead.rows);
    expected[1] = "skipped: referenced by ~/Documents/notes.md";
    EXPECT_EQ(statuses(rows), expected);
    EXPECT_EQ(applyDryRun(plan, box.settings, day), rows);

    EXPECT_EQ(apply(plan, box.settings, day), rows);
    EXPECT_TRUE(present(box.path("Documents/Plain.pdf")));
    for (const auto& p : {noted, over, a, b, taken}) EXPECT_TRUE(present(p)) << p;
}

TEST(Apply, KeepsTheOldExtensionAndCleansTheName) {
    struct Case {
        const char* old;
        const char* proposed;
        const char* final;
    };
    const Case cases[] = {
        {"a.pdf", "Receipt", "Receipt.pdf"},     {"b.pdf", "Bill.PDF", "Bill.PDF"},
        {"c.pdf", "Photo.png", "Photo.png.pdf"}, {"d.tar.gz", "Backup.tar", "Backup.tar.gz"},
        {"README", "Read me", "Read me"},        {"e.txt", "  Notes: Q1/Q2?  ", "Notes Q1Q2.txt"},
        {"f.JPG", "Cat.jpg", "Cat.jpg"},
    };
    Sandbox box;
    std::vector<PlanEntry> plan;
    for (const auto& c : cases) plan.push_back({box.file(std::string("Documents/") + c.old), c.proposed});
    const auto rows = apply(plan, box.settings, day);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].newName, cases[i].final) << cases[i].old;
        EXPECT_EQ(rows[i].status, Engine::RowStatus::renamed()) << cases[i].old;
        EXPECT_TRUE(present(box.path(std::string("Documents/") + cases[i].final))) << cases[i].final;
    }
}

TEST(Apply, AFileThatAppearsAtTheTargetBeforeTheMoveIsNeverReplaced) {
    Sandbox box;
    const std::string file = box.file("Desktop/IMG_7.png", "mine");
    const std::string target = box.path("Desktop/Sunset.png");
    HookGuard hook([&](MoveStage stage, const std::string&, const std::string&) {
        if (stage == MoveStage::beforeMove) box.file("Desktop/Sunset.png", "theirs");
    });
    const auto rows = apply({{file, "Sunset"}}, box.settings, day);
    EXPECT_EQ(rows.at(0).status.text(), "skipped: a file with that name already exists");
    EXPECT_EQ(readFile(target), "theirs");
    EXPECT_EQ(readFile(file), "mine");
    EXPECT_EQ(readLog(box.settings), rows);
}

TEST(Apply, AMoveTheDiskDoesNotShowIsMarkedForChecking) {
    Sandbox box;
    const std::string file = box.file("Desktop/IMG_8.png", "x");
    // Another program takes the file away right after the move.
    HookGuard hook([&](MoveStage stage, const std::string&, const std::string& to) {
        if (stage == MoveStage::afterMove) fs::rename(to, box.path("Documents/elsewhere.png"));
    });
    const auto rows = apply({{file, "Moon"}}, box.settings, day);
    EXPECT_EQ(rows.at(0).status.text(), "CHECK");
    EXPECT_EQ(readLog(box.settings), rows);
}

TEST(Apply, RowsReachTheLogOneByOneWithTheMovesPendingInTheJournal) {
    Sandbox box;
    const std::vector<PlanEntry> plan = {{box.file("Desktop/IMG_1.png"), "One"},
                                         {box.path("Desktop/missing.png"), "Two"},
                                         {box.file("Desktop/IMG_3.png"), "Three"}};
    std::vector<std::size_t> logged;
    std::vector<std::string> pending;
    HookGuard hook([&](MoveStage stage, const std::string&, const std::string&) {
        if (stage != MoveStage::beforeMove) return;
        logged.push_back(readLog(box.settings).size());
        pending.push_back(readFile(journalPath()));
    });
    const auto first = fileIdentity(plan[0].path);
    const auto moved = fileIdentity(plan[2].path);
    ASSERT_TRUE(first && moved);
    const auto rows = apply(plan, box.settings, day);
    EXPECT_EQ(logged, (std::vector<std::size_t>{0, 2}));
    ASSERT_EQ(pending.size(), 2u);
    // One journal holds both moves, from before the first: the log (its header alone then) and
    // where it and the record of renamed files (none yet) ended, then each pending move with the identity of the file it moves, taken
    // before the move.
    const std::string journal =
        csvQuote(box.settings.logURL()) + "," + std::to_string(logHeader.size() + 1) + ",0\nrenamed," + plan[0].path +
        "," + box.path("Desktop/One.png") + ",IMG_1.png,One.png," + day + "," + first->text() + "\nrenamed," +
        plan[2].path + "," + box.path("Desktop/Three.png") + ",IMG_3.png,Three.png," + day + "," + moved->text() + "\n";
    EXPECT_EQ(pending[0], journal);
    EXPECT_EQ(pending[1], journal);
    EXPECT_EQ(readLog(box.settings), rows);
    EXPECT_FALSE(present(journalPath()));
}

TEST(Apply, AFailedMoveIsRecordedAndLosesNothing) {
    Sandbox box;
    const std::string folder = box.path("Documents/locked");
    const std::string file = box.file("Documents/locked/IMG_9.pdf", "keep me");
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const auto run = [&] { return apply({{file, "Locked"}}, box.settings, day).at(0).status.text(); };

    // Permission bits do not stop root: as root this runs as an unprivileged user, for whom
    // the folder is read-only as it is for its owner.
    const std::string status = asUnprivileged(box, run);
    EXPECT_EQ(status, "FAILED: " + lastError(EACCES).message());
    EXPECT_EQ(readFile(file), "keep me");
    EXPECT_FALSE(present(folder + "/Locked.pdf"));
    const auto rows = readLog(box.settings);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status.text(), status);
    EXPECT_FALSE(present(journalPath()));
}
