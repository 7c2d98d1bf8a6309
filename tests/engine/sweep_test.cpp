#include "engine/sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <exiv2/exiv2.hpp>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "describe/files.h"
#include "engine/move.h"
#include "engine/sandbox.h"
#include "engine/today.h"
#include "support/http_server.h"

using namespace Engine;
using namespace TestSupport;
using namespace std::chrono_literals;

namespace {

constexpr const char* title = "Quarterly budget review summary";
constexpr const char* needsStatus = "needs a name from you (not enough to describe)";

// A PDF whose title describes it, made on 1 May 2024.
std::string titledPdf(const std::string& t = title) {
    return TestFiles::pdf({"BT /F1 12 Tf 72 720 Td (Notes from the planning meeting) Tj ET"},
                          "/Title (" + t + ") /CreationDate (D:20240501120000Z)");
}

// The moment the files of a test were made; files made now look old enough two days on.
struct Later {
    TimePoint made = Clock::now();
    std::optional<ScopedClock> clock;
    void at(std::chrono::hours h) {
        clock.reset();
        clock.emplace(made + h);
    }
};

// A blank JPEG made by Exiv2 whose Exif data says it was taken at `original` (local time).
void writeJpeg(const std::string& path, const std::string& original) {
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::create(Exiv2::ImageType::jpeg, path);
    Exiv2::ExifData exif;
    exif["Exif.Photo.DateTimeOriginal"] = original;
    image->setExifData(exif);
    image->writeMetadata();
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

TEST(SweepMessage, EveryClauseInOrder) {
    struct Case {
        SweepResult counts;
        std::int64_t tooNew;
        std::string message;
    };
    const Case cases[] = {
        {{3, 1, 2, 6, ""}, 0, "Renamed 3 files. 1 skipped for safety. 2 need a name from you."},
        {{1, 0, 0, 1, ""}, 2, "Renamed 1 file."},
        {{0, 0, 2, 2, ""}, 0, "Renamed 0 files. 2 need a name from you."},
        {{0, 0, 0, 0, ""}, 4, "Nothing new to rename. 4 too new, next time."},
        {{0, 0, 0, 0, ""}, 0, "Nothing new to rename."},
        {{0, 2, 0, 2, ""}, 0, "Renamed 0 files. 2 skipped for safety."},
        {{1000, 0, 0, 1000, ""}, 0, "Renamed 1000 files."},
    };
    for (const auto& c : cases) EXPECT_EQ(sweepMessage(c.counts, c.tooNew), c.message);
}

TEST(Sweep, EqualDescriptionsInOneFolderAreNumberedByCreationDate) {
    Sandbox box;
    box.settings.datePosition = DatePosition::end;
    // Made in the order c, a, b: numbering follows that, not the path order.
    for (const char* n : {"c", "a", "b"}) {
        box.file(std::string("Documents/Untitled ") + n + ".pdf", titledPdf());
        std::this_thread::sleep_for(20ms);
    }
    box.file("Desktop/Untitled.pdf", titledPdf());
    Later later;
    later.at(48h);

    const SweepResult r = sweep(box.settings);
    EXPECT_EQ(r, (SweepResult{4, 0, 0, 4, "Renamed 4 files."}));
    const std::string stem = std::string(title) + " 2024-05-01";
    for (const auto& [old, now] :
         std::vector<std::pair<std::string, std::string>>{{"Documents/Untitled c.pdf", "Documents/" + stem + " 1.pdf"},
                                                          {"Documents/Untitled a.pdf", "Documents/" + stem + " 2.pdf"},
                                                          {"Documents/Untitled b.pdf", "Documents/" + stem + " 3.pdf"},
                                                          {"Desktop/Untitled.pdf", "Desktop/" + stem + ".pdf"}}) {
        EXPECT_FALSE(present(box.path(old))) << old;
        EXPECT_TRUE(present(box.path(now))) << now;
    }
    const auto rows = readLog(box.settings);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].oldPath, box.path("Desktop/Untitled.pdf")) << "rows in path order";
    const SweepState state = SweepState::load();
    std::vector<std::string> renamed;  // set aside under their new names
    for (const auto& row : rows) renamed.push_back(row.newPath);
    EXPECT_EQ(sorted(state.seen), sorted(renamed));
    EXPECT_EQ(state.lastRun, Iso8601::format(Clock::now()));
    EXPECT_EQ(state.lastResult, r.message);
}

TEST(Sweep, SkippedAndUnnamedFilesAreSetAsideAndNotOfferedAgain) {
    Sandbox box;
    const std::string clash = box.file("Documents/Untitled.pdf", titledPdf());
    box.file(std::string("Documents/2024-05-01 ") + title + ".pdf", "already there");
    const std::string vague = box.file("Documents/download.txt", "x");
    const std::string named = box.file("Documents/Budget notes.txt", "notes");
    Later later;
    later.at(48h);

    const SweepResult r = sweep(box.settings);
    EXPECT_EQ(r, (SweepResult{1, 1, 1, 3, "Renamed 1 file. 1 skipped for safety. 1 need a name from you."}));
    const auto rows = readLog(box.settings);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].oldPath, named);
    EXPECT_EQ(rows[0].status.text(), "renamed");
    EXPECT_EQ(rows[1].oldPath, clash);
    EXPECT_EQ(rows[1].status.text(), "skipped: a file with that name already exists");
    EXPECT_EQ(rows[2], (LogRow{Engine::RowStatus::parse(needsStatus), vague, "", "download.txt", "", today()}));
    EXPECT_EQ(sorted(SweepState::load().seen), sorted({clash, vague, rows[0].newPath}));

    later.at(49h);
    EXPECT_EQ(sweep(box.settings), (SweepResult{0, 0, 0, 0, "Nothing new to rename."}));
    EXPECT_EQ(readLog(box.settings).size(), 3u) << "nothing logged again";
    EXPECT_EQ(sorted(SweepState::load().seen), sorted({clash, vague, rows[0].newPath}));
}

// A machine-made name that carries its date goes as a whole: the file is described, and its
// new name shows the date once, as dating any file gives it (here the PDF's own). A dated name
// the user chose is left as it is.
TEST(Sweep, MachineNamesThatCarryADateAreDescribedAndDatedOnce) {
    Sandbox box;
    const std::string chat = box.file("Documents/DOC-20261231-WA0003.pdf", titledPdf());
    const std::string scanned = box.file("Desktop/Scan_20261231.pdf", titledPdf());
    const std::string chosen = box.file("Desktop/2026-12-31 Budget.pdf", titledPdf());
    Later later;
    later.at(48h);

    const SweepResult r = sweep(box.settings);
    EXPECT_EQ(r, (SweepResult{2, 0, 0, 2, "Renamed 2 files."}));
    const std::string described = std::string("2024-05-01 ") + title + ".pdf";
    EXPECT_TRUE(present(box.path("Documents/" + described)));
    EXPECT_TRUE(present(box.path("Desktop/" + described)));
    EXPECT_FALSE(present(chat));
    EXPECT_FALSE(present(scanned));
    EXPECT_TRUE(present(chosen));
    for (const auto& row : readLog(box.settings)) EXPECT_NE(row.oldPath, chosen);
}

// A sweep whose rename log cannot be written does not start: no file is touched, the state
// keeps the last sweep that ran, and the result says why. Once the log can be written again,
// the next sweep renames as always.
TEST(Sweep, ASweepThatCannotRecordDoesNotStart) {
    Sandbox box;
    const std::string named = box.file("Documents/Budget notes.txt", "notes");
    const SweepState before{{}, "2024-05-01T10:00:00Z", "Renamed 2 files."};
    before.save();
    box.settings.logPath = box.dir.str() + "/gone/Rename log.csv";
    Later later;
    later.at(48h);
    const SweepResult r = sweep(box.settings);
    EXPECT_FALSE(r.ran);
    EXPECT_EQ(r.message,
              "The rename log cannot be written: " + *box.settings.logPath + " (No such file or directory).");
    EXPECT_EQ(r.renamed + r.skipped + r.needs + r.candidates, 0);
    EXPECT_TRUE(present(named));
    EXPECT_EQ(SweepState::load(), before);

    fs::create_directories(box.dir.str() + "/gone");
    const SweepResult next = sweep(box.settings);
    EXPECT_TRUE(next.ran);
    EXPECT_EQ(next.message, "Renamed 1 file.");
    EXPECT_FALSE(present(named));
}

// The preview searches the text files while it plans, for every candidate, also those that
// end up needing a name: its rows must be what planning first and checking after gives.
// Dates are read only for files that get one, and the date inside a photo still names it.
TEST(Sweep, PreviewSearchesWhilePlanningAndAgreesWithThePlan) {
    Sandbox box;
    const std::string photo = box.path("Desktop/Holiday.jpg");
    writeJpeg(photo, "2019:07:14 10:30:00");
    const std::string noted = box.file("Desktop/Garden notes.odt", "odt");
    const std::string vague = box.file("Desktop/download.txt", "x");
    const std::string plain = box.file("Documents/Budget.xlsx", "xlsx");
    box.file("Documents/plan.md", "- send Garden Notes.odt to Sam\n- look at download.txt\n");
    Later later;
    later.at(48h);

    const std::vector<LogRow> rows = preview(box.settings);
    const SweepPlan plan = makePlan(box.settings, lookBack(SweepState::load()), "");
    std::vector<LogRow> expected = applyDryRun(plan.entries, box.settings, today());
    for (const auto& path : plan.needs) expected.push_back(needsNameRow(path));
    EXPECT_EQ(rows, expected);

    const std::string day = "2019-07-14";
    // The other files carry the day they were made (they hold no date of their own).
    const auto made = [&](const std::string& b, const std::string& e) {
        return box.settings.compose(later.made, b, e);
    };
    std::map<std::string, std::pair<std::string, std::string>> got;  // old path -> status, new name
    for (const auto& row : rows) got[row.oldPath] = {row.status.text(), row.newName};
    EXPECT_EQ(got, (std::map<std::string, std::pair<std::string, std::string>>{
                       {photo, {"renamed", day + " Holiday.jpg"}},
                       {noted, {"skipped: referenced by ~/Documents/plan.md", made("Garden notes", ".odt")}},
                       {vague, {needsStatus, ""}},
                       {plain, {"renamed", made("Budget", ".xlsx")}}}));

    // The sweep names the photo by the date inside it too.
    const SweepResult r = sweep(box.settings);
    EXPECT_EQ(r.renamed, 2);
    EXPECT_TRUE(present(box.path("Desktop/" + day + " Holiday.jpg")));
}

TEST(Sweep, AFailedMoveIsCountedButOfferedAgain) {
    Sandbox box;
    const std::string folder = box.path("Documents/locked");
    const std::string file = box.file("Documents/locked/Untitled.pdf", titledPdf());
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    Later later;
    later.at(48h);

    // Permission bits do not stop root: as root this runs as an unprivileged user, for whom
    // the folder is read-only as it is for its owner.
    const std::string message = asUnprivileged(box, [&] { return sweep(box.settings).message; });
    EXPECT_EQ(message, "Renamed 0 files. 1 skipped for safety.");
    ASSERT_EQ(readLog(box.settings).size(), 1u);
    EXPECT_TRUE(readLog(box.settings)[0].status.text().starts_with("FAILED: "))
        << readLog(box.settings)[0].status.text();
    EXPECT_EQ(readFile(file).substr(0, 5), "%PDF-");
    EXPECT_TRUE(SweepState::load().seen.empty());

    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    later.at(49h);
    EXPECT_EQ(sweep(box.settings).message, "Renamed 1 file.") << "offered again";
    EXPECT_TRUE(present(folder + "/2024-05-01 locked - " + title + ".pdf") ||
                present(folder + "/2024-05-01 " + title + ".pdf"));
}

// A folder that cannot be read at the moment of the checks (its files "not found") and a file
// analysed while it could not be read are not set aside: the next sweep takes them.
TEST(Sweep, FilesOutOfReachForAMomentAreOfferedAgain) {
    Sandbox box;
    const std::string folder = box.path("Documents/inbox");
    const std::string named = box.file("Documents/inbox/Budget notes.txt", "notes");
    const std::string vague = box.file("Documents/inbox/download.txt", "x");
    // As root the sweep runs as the unprivileged user, who must own the folder to lock it.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    }
    Later later;
    later.at(48h);

    // The last progress report comes once every file is analysed, before any is checked.
    const std::string message = asUnprivileged(box, [&] {
        const auto locking = [&](std::size_t, std::size_t, const std::string& path) {
            if (path.empty()) ::chmod(folder.c_str(), 0);
        };
        return sweep(box.settings, locking).message;
    });
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    EXPECT_EQ(message, "Renamed 0 files. 1 skipped for safety. 1 need a name from you.");
    const auto rows = readLog(box.settings);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].oldPath, named);
    EXPECT_EQ(rows[0].status.text(), "skipped: file not found");
    EXPECT_EQ(rows[1].oldPath, vague);
    EXPECT_TRUE(SweepState::load().seen.empty());

    later.at(49h);
    EXPECT_EQ(sweep(box.settings).message, "Renamed 1 file. 1 need a name from you.") << "offered again";
    const std::string renamed = box.settings.compose(later.made, "Budget notes", ".txt").insert(0, folder + "/");
    EXPECT_TRUE(present(renamed));
    EXPECT_EQ(sorted(SweepState::load().seen), sorted({renamed, vague}));
}

TEST(Sweep, WithoutDatesUserNamedFilesAreCountedButLeftAlone) {
    Sandbox box;
    box.settings.addDate = false;
    box.settings.tidyNamedFiles = true;
    const std::string named = box.file("Documents/Budget notes.txt", "notes");
    box.file("Documents/Untitled.pdf", titledPdf());
    Later later;
    later.at(48h);

    EXPECT_EQ(sweep(box.settings), (SweepResult{1, 0, 0, 2, "Renamed 1 file."}));
    EXPECT_EQ(readFile(named), "notes");
    EXPECT_TRUE(present(box.path(std::string("Documents/") + title + ".pdf")));
    const auto rows = readLog(box.settings);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].newName, std::string(title) + ".pdf");
}

TEST(Sweep, TooNewFilesAndAnUnreadableStateLookBackFromNow) {
    Sandbox box;
    box.file("Documents/Budget notes.txt", "notes");
    box.file("Documents/Travel plans.txt", "plans");
    const auto corrupt = [] {
        fs::create_directories(fs::path(SweepState::file()).parent_path());
        std::ofstream(SweepState::file()) << "{\"seen\": [\"/x\"], \"lastRun\": ";
    };
    Later later;

    // An hour on, both files are too new; the state still records the sweep.
    corrupt();
    later.at(1h);
    EXPECT_EQ(sweep(box.settings).message, "Nothing new to rename. 2 too new, next time.");
    EXPECT_FALSE(present(box.settings.logURL()));
    EXPECT_EQ(SweepState::load().lastRun, Iso8601::format(Clock::now()));
    EXPECT_EQ(SweepState::load().lastResult, "Nothing new to rename. 2 too new, next time.");

    // Four days on, looking back 72 hours from now misses them altogether.
    corrupt();
    later.at(96h);
    EXPECT_EQ(sweep(box.settings).message, "Nothing new to rename.");

    // A lastRun that does not parse counts as absent too; two days on they are renamed.
    SweepState garbled;
    garbled.lastRun = "2024-05-01 10:00";
    garbled.save();
    later.at(48h);
    EXPECT_EQ(sweep(box.settings).message, "Renamed 2 files.");
}

TEST(Sweep, TheRemoteServiceIsAskedOnlyWithAKey) {
    Sandbox box;
    box.settings.useAI = true;
    HttpServer server;
    server.respond(200,
                   nlohmann::json{{"content", {{{"type", "text"}, {"text", "Household budget spreadsheet"}}}}}.dump());
    ScopedEnv url("QUILLORY_API_URL", server.url());
    box.file("Documents/Untitled.pdf", titledPdf());
    box.file("Desktop/Untitled.pdf", titledPdf());
    Later later;
    later.at(48h);

    {
        // No key in the environment and no secret service to hold one.
        ScopedEnv noKey("QUILLORY_API_KEY", std::nullopt);
        ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + box.dir.str() + "/no-bus");
        const SweepPlan plan = makePlan(box.settings, Clock::now() - 72h, "");
        ASSERT_EQ(plan.entries.size(), 2u);
        EXPECT_EQ(plan.entries[0].newName, std::string("2024-05-01 ") + title + ".pdf");
        EXPECT_EQ(sweep(box.settings).renamed, 2);
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(present(box.path(std::string("Documents/2024-05-01 ") + title + ".pdf")));

    box.file("Documents/Untitled.pdf", titledPdf());
    ScopedEnv key("QUILLORY_API_KEY", "sk-test-key");
    later.at(49h);
    EXPECT_EQ(sweep(box.settings).message, "Renamed 1 file.");
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(present(box.path("Documents/2024-05-01 Household budget spreadsheet.pdf")));
}

TEST(MakePlan, OneWorkerOrTwoDecideTheSame) {
    Sandbox box;
    ASSERT_TRUE(TestFiles::textPicture(box.path("Desktop/Screenshot 1.png"), {title}));
    ASSERT_TRUE(TestFiles::textPicture(box.path("Desktop/Screenshot 2.png"), {title}));
    ASSERT_TRUE(
        TestFiles::textPicture(box.path("Desktop/Screenshot 3.png"), {"Meeting notes about the garden project"}));
    ASSERT_TRUE(TestFiles::textPicture(box.path("Documents/Screenshot 4.png"), {"x7 #"}));
    box.file("Documents/Untitled.pdf", titledPdf());
    box.file("Documents/Budget notes.txt", "notes");
    Later later;
    later.at(48h);

    std::vector<std::size_t> reported;
    const SweepPlan one = makePlan(box.settings, Clock::now() - 72h, "", {}, 1);
    const SweepPlan two = makePlan(
        box.settings, Clock::now() - 72h, "",
        [&](std::size_t done, std::size_t total, const std::string&) {
            EXPECT_EQ(total, 5u);
            reported.push_back(done);
        },
        2);
    EXPECT_EQ(one.entries, two.entries);
    EXPECT_EQ(one.groups, two.groups);
    EXPECT_EQ(one.needs, two.needs);
    EXPECT_EQ(one.candidates, 6);
    EXPECT_EQ(reported, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
    ASSERT_EQ(one.entries.size(), 5u);
    EXPECT_EQ(one.needs, (std::vector<std::string>{box.path("Documents/Screenshot 4.png")}));
    EXPECT_EQ(one.entries[0].path, box.path("Desktop/Screenshot 1.png"));
    EXPECT_TRUE(one.entries[0].newName.ends_with(" 1.png")) << one.entries[0].newName;
    EXPECT_TRUE(one.entries[1].newName.ends_with(" 2.png")) << one.entries[1].newName;
}

// What a sweep renames is the file it found, in the folder it found it in: a file or a folder
// swapped for a link after the scan is never followed, and whatever the link leads to is left
// alone.
TEST(Sweep, NoLinkIsFollowedAfterTheScan) {
    const struct {
        const char* what;
        std::function<void(const Sandbox&, const std::string& outside)> swap;
    } cases[] = {
        {"the file",
         [](const Sandbox& box, const std::string& outside) {
             fs::rename(box.path("Desktop/Plans.txt"), box.path("Plans.txt"));
             fs::create_symlink(outside + "/Plans.txt", box.path("Desktop/Plans.txt"));
         }},
        {"its folder",
         [](const Sandbox& box, const std::string& outside) {
             fs::rename(box.path("Desktop"), box.path("Desktop, found"));
             fs::create_symlink(outside, box.path("Desktop"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        box.file("Desktop/Plans.txt", "ours");
        const std::string outside = box.dir.str() + "/outside";
        box.dir.write("outside/Plans.txt", "not tidied");
        Later later;
        later.at(48h);
        bool swapped = false;
        setMoveHookForTesting([&](MoveStage stage, const std::string&, const std::string&) {
            if (stage != MoveStage::beforeMove || swapped) return;
            swapped = true;
            c.swap(box, outside);
        });
        const SweepResult result = sweep(box.settings);
        setMoveHookForTesting({});
        EXPECT_TRUE(swapped);
        EXPECT_EQ(result.renamed, 0);
        ASSERT_EQ(readLog(box.settings).size(), 1u);
        EXPECT_TRUE(readLog(box.settings)[0].status.text().starts_with("FAILED: "))
            << readLog(box.settings)[0].status.text();
        EXPECT_EQ(fs::directory_iterator(outside)->path().filename(), "Plans.txt");
        EXPECT_EQ(readFile(outside + "/Plans.txt"), "not tidied");
        EXPECT_TRUE(fs::is_symlink(box.path("Desktop/Plans.txt")) || fs::is_symlink(box.path("Desktop")));
    }
}
