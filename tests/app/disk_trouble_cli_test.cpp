// `quillory sweep` with its log on a full file system, then the commands after it once space
// is freed: the rename made meanwhile is recorded by the next command and undone with its day.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "engine/rename_log.h"
#include "engine/sandbox.h"
#include "engine/today.h"
#include "settings/settings.h"
#include "support/disk_trouble.h"
#include "support/support.h"

using namespace TestSupport;

TEST(DiskTroubleCommand, ASweepWithItsLogOnAFullDiskLeavesItsOneRenameForTheNextCommand) {
    for (const Means means : troubleMeans()) {
        SCOPED_TRACE(meansName(means));
        TempDir dir;
        TroubleDir trouble(dir.str() + "/trouble", means);
        const std::string data = dir.str() + "/data", home = dir.str() + "/home";
        const std::map<std::string, std::optional<std::string>> env{
            {"HOME", home}, {"QUILLORY_DATA", data}, {"QUILLORY_API_KEY", std::nullopt}};
        Settings settings;
        settings.folders = {home + "/Documents"};
        settings.minAgeHours = 0;
        settings.logPath = trouble.path() + "/Rename log.csv";
        dir.write("data/settings.json", settings.encode());
        // An earlier log filling its pages but for ten bytes.
        const std::string head =
            std::string(Engine::logHeader) + "\n" + "needs a name from you (not enough to describe),/elsewhere/";
        const std::string tail = ",IMG.png,,2024-01-01\n";
        const std::string log =
            dir.write("trouble/Rename log.csv", head + std::string(8192 - 10 - head.size() - tail.size(), 'x') + tail);
        const std::string before = readFile(log);
        std::vector<std::pair<std::string, std::string>> files;
        for (const char* name : {"Harbour notes.txt", "Lantern list.txt", "Orchard plan.txt"})
            files.emplace_back(dir.write(std::string("home/Documents/") + name, name), name);

        trouble.begin(Trouble::full, 8192);
        const std::string said = dir.str() + "/said";
        const int wait = inChild([&] {
            trouble.enter();
            const RunResult sweep = runQuillory({"sweep"}, env);
            const RunResult status = runQuillory({"status"}, env);
            std::ofstream(said) << sweep.out << "--\n" << status.err;
            ::_exit(sweep.status == 0 && status.status == 0 ? 0 : 1);
        });
        ASSERT_TRUE(WIFEXITED(wait) && WEXITSTATUS(wait) == 0) << readFile(said);
        const std::string text = readFile(said);
        const std::size_t cut = text.find("--\n");
        ASSERT_NE(cut, std::string::npos) << text;
        EXPECT_TRUE(text.substr(0, cut).ends_with("Renamed 1 file. 2 skipped for safety.\n")) << text;
        // Nor can status record the pending rename; it says so in one line and leaves it pending.
        const std::string warned = text.substr(cut + 3);
        EXPECT_TRUE(warned.starts_with("quillory: warning: could not record the rename of " + home + "/Documents/"))
            << warned;
        EXPECT_TRUE(warned.ends_with(
            " in " + log + ", kept pending: " + lastError(means == Means::mount ? ENOSPC : EFBIG).message() + "\n"))
            << warned;
        EXPECT_EQ(std::count(warned.begin(), warned.end(), '\n'), 1) << warned;
        EXPECT_EQ(readFile(log), before);
        EXPECT_TRUE(fs::exists(data + "/Pending rename.csv"));

        trouble.end();
        ASSERT_EQ(runQuillory({"status"}, env).status, 0);
        EXPECT_FALSE(fs::exists(data + "/Pending rename.csv"));
        EXPECT_EQ(onlyWholeRowsAdded(before, readFile(log)), "");
        const auto rows = Engine::readLog(settings);
        EXPECT_EQ(everyFileAccountedFor(files, rows), "");
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows.back().status.text(), "renamed");

        const RunResult undo = runQuillory({"undo", Engine::today()}, env);
        EXPECT_EQ(undo.out, "Moved back 1 file.\n");
        for (const auto& [path, content] : files) EXPECT_EQ(readFile(path), content) << path;
    }
}
