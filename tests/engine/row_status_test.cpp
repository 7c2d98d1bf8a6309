/*
 * Pins the wording of a row's status in both directions, between the text a log holds and the
 * outcome and detail read from it. One test starts from texts: each table entry is parsed into a
 * RowStatus and a RowStatusView, both are compared with the table and converted into each other,
 * and the text is written back. The other starts from the functions that make a status and sends
 * their text through the parser. As both compare with literal texts, changing a wording fails here
 * even if writer and parser still agree.
 */
#include "engine/row_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Engine::Outcome;
using Engine::RowStatus;

namespace {

struct Case {
    std::string text;  // as a log holds it
    Outcome outcome;
    // What follows the exact prefix "FAILED: " or "skipped: ", space included. Where only the
    // first word matches, the whole text is the detail: "FAILED:Permission denied" keeps its 24
    // characters. It stays empty for outcomes without a detail, so "moved" and "Renamed" differ in
    // their text alone.
    std::string detail;
};

// Every status text the log holds, ours and those of rows written otherwise.
const std::vector<Case> logTexts = {
    {"renamed", Outcome::renamed, ""},
    {"CHECK", Outcome::check, ""},
    {"FAILED: Permission denied", Outcome::failed, "Permission denied"},
    {"FAILED: No space left on device", Outcome::failed, "No space left on device"},
    {"FAILED: ", Outcome::failed, ""},
    {"skipped: file not found", Outcome::skipped, "file not found"},
    {"skipped: name too long", Outcome::skipped, "name too long"},
    {"skipped: two files would get the same name", Outcome::skipped, "two files would get the same name"},
    {"skipped: a file with that name already exists", Outcome::skipped, "a file with that name already exists"},
    {"skipped: referenced by ~/Documents/notes.md", Outcome::skipped, "referenced by ~/Documents/notes.md"},
    {"skipped: referenced by ~/skipped: odd/a, \"b\".txt", Outcome::skipped,
     "referenced by ~/skipped: odd/a, \"b\".txt"},
    {"skipped: ", Outcome::skipped, ""},
    {"needs a name from you (not enough to describe)", Outcome::needsName, ""},
    // Worded otherwise (a log edited by hand): known by the first word, kept as written.
    {"FAILED", Outcome::failed, "FAILED"},
    {"FAILED:Permission denied", Outcome::failed, "FAILED:Permission denied"},
    {"skipped", Outcome::skipped, "skipped"},
    {"skipped because", Outcome::skipped, "skipped because"},
    {"needs a name", Outcome::needsName, ""},
    // Not ours at all, or ours in another case or with more after it.
    {"", Outcome::other, ""},
    {"Renamed", Outcome::other, ""},
    {"renamed ", Outcome::other, ""},
    {"check", Outcome::other, ""},
    {"CHECKED", Outcome::other, ""},
    {"failed: x", Outcome::other, ""},
    {"Skipped: x", Outcome::other, ""},
    {"moved", Outcome::other, ""},
};

}  // namespace

TEST(RowStatus, EveryLogTextReadsAsItsOutcomeAndWritesBackUnchanged) {
    for (const Case& c : logTexts) {
        SCOPED_TRACE(c.text);
        const RowStatus s = RowStatus::parse(c.text);
        EXPECT_EQ(s.outcome(), c.outcome);
        EXPECT_EQ(s.detail(), c.detail);
        // Outcome and detail are not enough to rebuild the text: "needs a name" gives needsName
        // with an empty detail, yet must come back as written and not in the longer standard
        // wording.
        EXPECT_EQ(s.text(), c.text);
        EXPECT_EQ(RowStatus::parse(s.text()), s);

        const Engine::RowStatusView v = Engine::RowStatusView::parse(c.text);
        EXPECT_EQ(v.outcome, c.outcome);
        EXPECT_EQ(v.detail, c.detail);
        EXPECT_EQ(v.text, c.text);
        EXPECT_EQ(RowStatus(v), s);
        const Engine::RowStatusView back = s.view();
        EXPECT_EQ(back.outcome, v.outcome);
        EXPECT_EQ(back.detail, v.detail);
        EXPECT_EQ(back.text, v.text);
    }
}

TEST(RowStatus, EveryStatusWeMakeReadsBackAsItself) {
    struct Made {
        RowStatus status;
        std::string text;
        Outcome outcome;
        std::string detail;
    };
    // The texts are spelled out here instead of taken from the status, so a changed wording cannot
    // pass by agreeing with itself.
    const std::vector<Made> made = {
        {RowStatus::renamed(), "renamed", Outcome::renamed, ""},
        {RowStatus::check(), "CHECK", Outcome::check, ""},
        {RowStatus::failed("Permission denied"), "FAILED: Permission denied", Outcome::failed, "Permission denied"},
        {RowStatus::failed(""), "FAILED: ", Outcome::failed, ""},
        {RowStatus::skipped(Engine::Skip::notFound), "skipped: file not found", Outcome::skipped, "file not found"},
        {RowStatus::skipped(Engine::Skip::tooLong), "skipped: name too long", Outcome::skipped, "name too long"},
        {RowStatus::skipped(Engine::Skip::sameName), "skipped: two files would get the same name", Outcome::skipped,
         "two files would get the same name"},
        {RowStatus::skipped(Engine::Skip::taken), "skipped: a file with that name already exists", Outcome::skipped,
         "a file with that name already exists"},
        {RowStatus::skipped(std::string(Engine::Skip::referencedBy) + "~/Documents/notes.md"),
         "skipped: referenced by ~/Documents/notes.md", Outcome::skipped, "referenced by ~/Documents/notes.md"},
        {RowStatus::needsName(), "needs a name from you (not enough to describe)", Outcome::needsName, ""},
    };
    for (const Made& m : made) {
        SCOPED_TRACE(m.text);
        EXPECT_EQ(m.status.text(), m.text);
        EXPECT_EQ(m.status.outcome(), m.outcome);
        EXPECT_EQ(m.status.detail(), m.detail);
        const RowStatus read = RowStatus::parse(m.status.text());
        // The parts are compared after the whole so that a failure shows which of them was lost on
        // the way through the text.
        EXPECT_EQ(read, m.status);
        EXPECT_EQ(read.outcome(), m.status.outcome());
        EXPECT_EQ(read.detail(), m.status.detail());
    }
    // A status made without arguments has the same outcome as the empty text in the table above.
    EXPECT_TRUE(RowStatus().empty());
    EXPECT_EQ(RowStatus().outcome(), Outcome::other);
}
