#include "model/model.h"

#include <gtest/gtest.h>

#include "engine/rename_log.h"
#include "model_sandbox.h"

using namespace TestSupport;

TEST(Model, RefreshBuildsTheListsAndOnlyAFullOneCountsWaitingFiles) {
    ModelSandbox box;
    const auto realNow = std::chrono::system_clock::now();
    const std::string lastRun = Iso8601::format(realNow - std::chrono::hours(1));
    SweepState{{}, lastRun, "Renamed 1 file."}.save();
    const std::string need = box.home + "/Desktop/IMG_0001.png";
    const std::string waitingFile = box.home + "/Desktop/notes.txt";
    box.dir.write("home/Desktop/IMG_0001.png", "x");
    box.dir.write("home/Desktop/notes.txt", "x");
    Engine::appendLog({{Engine::RowStatus::parse("renamed"), box.home + "/Desktop/a.png", box.home + "/Desktop/b.png",
                        "a.png", "b.png", "2026-01-01"},
                       {Engine::RowStatus::parse("needs a name from you (not enough to describe)"), need, "",
                        "IMG_0001.png", "", "2026-01-02"}},
                      Settings::load());
    // Old enough to be swept: the files are three days old by the clock.
    ScopedClock clock(realNow + std::chrono::hours(72));

    Model model;
    Heard heard(model);
    ASSERT_TRUE(waitFor([&] { return heard.fullRefreshes == 1; }));
    ASSERT_EQ(model.sweeps().size(), 2u);
    EXPECT_EQ(model.sweeps()[0].date, "2026-01-02");
    EXPECT_EQ(model.needs(), (std::vector<NeedItem>{{"IMG_0001.png", need, "~/Desktop"}}));
    EXPECT_EQ(model.lastRun(), Iso8601::parse(lastRun));
    EXPECT_EQ(model.lastResult(), "Renamed 1 file.");
    EXPECT_EQ(model.waiting(), 2);

    box.dir.write("home/Desktop/more notes.txt", "x");
    box.dir.write("home/Desktop/even more notes.txt", "x");
    fs::remove(need);
    model.refresh(false);
    ASSERT_TRUE(waitFor([&] { return heard.minuteRefreshes == 1; }));
    EXPECT_TRUE(model.needs().empty()) << "the file has gone";
    EXPECT_EQ(model.sweeps()[0].needs, 1);
    EXPECT_EQ(model.waiting(), 2) << "a one-minute refresh does not scan";
    model.refresh(true);
    ASSERT_TRUE(waitFor([&] { return heard.fullRefreshes == 2; }));
    EXPECT_EQ(model.waiting(), 3);
}

TEST(Model, FirstStartStampsTheStateAndNothingElse) {
    ModelSandbox box;
    ScopedClock clock(utcTime(2026, 3, 10, 14, 0));
    SweepState{{"/seen/one"}, std::nullopt, "kept"}.save();
    Model model;
    EXPECT_EQ(SweepState::load(), (SweepState{{"/seen/one"}, "2026-03-10T14:00:00Z", "kept"}));
}

TEST(Model, SavesSettingsOnlyWhenTheyChange) {
    ModelSandbox box;
    Model model;
    Heard heard(model);
    ASSERT_TRUE(waitFor([&] { return heard.fullRefreshes == 1; }));
    const Settings original = model.settings();
    fs::remove(Settings::file());

    model.setSettings(original);
    EXPECT_FALSE(fs::exists(Settings::file())) << "an equal value writes nothing";

    Settings toggled = original;
    toggled.addDate = !toggled.addDate;
    model.setSettings(toggled);
    EXPECT_EQ(Settings::load(), toggled);
    fs::remove(Settings::file());
    model.setSettings(original);
    EXPECT_EQ(Settings::load(), original) << "toggling back writes again";
    EXPECT_EQ(model.settings(), original);
}

namespace {

struct TickCase {
    const char* what;
    std::optional<std::string> lastRun;  // in the state before the model starts
    bool welcomed;
    std::set<std::int64_t> days;
    TimePoint now;
    int sweeps;
};

}  // namespace

TEST(Model, TickSweepsOnceForMissedTimesAndOnlyAfterWelcome) {
    ScopedTimeZone zone("America/New_York");
    const Schedule defaults;
    const TimePoint saturday = utcTime(2026, 3, 14, 14, 0);  // 10:00 EDT
    const TickCase cases[] = {
        {"asleep from Monday to Saturday, across Tuesday and Friday", "2026-03-09T16:00:00Z", true, defaults.days,
         saturday, 1},
        {"first start on Tuesday 10:00, after that day's time", std::nullopt, true, defaults.days,
         utcTime(2026, 3, 10, 14, 0), 0},
        {"not welcomed yet", "2026-03-09T16:00:00Z", false, defaults.days, saturday, 0},
        {"no weekday chosen", "2026-03-09T16:00:00Z", true, {}, saturday, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ModelSandbox box(c.welcomed);
        Settings s = Settings::load();
        s.schedule.days = c.days;
        s.save();
        if (c.lastRun) SweepState{{}, c.lastRun, std::nullopt}.save();
        ScopedClock clock(c.now);

        Model model;
        Heard heard(model);
        ASSERT_TRUE(waitFor([&] { return heard.fullRefreshes == 1; }));
        model.tick();
        EXPECT_EQ(model.running(), c.sweeps == 1);
        model.tick();  // while the sweep runs: a refresh only
        ASSERT_TRUE(waitFor([&] {
            return heard.minuteRefreshes == 2 && !model.running() &&
                   heard.fullRefreshes == 1 + int(heard.sweeps.size());
        }));
        model.tick();  // the sweep's lastRun is later than every due time
        ASSERT_TRUE(waitFor([&] { return heard.minuteRefreshes == 3; }));
        EXPECT_FALSE(model.running());
        EXPECT_EQ(int(heard.sweeps.size()), c.sweeps);
        if (c.sweeps) {
            EXPECT_EQ(SweepState::load().lastRun, Iso8601::format(c.now));
        }
    }
}

TEST(Model, SweepNowIgnoresTheWelcomeAndDoesNothingWhileASweepRuns) {
    ModelSandbox box(false);
    Model model;
    Heard heard(model);
    ASSERT_TRUE(waitFor([&] { return heard.fullRefreshes == 1; }));
    model.sweepNow();
    EXPECT_TRUE(model.running());
    model.sweepNow();
    ASSERT_TRUE(waitFor([&] { return !model.running() && heard.fullRefreshes == 2; }));
    ASSERT_EQ(heard.sweeps.size(), 1u);
    EXPECT_EQ(model.lastResult(), heard.sweeps[0].toStdString());
    EXPECT_EQ(model.lastResult(), SweepState::load().lastResult);
}

TEST(Model, UndoMovesTheDayBackAndRefreshesWithoutTouchingRunning) {
    ModelSandbox box;
    const std::string oldPath = box.home + "/Desktop/IMG_0002.png";
    const std::string newPath = box.dir.write("home/Desktop/2026-01-01 Beach.png", "x");
    Engine::appendLog(
        {{Engine::RowStatus::parse("renamed"), oldPath, newPath, "IMG_0002.png", "2026-01-01 Beach.png", "2026-01-01"}},
        Settings::load());
    Model model;
    Heard heard(model);
    bool everRunning = false;
    QObject::connect(&model, &Model::runningChanged, [&] { everRunning = everRunning || model.running(); });
    ASSERT_TRUE(waitFor([&] { return heard.fullRefreshes == 1; }));
    model.undo(QStringLiteral("2026-01-01"));
    ASSERT_TRUE(waitFor([&] { return heard.fullRefreshes == 2; }));
    EXPECT_TRUE(fs::exists(oldPath));
    EXPECT_FALSE(fs::exists(newPath));
    EXPECT_FALSE(everRunning);
    ASSERT_EQ(model.sweeps().size(), 1u) << "the day stays in the History";
    EXPECT_EQ(model.sweeps()[0].renamed, 1);
}

TEST(Model, ALogThatCannotBeWrittenIsTheLastResult) {
    ModelSandbox box;
    SweepState{{}, Iso8601::format(std::chrono::system_clock::now()), "Renamed 0 files. 2 skipped for safety."}.save();
    Settings s = Settings::load();
    s.logPath = "/dev/full";
    s.save();
    Model model;
    Heard heard(model);
    ASSERT_TRUE(waitFor([&] { return heard.fullRefreshes == 1; }));
    EXPECT_EQ(model.lastResult(), "The rename log cannot be written: /dev/full (not a regular file).");
}
