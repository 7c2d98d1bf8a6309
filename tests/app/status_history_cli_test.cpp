/*
 * Checks what the status and history commands report from the settings, the state file and the
 * rename log in a data directory. `Home` makes that directory and saves the settings; the tests
 * then put state and log rows straight into it, and the program, started with the same directory
 * in its environment, reads them back. Settings are saved and loaded without naming a directory,
 * so those calls are made while a `ScopedDataDir` points them at the right one.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/rename_log.h"
#include "settings/settings.h"
#include "settings/sweep_state.h"
#include "support/support.h"

using namespace TestSupport;
using nlohmann::json;

namespace {

struct Home {
    TempDir dir;
    std::string home = dir.str() + "/home";
    std::string data = dir.str() + "/data";
    std::map<std::string, std::optional<std::string>> env{
        {"HOME", home}, {"QUILLORY_DATA", data}, {"XDG_CONFIG_HOME", dir.str() + "/config"}};

    Home(std::set<std::int64_t> days) {
        fs::create_directories(home + "/Desktop");
        fs::create_directories(data);
        ScopedDataDir scoped(data, home);
        Settings s;
        s.folders = {home + "/Desktop"};
        s.schedule.days = std::move(days);
        s.save();
    }
    // A wrong exit status is noted and the test goes on, but output that is not JSON makes `parse`
    // throw, which ends the test.
    json run(const std::string& command) const {
        const auto r = runQuillory({command, "--json"}, env);
        EXPECT_EQ(r.status, 0) << r.err;
        return json::parse(r.out);
    }
};

}  // namespace

TEST(StatusCommand, GivesEveryFieldWithAbsentOnesAsNull) {
    // With no weekday chosen there is no sweep to come, hence the null `nextSweep`.
    Home h({});
    const json empty = h.run("status");
    EXPECT_EQ(empty, (json{{"lastRun", nullptr},
                           {"lastResult", nullptr},
                           {"nextSweep", nullptr},
                           {"waiting", 0},
                           {"needs", json::array()},
                           {"review", json::array()}}));

    const std::string need = h.dir.write("home/Desktop/IMG_0003.png", "x");
    const std::string skip = h.dir.write("home/Desktop/notes.txt", "x");
    h.dir.write("data/state.json", R"({"seen":[],"lastRun":"2026-11-05T11:00:00Z","lastResult":"Renamed 2 files."})");
    {
        ScopedDataDir scoped(h.data, h.home);
        // Each row holds status, old path, new path, old name, new name and day. A file that needs
        // a name has no new path or new name yet.
        Engine::appendLog({{Engine::RowStatus::parse("needs a name from you (not enough to describe)"), need, "",
                            "IMG_0003.png", "", "2026-11-05"},
                           {Engine::RowStatus::parse("skipped: referenced by plan.md"), skip, h.home + "/Desktop/x.txt",
                            "notes.txt", "x.txt", "2026-11-05"}},
                          Settings::load());
        Settings s = Settings::load();
        s.schedule.days = {1, 2, 3, 4, 5, 6, 7};
        s.save();
    }
    const json full = h.run("status");
    EXPECT_EQ(full["lastRun"], "2026-11-05T11:00:00Z");
    EXPECT_EQ(full["lastResult"], "Renamed 2 files.");
    ASSERT_TRUE(full["nextSweep"].is_string()) << full.dump();
    const auto next = Iso8601::parse(full["nextSweep"].get<std::string>());
    ASSERT_TRUE(next);
    EXPECT_GT(*next, std::chrono::system_clock::now());
    // At 09:01 the next sweep is 23 hours 59 minutes off; a day on which the clocks go back adds
    // an hour, and 25 still covers it.
    EXPECT_LE(*next, std::chrono::system_clock::now() + std::chrono::hours(25)) << "every day at 09:00";
    EXPECT_TRUE(full["waiting"].is_number_integer());
    EXPECT_EQ(full["needs"], (json::array({{{"name", "IMG_0003.png"}, {"path", need}, {"folder", "~/Desktop"}}})));
    EXPECT_EQ(full["review"],
              (json::array({{{"name", "notes.txt"}, {"path", skip}, {"reason", "referenced by plan.md"}}})));
}

TEST(HistoryCommand, ListsTheDaysNewestFirstWithTheirRenames) {
    Home h({3, 6});
    EXPECT_EQ(h.run("history"), json::array());
    {
        ScopedDataDir scoped(h.data, h.home);
        const std::string d = h.home + "/Desktop/";
        // The rows of 2026-01-01 stand on either side of the one for 2026-01-02, so the days must
        // be gathered by date and not by neighbouring rows. None of these files is ever created;
        // the list comes from the log.
        Engine::appendLog(
            {{Engine::RowStatus::parse("renamed"), d + "a.png", d + "2026-01-01 A.png", "a.png", "2026-01-01 A.png",
              "2026-01-01"},
             {Engine::RowStatus::parse("FAILED: Permission denied"), d + "b", d + "c", "b", "c", "2026-01-02"},
             {Engine::RowStatus::parse("skipped: name too long"), d + "e", d + "f", "e", "f", "2026-01-01"}},
            Settings::load());
    }
    const json history = h.run("history");
    // The failed rename counts as none of the three, yet its day is listed, with zeros and no
    // items. The skipped row is counted but is no item.
    EXPECT_EQ(history, json::parse(R"([
      {"date": "2026-01-02", "renamed": 0, "skipped": 0, "needs": 0, "items": []},
      {"date": "2026-01-01", "renamed": 1, "skipped": 1, "needs": 0,
       "items": [{"old": "a.png", "new": "2026-01-01 A.png", "path": ")" +
                                   h.home + R"(/Desktop/2026-01-01 A.png"}]}
    ])"));
    const auto text = runQuillory({"history"}, h.env);
    EXPECT_EQ(text.out,
              "2026-01-02  renamed 0, skipped 0, need a name 0\n"
              "2026-01-01  renamed 1, skipped 1, need a name 0\n"
              "  a.png -> 2026-01-01 A.png\n");
}
