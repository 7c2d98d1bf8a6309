/*
 * Checks how SweepState is read from and written to its JSON file, and how Iso8601 turns instants
 * into text and back. The state tests share a fixture that points the data folder at a fresh
 * temporary one, so what they save, overwrite or remove stays inside it. The Iso8601 tests need no
 * files and compare against instants built by utcTime.
 */
#include "settings/sweep_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/support.h"

using namespace TestSupport;

class StateFile : public ::testing::Test {
protected:
    TempDir dir;
    // Declared after dir because it takes its path; destruction runs the other way, so the
    // override ends before the folder is removed.
    ScopedDataDir data{dir.str()};
};

TEST_F(StateFile, LoadTable) {
    struct Case {
        const char* name;
        // nullopt means no file at all, which is a different case from a file of zero length.
        std::optional<std::string> file;
        SweepState expected;
    };
    const std::vector<Case> cases = {
        {"missing", std::nullopt, {}},
        {"empty", "", {}},
        {"empty object: seen is required", "{}", {}},
        {"only lastRun", R"({"lastRun":"2026-11-05T11:00:00Z"})", {}},
        {"seen not a list", R"({"seen":"/a"})", {}},
        {"seen with a number", R"({"seen":["/a",1]})", {}},
        {"lastRun a number", R"({"seen":[],"lastRun":5})", {}},
        {"nulls are absent", R"({"seen":["/a"],"lastRun":null,"lastResult":null})", {{"/a"}, {}, {}}},
        {"full", R"({"seen":["/a","/b"],"lastRun":"2026-11-05T11:00:00Z","lastResult":"Renamed 2 files.","x":1})",
         {{"/a", "/b"}, "2026-11-05T11:00:00Z", "Renamed 2 files."}},
        {"lastRun in another form is kept as text", R"({"seen":[],"lastRun":"2026-11-05 11:00"})",
         {{}, "2026-11-05 11:00", {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before left; remove does not fail when there is no file, as in the
        // first case.
        std::filesystem::remove(SweepState::file());
        if (c.file) dir.write("state.json", *c.file);
        EXPECT_EQ(SweepState::load(), c.expected);
    }
}

TEST_F(StateFile, SaveIsCompactAndOmitsAbsentFields) {
    SweepState{{"/a"}, std::nullopt, std::nullopt}.save();
    EXPECT_EQ(readFile(SweepState::file()), R"({"seen":["/a"]})");
    // The second path holds a comma and double quotes, so the round trip works only if the quotes
    // are escaped in the JSON.
    const SweepState full{{"/a", "/b,\"c\""}, "2026-11-05T11:00:00Z", "Renamed 1 file."};
    full.save();
    EXPECT_EQ(SweepState::load(), full);
}

TEST_F(StateFile, ReadersNeverSeeAHalfWrittenFile) {
    SweepState big;
    // About 800 KB of text (20000 paths of 37 to 41 characters), so that a write lasts long enough
    // for the reader to meet it midway.
    for (int i = 0; i < 20000; ++i) big.seen.push_back("/home/ann/Downloads/file number " + std::to_string(i) + ".pdf");
    big.save();
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done) {
            // Each save holds the same number of paths, so another size means load met a missing
            // or partial file. The main thread changes only lastResult meanwhile, which keeps this
            // read of big.seen free of a data race.
            if (SweepState::load().seen.size() != big.seen.size()) ++torn;
        }
    });
    for (int i = 0; i < 30; ++i) {
        big.lastResult = "sweep " + std::to_string(i);
        big.save();
    }
    done = true;
    reader.join();
    EXPECT_EQ(torn, 0);
}

TEST(Iso8601, FormatsUtcWithZAndWholeSeconds) {
    const TimePoint t = utcTime(2026, 11, 5, 11, 0, 0) + std::chrono::milliseconds(750);
    EXPECT_EQ(Iso8601::format(t), "2026-11-05T11:00:00Z");
    ScopedTimeZone zone("America/Los_Angeles");
    EXPECT_EQ(Iso8601::format(t), "2026-11-05T11:00:00Z") << "the local zone plays no part";
}

TEST(Iso8601, ParsesOnlyTheInternetDateTimeForm) {
    EXPECT_EQ(Iso8601::parse("2026-11-05T11:00:00Z"), utcTime(2026, 11, 5, 11));
    // 12:30 in a zone 1:30 ahead of UTC is 11:00 UTC.
    EXPECT_EQ(Iso8601::parse("2026-11-05T12:30:00+01:30"), utcTime(2026, 11, 5, 11));
    EXPECT_EQ(Iso8601::parse("2024-02-29T23:59:59Z"), utcTime(2024, 2, 29, 23, 59, 59));
    // The last entry looks in range, but its offset of -00:01 makes it 23:48:16 UTC, past the
    // latest second accepted below.
    for (const char* bad : {"2026-11-05T11:00:00", "2026-11-05 11:00:00Z", "2026-11-05T11:00:00.5Z", "2026-11-05",
                            "2026-13-05T11:00:00Z", "2023-02-29T11:00:00Z", "2026-11-05T24:00:00Z", "",
                            "2026-11-05T11:00:00Zx", "26-11-05T11:00:00Z", "2026-11-05T11:00:00z",
                            // beyond the years a TimePoint holds
                            "1012-02-29T00:00:00+14:00", "0000-01-01T00:00:00Z", "9999-12-31T23:59:59Z",
                            "1677-09-21T00:12:43Z", "2262-04-11T23:47:17Z", "2262-04-11T23:47:16-00:01"}) {
        EXPECT_EQ(Iso8601::parse(bad), std::nullopt) << bad;
    }
    for (const char* edge : {"1677-09-21T00:12:44Z", "2262-04-11T23:47:16Z", "1900-01-01T00:00:00Z"}) {
        const auto t = Iso8601::parse(edge);
        ASSERT_TRUE(t) << edge;
        EXPECT_EQ(Iso8601::format(*t), edge);
    }
}
