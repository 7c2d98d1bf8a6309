/*
 * Checks clean() against a table of raw strings and the name text expected from each, from
 * forbidden characters and white space to input with nothing left.
 */
#include "describe/clean.h"

#include <gtest/gtest.h>

using Engine::clean;

TEST(Clean, MakesAnyTextSafeForAName) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Forbidden characters vanish without leaving a space, so "Q1/Q2" becomes "Q1Q2", while a run
    // of white space becomes one space.
    const Case cases[] = {
        {"  Report: Q1/Q2 final?  ", "Report Q1Q2 final"},
        {"-- notes ...", "notes"},
        {R"(a\b/c:d*e?f"g<h>i|j)", "abcdefghij"},
        {"Meeting  team notes", "Meeting team notes"},
        {"line one\nline two\tand\r\nthree", "line one line two and three"},
        {"no\u00a0break\u2003em", "no break em"},  // every white-space run, not only ASCII
        {"bell\x07 and\x1b[31m escape\x7f", "bell and[31m escape"},
        {"...", ""},
        {"", ""},
        {"Café – Überblick", "Café – Überblick"},
        {".hidden-", "hidden"},
    };
    for (const auto& c : cases) EXPECT_EQ(clean(c.in), c.out) << c.in;
}
