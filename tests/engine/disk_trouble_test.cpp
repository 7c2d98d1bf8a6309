// Sweeps while the data directory or the log sits on a full or read-only file system: nothing
// already on disk is damaged, and every rename is recorded or not made.
#include "support/disk_trouble.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "engine/journal.h"
#include "engine/move.h"
#include "engine/sweep.h"
#include "engine/today.h"
#include "engine/undo.h"
#include "sandbox.h"

using namespace Engine;
using namespace TestSupport;

namespace {

// A log of earlier sweeps, `size` bytes long.
std::string earlierLog(std::size_t size) {
    std::string text = std::string(logHeader) + "\n";
    for (int i = 0; i < 30; ++i)
        text += "\"skipped: a file with that name already exists\",/elsewhere/IMG_" + std::to_string(i) +
                ".png,\"/elsewhere/2024-01-01 A harbour, at dusk.png\",IMG_" + std::to_string(i) +
                ".png,\"2024-01-01 A harbour, at dusk.png\",2024-01-01\n";
    const std::string start = "needs a name from you (not enough to describe),/elsewhere/";
    const std::string end = ",IMG.png,,2024-01-01\n";
    text += start + std::string(size - text.size() - start.size() - end.size(), 'x') + end;
    return text;
}

// A home with four files to date, the data directory and the log, one or both of them on the
// folder in trouble.
struct Scene {
    static constexpr off_t logSize = 3 * 4096 - 10;  // ten bytes left in its last page

    TempDir dir;
    std::string home = dir.str() + "/home";
    TroubleDir trouble;
    std::string data;
    std::optional<ScopedDataDir> scoped;
    Settings settings;
    std::vector<std::pair<std::string, std::string>> files;
    std::string log, state, settingsFile;  // their bytes before the trouble
    std::set<std::string> dataNames;       // the data directory's files before the trouble

    Scene(Means means, bool dataInTrouble, bool logInTrouble) : trouble(dir.str() + "/trouble", means) {
        data = dataInTrouble ? trouble.path() : dir.str() + "/data";
        fs::create_directories(data);
        scoped.emplace(data, home);
        settings.folders = {home + "/Documents"};
        settings.minAgeHours = 0;
        if (logInTrouble != dataInTrouble)
            settings.logPath = (logInTrouble ? trouble.path() : dir.str()) + "/Rename log.csv";
        settings.save();
        SweepState earlier;
        earlier.lastRun = Iso8601::format(Clock::now());
        earlier.lastResult = "Nothing new to rename.";
        earlier.save();
        dir.write(settings.logURL().substr(dir.str().size() + 1), earlierLog(logSize));
        for (int i = 1; i <= 4; ++i)
            files.emplace_back(dir.write("home/Documents/Notes about the harbour " + std::to_string(i) + ".txt",
                                         "note " + std::to_string(i)),
                               "note " + std::to_string(i));
        log = readFile(settings.logURL());
        state = readFile(SweepState::file());
        settingsFile = readFile(Settings::file());
        dataNames = names(data);
    }

    // The names in a folder, but the journal's and the filler's that fills the disk.
    static std::set<std::string> names(const std::string& folder) {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path() != journalPath() && e.path().filename() != "filler") out.insert(e.path().filename().string());
        return out;
    }

    int renamed() const {
        int n = 0;
        for (const auto& f : files) n += present(f.first) ? 0 : 1;
        return n;
    }
};

}  // namespace

TEST(DiskTrouble, ASweepOnAFullOrReadOnlyDiskDamagesNothingAndLeavesNoRenameUnrecorded) {
    struct Case {
        const char* what;
        bool dataInTrouble;
        bool logInTrouble;
        Trouble trouble;
        int renamedInTrouble;  // files renamed while the trouble lasts
    };
    const Case cases[] = {
        {"data directory full", true, true, Trouble::full, 0},
        {"data directory read-only", true, true, Trouble::readOnly, 0},
        {"data directory read-only, log elsewhere", true, false, Trouble::readOnly, 0},
        {"log full", false, true, Trouble::full, 1},
        {"log read-only", false, true, Trouble::readOnly, 0},
    };
    for (const Means means : troubleMeans()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " through " + meansName(means));
            Scene s(means, c.dataInTrouble, c.logInTrouble);
            // Under limits: with the data directory in trouble, not even the journal fits; with
            // only the log, everything but the log's growth past its last page does.
            s.trouble.begin(c.trouble, c.dataInTrouble ? 64 : Scene::logSize + 10);
            const int wait = inChild([&] {
                s.trouble.enter();
                sweep(s.settings, {}, 1);
                Settings changed = s.settings;
                changed.welcomed = true;
                changed.save();
                resolveJournal(s.settings);  // as the next command does, with the trouble still there
                sweep(s.settings, {}, 1);
            });
            ASSERT_TRUE(WIFEXITED(wait) && WEXITSTATUS(wait) == 0) << "child status " << wait;
            EXPECT_EQ(s.renamed(), c.renamedInTrouble);
            EXPECT_EQ(present(journalPath()), c.renamedInTrouble > 0) << "the journal holds the unrecorded move";
            EXPECT_EQ(Scene::names(s.data), s.dataNames) << "no temporary file is left behind";

            const std::string logAfter = readFile(s.settings.logURL());
            if (c.logInTrouble) {
                EXPECT_EQ(logAfter, s.log);
            }
            if (c.dataInTrouble) {
                EXPECT_EQ(readFile(SweepState::file()), s.state);
                EXPECT_EQ(readFile(Settings::file()), s.settingsFile);
            } else {
                EXPECT_TRUE(SweepState::decode(readFile(SweepState::file())));
                EXPECT_TRUE(Settings::decode(readFile(Settings::file())));
            }
            if (!c.logInTrouble) {
                // The data directory cannot be written, the log could: the sweep does not
                // start, so no file is touched and the log gains no row.
                EXPECT_EQ(readLog(s.settings).size(), 30u + 1);
            }
            EXPECT_EQ(onlyWholeRowsAdded(s.log, logAfter), "");

            // Space freed, folder writable: the next command records the held move, the next
            // sweep renames the rest, and undo of the day brings every file back.
            s.trouble.end();
            resolveJournal(s.settings);
            EXPECT_FALSE(present(journalPath()));
            EXPECT_EQ(everyFileAccountedFor(s.files, readLog(s.settings)), "");
            EXPECT_EQ(sweep(s.settings, {}, 1).renamed, static_cast<int>(s.files.size()) - c.renamedInTrouble);
            EXPECT_EQ(everyFileAccountedFor(s.files, readLog(s.settings)), "");
            EXPECT_EQ(onlyWholeRowsAdded(s.log, readFile(s.settings.logURL())), "");
            EXPECT_EQ(undo(today(), s.settings), static_cast<int>(s.files.size()));
            for (const auto& [path, content] : s.files) EXPECT_EQ(readFile(path), content) << path;
        }
    }
}

TEST(DiskTrouble, AnAppendTheDiskTakesOnlyInPartIsCutBack) {
    // A row longer than the room left: part of it would be written before the disk is full.
    for (const Means means : troubleMeans()) {
        SCOPED_TRACE(meansName(means));
        Scene s(means, false, true);
        s.trouble.begin(Trouble::full, Scene::logSize + 10);
        const LogRow row{Engine::RowStatus::parse("renamed"),         "/a/IMG_1.png",
                         "/a/A long name, longer than ten bytes.png", "IMG_1.png",
                         "A long name, longer than ten bytes.png",    "2024-05-03"};
        const int wait = inChild([&] {
            s.trouble.enter();
            ::_exit(appendLogReporting({row}, s.settings).error().value() == (means == Means::mount ? ENOSPC : EFBIG)
                        ? 0
                        : 1);
        });
        EXPECT_TRUE(WIFEXITED(wait) && WEXITSTATUS(wait) == 0) << "child status " << wait;
        EXPECT_EQ(readFile(s.settings.logURL()), s.log);
        s.trouble.end();
        appendLog({row}, s.settings);
        EXPECT_EQ(readLog(s.settings).back(), row);
        EXPECT_EQ(onlyWholeRowsAdded(s.log, readFile(s.settings.logURL())), "");
    }
}
