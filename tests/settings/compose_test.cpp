#include <gtest/gtest.h>

#include "engine/today.h"
#include "settings/date_style.h"
#include "settings/settings.h"
#include "support/support.h"

using namespace TestSupport;

TEST(Compose, EveryStylePositionAndSeparator) {
    ScopedTimeZone zone("Europe/Berlin");
    const TimePoint date = localTime(2026, 11, 5, 12);
    const std::map<DateStyle, std::string> stamps = {{DateStyle::iso, "2026-11-05"},
                                                     {DateStyle::compact, "20261105"},
                                                     {DateStyle::month, "2026-11"},
                                                     {DateStyle::shortYear, "26-11-05"},
                                                     {DateStyle::us, "11-05-2026"}};
    const std::map<Separator, std::string> seps = {
        {Separator::space, " "}, {Separator::dash, " - "}, {Separator::underscore, "_"}};
    for (DateStyle style : allCases<DateStyle>())
        for (DatePosition pos : allCases<DatePosition>())
            for (Separator sep : allCases<Separator>()) {
                Settings s;
                s.dateStyle = style;
                s.datePosition = pos;
                s.separator = sep;
                const std::string stamp = stamps.at(style), text = seps.at(sep);
                const std::string expected = pos == DatePosition::start ? stamp + text + "Quarterly budget.xlsx"
                                                                        : "Quarterly budget" + text + stamp + ".xlsx";
                EXPECT_EQ(s.compose(date, "Quarterly budget", ".xlsx"), expected);
                s.addDate = false;
                EXPECT_EQ(s.compose(date, "Quarterly budget", ".xlsx"), "Quarterly budget.xlsx");
            }
}

TEST(Compose, EmptyPartsAreJoinedAsTheyAre) {
    ScopedTimeZone zone("UTC");
    const Settings s;
    const TimePoint date = localTime(2026, 11, 5, 12);
    EXPECT_EQ(s.compose(date, "Notes", ""), "2026-11-05 Notes");
    EXPECT_EQ(s.compose(date, "", ".png"), "2026-11-05 .png");
}

TEST(DateStamp, UsesTheLocalDayNotTheUtcDay) {
    {
        ScopedTimeZone zone("America/Los_Angeles");
        // 30 November, 23:30 in California is already 1 December in UTC.
        const TimePoint lateEvening = localTime(2026, 11, 30, 23, 30);
        EXPECT_EQ(format(DateStyle::iso, lateEvening), "2026-11-30");
        ScopedClock clock(lateEvening);
        EXPECT_EQ(Engine::today(), "2026-11-30");
    }
    {
        ScopedTimeZone zone("Asia/Tokyo");
        const TimePoint t = utcTime(2026, 12, 31, 16, 0);
        EXPECT_EQ(format(DateStyle::compact, t), "20270101");
    }
}

TEST(DateStamp, LabelsFollowTheSampleDate) {
    ScopedTimeZone zone("UTC");
    EXPECT_EQ(label(DateStyle::iso), "2026-11-05  (sorts best)");
    EXPECT_EQ(label(DateStyle::compact), "20261105");
    EXPECT_EQ(label(DateStyle::month), "2026-11");
    EXPECT_EQ(label(DateStyle::shortYear), "26-11-05");
    EXPECT_EQ(label(DateStyle::us), "11-05-2026");
    EXPECT_EQ(label(DatePosition::start), "At the start");
    EXPECT_EQ(label(DatePosition::end), "At the end");
    EXPECT_EQ(label(Separator::space), "Space");
    EXPECT_EQ(label(Separator::dash), "Space, dash, space");
    EXPECT_EQ(label(Separator::underscore), "Underscore");
    EXPECT_EQ(label(DateSource::original), "Original date");
    EXPECT_EQ(label(DateSource::saved), "Date last saved");
    EXPECT_EQ(sampleDate(), utcTime(2026, 11, 5, 12));
}

TEST(DateStamp, StrictDayParsing) {
    ScopedTimeZone zone("America/New_York");
    EXPECT_EQ(parseDay("2024-05-01", "yyyy-MM-dd"), localTime(2024, 5, 1));
    EXPECT_EQ(parseDay("20231224", "yyyyMMdd"), localTime(2023, 12, 24));
    const std::pair<const char*, const char*> bad[] = {{"20231324", "yyyyMMdd"},  {"20230230", "yyyyMMdd"},
                                                       {"2024-5-1x", "yyyy-MM-dd"}, {"2024-05-01 ", "yyyy-MM-dd"},
                                                       {"", "yyyy-MM-dd"},          {"2024-02-30", "yyyy-MM-dd"}};
    for (const auto& [text, pattern] : bad) EXPECT_EQ(parseDay(text, pattern), std::nullopt) << text;
}
