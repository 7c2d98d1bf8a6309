#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <fstream>

#include "base/text.h"
#include "engine/apply.h"
#include "engine/move.h"
#include "engine/rename_log.h"
#include "settings/settings.h"
#include "support/support.h"

using namespace TestSupport;

TEST(UndoCommand, MovesBackTheDaysRenamesAndSaysHowMany) {
    TempDir dir;
    const std::string data = dir.str() + "/data";
    const std::map<std::string, std::optional<std::string>> env{{"QUILLORY_DATA", data}, {"HOME", dir.str()}};
    std::vector<LogRow> rows;
    for (const std::string n : {"one", "two", "three"}) {
        const std::string day = n == "three" ? "2026-11-06" : "2026-11-05";
        rows.push_back({Engine::RowStatus::parse("renamed"), dir.str() + "/Desktop/IMG " + n + ".png",
                        dir.write("Desktop/" + n + ", new.png", n), "IMG " + n + ".png", n + ", new.png", day});
    }
    {
        ScopedDataDir scoped(data);
        Engine::appendLog(rows, Settings());
    }
    auto r = runQuillory({"undo", "2026-11-05"}, env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Moved back 2 files.\n");
    EXPECT_EQ(readFile(rows[0].oldPath), "one");
    EXPECT_EQ(readFile(rows[1].oldPath), "two");
    EXPECT_EQ(runQuillory({"undo", "2026-11-05"}, env).out, "Moved back 0 files.\n");
    EXPECT_EQ(runQuillory({"undo", "2026-11-06"}, env).out, "Moved back 1 file.\n");
    EXPECT_EQ(readFile(rows[2].oldPath), "three");
}

// A file renamed twice on one day (A to B, then B to C) goes back to the name it had before
// that day, and counts once.
TEST(UndoCommand, WalksAChainOfOneDaysRenamesBackToTheFirstName) {
    TempDir dir;
    const std::string data = dir.str() + "/data";
    const std::map<std::string, std::optional<std::string>> env{{"QUILLORY_DATA", data}, {"HOME", dir.str()}};
    const std::string first = dir.str() + "/Documents/Screenshot 1.png";
    const std::string second = dir.str() + "/Documents/Budget review screenshot.png";
    const std::string third = dir.write("Documents/Budget review summary screenshot.png", "shot");
    const std::string other = dir.write("Documents/Travel plans.txt", "plans");
    const auto renamed = Engine::RowStatus::parse("renamed");
    const std::vector<LogRow> rows{
        {renamed, first, second, "Screenshot 1.png", "Budget review screenshot.png", "2026-11-05"},
        {renamed, dir.str() + "/Documents/Untitled.txt", other, "Untitled.txt", "Travel plans.txt", "2026-11-05"},
        {renamed, second, third, "Budget review screenshot.png", "Budget review summary screenshot.png", "2026-11-05"}};
    {
        ScopedDataDir scoped(data);
        Engine::appendLog(rows, Settings());
    }
    auto r = runQuillory({"undo", "2026-11-05"}, env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Moved back 2 files.\n");
    EXPECT_EQ(readFile(first), "shot");
    EXPECT_FALSE(fs::exists(second));
    EXPECT_FALSE(fs::exists(third));
    EXPECT_EQ(readFile(dir.str() + "/Documents/Untitled.txt"), "plans");
    EXPECT_EQ(runQuillory({"undo", "2026-11-05"}, env).out, "Moved back 0 files.\n");
}

TEST(UndoCommand, ADayInAnotherFormIsAUsageError) {
    TempDir dir;
    const std::map<std::string, std::optional<std::string>> env{{"QUILLORY_DATA", dir.str()}};
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"undo"},
                                               {"undo", "2026-11-5"},
                                               {"undo", "2026-02-30"},
                                               {"undo", "05-11-2026"},
                                               {"undo", "today"},
                                               {"undo", "2026-11-05", "2026-11-06"},
                                               {"undo", " 2026-11-05"}}) {
        auto r = runQuillory(args, env);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    EXPECT_NE(runQuillory({"--help"}, env).out.find("quillory undo DAY"), std::string::npos);
}

namespace {

// A home with the watched folders of the default settings, a data directory, and the
// environment the program runs in there.
struct Home {
    TempDir dir;
    std::string home = dir.str() + "/home";
    std::string data = dir.str() + "/data";
    std::map<std::string, std::optional<std::string>> env{
        {"QUILLORY_DATA", data}, {"HOME", home}, {"QUILLORY_API_KEY", std::nullopt}};

    Home() {
        for (const char* f : {"Desktop", "Documents", "Downloads"}) fs::create_directories(home + "/" + f);
        fs::create_directories(data);
    }
    std::string path(const std::string& relative) const { return home + "/" + relative; }
    std::string file(const std::string& relative, const std::string& content) const {
        return dir.write("home/" + relative, content);
    }
    std::vector<LogRow> log() const {
        ScopedDataDir scoped(data, home);
        return Engine::readLog(Settings());
    }
    void append(const std::vector<LogRow>& rows) const {
        ScopedDataDir scoped(data, home);
        Engine::appendLog(rows, Settings());
    }
    // An editor's save over `path`: a new file written beside it, then moved over it.
    void saveOver(const std::string& path, const std::string& content) const {
        const std::string temporary = path + ".saving";
        std::ofstream(temporary, std::ios::binary) << content;
        fs::rename(temporary, path);
    }
};

// Every entry below `root`, with a file's bytes and a link's target, to see that nothing moved.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const auto& e = *it;
        if (e.is_symlink())
            entries[e.path().string()] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file())
            entries[e.path().string()] = readFile(e.path().string());
        else
            entries[e.path().string()] = "<dir>";
    }
    return entries;
}

// The statuses of the log's rows whose old path is `path`.
std::vector<std::string> statusesFrom(const std::vector<LogRow>& rows, const std::string& path) {
    std::vector<std::string> out;
    for (const auto& r : rows)
        if (r.oldPath == path) out.push_back(r.status.text());
    return out;
}

}  // namespace

// Rows added to the log by hand never move anything: not a file out of a folder nobody
// watches, not a folder, not a file through a link or "..", not a file to another folder.
// Each is left where it is with a row that says why; an undo made again adds no more rows.
TEST(UndoCommand, RowsNoSweepWroteMoveNothing) {
    Home h;
    const std::string elsewhere = h.dir.str() + "/elsewhere";
    fs::create_directories(elsewhere);
    h.file(".ssh/id_rsa", "secret key");
    h.file(".ssh/id_ed25519", "another key");
    h.file("Documents/Projects/plan.txt", "plan");
    h.file("Desktop/Photos/beach.jpg", "beach");
    h.file("Documents/notes.txt", "notes");
    fs::create_directory_symlink(h.path(".ssh"), h.path("Desktop/keys"));
    const std::string day = "2026-11-05";
    const struct {
        std::string oldPath, newPath, reason;
    } cases[] = {
        {elsewhere + "/id_rsa", h.path(".ssh/id_rsa"), "outside the watched folders"},
        {elsewhere + "/Projects", h.path("Documents/Projects"), "outside the watched folders"},
        {h.path("Desktop/IMG_0001"), h.path("Desktop/Photos"), "not a file"},
        {h.path("Desktop/id_rsa"), h.path("Desktop/../.ssh/id_rsa"), "outside the watched folders"},
        {h.path("Desktop/keys/stolen"), h.path("Desktop/keys/id_ed25519"), "outside the watched folders"},
        {h.path("Desktop/notes.txt"), h.path("Documents/notes.txt"), "not a rename within one folder"},
    };
    std::vector<LogRow> rows;
    for (const auto& c : cases)
        rows.push_back({Engine::RowStatus::renamed(), c.oldPath, c.newPath, Engine::lastPathComponent(c.oldPath),
                        Engine::lastPathComponent(c.newPath), day});
    h.append(rows);
    const auto files = [&] {
        auto all = snapshot(h.home);
        all.merge(snapshot(elsewhere));
        return all;
    };
    const auto before = files();

    auto r = runQuillory({"undo", day}, h.env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Moved back 0 files.\n");
    EXPECT_EQ(r.err, "6 files were left where they are; the rename log says why.\n");
    EXPECT_EQ(files(), before);
    const auto log = h.log();
    for (const auto& c : cases)
        EXPECT_EQ(statusesFrom(log, c.newPath), std::vector<std::string>{"skipped: " + c.reason}) << c.newPath;
    ASSERT_EQ(log.size(), 2 * rows.size());
    EXPECT_EQ(log.back().newPath, cases[0].oldPath) << "the row says where undo would have put it";
    EXPECT_EQ(log.back().runDate, day);

    EXPECT_EQ(runQuillory({"undo", day}, h.env).out, "Moved back 0 files.\n");
    EXPECT_EQ(h.log(), log);
    EXPECT_EQ(files(), before);
}

// After a real sweep, undo moves back the files it renamed, and only those: a file saved
// over one of them since (an editor's save) and a user's file named by a row added by hand
// stay where they are.
TEST(UndoCommand, MovesBackOnlyTheFilesTheSweepMoved) {
    Home h;
    const std::string budget = h.file("Documents/Budget notes.txt", "budget");
    const std::string trip = h.file("Documents/Trip plans.txt", "trip");
    const std::string letter = h.file("Desktop/Letter to Sam.txt", "letter");
    auto r = runQuillory({"sweep"}, movedClock(h.env, "+2d"));
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out, "Renamed 3 files.\n");
    const auto swept = h.log();
    ASSERT_EQ(swept.size(), 3u);
    const std::string day = swept[0].runDate;
    const auto tripRow =
        std::find_if(swept.begin(), swept.end(), [&](const LogRow& row) { return row.oldPath == trip; });
    ASSERT_NE(tripRow, swept.end());
    const std::string saved = tripRow->newPath;  // the trip plans, under their dated name
    h.saveOver(saved, "trip, saved since");
    const std::string mine = h.file("Documents/My own notes.txt", "mine");
    h.append(
        {{Engine::RowStatus::renamed(), h.path("Documents/Taken.txt"), mine, "Taken.txt", "My own notes.txt", day}});

    r = runQuillory({"undo", day}, h.env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Moved back 2 files.\n");
    EXPECT_EQ(r.err, "2 files were left where they are; the rename log says why.\n");
    EXPECT_EQ(readFile(budget), "budget");
    EXPECT_EQ(readFile(letter), "letter");
    EXPECT_EQ(readFile(saved), "trip, saved since");
    EXPECT_FALSE(fs::exists(trip));
    EXPECT_EQ(readFile(mine), "mine");
    EXPECT_FALSE(fs::exists(h.path("Documents/Taken.txt")));
    const auto log = h.log();
    EXPECT_EQ(statusesFrom(log, saved), std::vector<std::string>{"skipped: not the file that was renamed"});
    EXPECT_EQ(statusesFrom(log, mine), std::vector<std::string>{"skipped: no record of that rename"});
}

// A sweep killed just after a move, before its row: the next command resolves the journal it
// left. When the file at the new name is no longer the one moved (saved over since), no
// "renamed" row is written for it, and undo leaves it alone.
TEST(UndoCommand, AKilledSweepsMoveIsUndoneOnlyForTheFileItMoved) {
    Home h;
    const std::string old = h.file("Documents/IMG_0001.txt", "the sweep's");
    const std::string day = "2026-11-05";
    const int wait = [&] {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ScopedDataDir scoped(h.data, h.home);
            Engine::setMoveHookForTesting([](Engine::MoveStage stage, const std::string&, const std::string&) {
                if (stage == Engine::MoveStage::afterMove) ::raise(SIGKILL);
            });
            Engine::apply({{old, "Quarterly budget"}}, Settings(), day);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return status;
    }();
    ASSERT_TRUE(WIFSIGNALED(wait) && WTERMSIG(wait) == SIGKILL);
    const std::string moved = h.path("Documents/Quarterly budget.txt");
    ASSERT_EQ(readFile(moved), "the sweep's");
    h.saveOver(moved, "saved since");

    auto r = runQuillory({"undo", day}, h.env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Moved back 0 files.\n");
    EXPECT_EQ(r.err, "") << "a CHECK row is never undone, so nothing was refused";
    EXPECT_EQ(readFile(moved), "saved since");
    EXPECT_FALSE(fs::exists(old));
    const auto log = h.log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].status.text(), "CHECK") << "the old name stays on record";
    EXPECT_EQ(log[0].oldPath, old);
}
