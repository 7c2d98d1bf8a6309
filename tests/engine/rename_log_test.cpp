#include "engine/rename_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <utility>

#include "base/text.h"
#include "engine/log_follower.h"
#include "sandbox.h"

using namespace Engine;
using namespace TestSupport;

namespace {
const std::string header = "status,old_path,new_path,old_name,new_name,run_date\n";

// A row for each name that can trouble a CSV reader, and an empty row.
std::vector<LogRow> hostileRows() {
    const std::string names[] = {
        "Receipt, Acme.pdf",
        "say \"hi\".txt",
        "\"",
        "\"\"quoted\"\"",
        "two\nlines.txt",
        "ends in LF\n",
        "carriage\rreturn.txt",
        "windows\r\nline.txt",
        "\r",
        "Café – Überblick 日本語 🧑‍💻.md",
        "e\u0301 decomposed.txt",
        "\u0301 starts with a combining mark",
        "comma then mark ,\u0301 quote then mark \"\u0301",
        "ends with a prepended mark \u0600",
        ",",
        " ",
        std::string(236, 'a') + ".pdf",              // 240 bytes
        std::string(233, 'a') + "\u00e9\u00e9.pdf",  // 241 bytes
    };
    std::vector<LogRow> rows;
    for (const auto& n : names)
        rows.push_back({Engine::RowStatus::parse("renamed"), "/h/" + n, "/h/new " + n, n, "new " + n, "2024-05-03"});
    rows.push_back({Engine::RowStatus(), "", "", "", "", ""});
    return rows;
}

// The rules of the log's CSV applied one byte at a time, the plainest way, to hold the
// reader against.
std::vector<std::vector<std::string>> parsePlainly(std::string_view t) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (quoted) {
            if (c == '"' && i + 1 < t.size() && t[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(std::exchange(field, {}));
        } else if (c == '\n' || (c == '\r' && i + 1 < t.size() && t[i + 1] == '\n')) {
            if (c == '\r') ++i;
            row.push_back(std::exchange(field, {}));
            rows.push_back(std::exchange(row, {}));
        } else {
            field += c;
        }
    }
    if (!field.empty() || !row.empty()) {
        row.push_back(field);
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

TEST(RenameLog, FirstAppendCreatesTheHeaderLaterOnesAddRows) {
    Sandbox box;
    EXPECT_TRUE(readLog(box.settings).empty());
    appendLog({{Engine::RowStatus::parse("renamed"), "/h/Desktop/IMG_1.png", "/h/Desktop/2024-05-01 Cat.png",
                "IMG_1.png", "2024-05-01 Cat.png", "2024-05-03"}},
              box.settings);
    appendLog({{Engine::RowStatus::parse("skipped: file not found"), "/h/a, b.txt", "/h/c.txt", "a, b.txt", "c.txt",
                "2024-05-03"},
               {Engine::RowStatus::parse("needs a name from you (not enough to describe)"), "/h/x.png", "", "x.png", "",
                "2024-05-03"}},
              box.settings);
    EXPECT_EQ(box.log(), header +
                             "renamed,/h/Desktop/IMG_1.png,/h/Desktop/2024-05-01 Cat.png,IMG_1.png,2024-05-01 Cat.png,"
                             "2024-05-03\n"
                             "skipped: file not found,\"/h/a, b.txt\",/h/c.txt,\"a, b.txt\",c.txt,2024-05-03\n"
                             "needs a name from you (not enough to describe),/h/x.png,,x.png,,2024-05-03\n");
    EXPECT_EQ(readLog(box.settings).size(), 3u);
    // No temporary file is left beside the new log.
    EXPECT_EQ(std::distance(fs::directory_iterator(box.data), fs::directory_iterator()), 1);
}

TEST(RenameLog, QuotingFollowsTheFieldsContent) {
    EXPECT_EQ(csvQuote("Receipt, Acme.pdf"), "\"Receipt, Acme.pdf\"");
    EXPECT_EQ(csvQuote("say \"hi\".txt"), "\"say \"\"hi\"\".txt\"");
    EXPECT_EQ(csvQuote("two\nlines"), "\"two\nlines\"");
    EXPECT_EQ(csvQuote("carriage\rreturn"), "carriage\rreturn");
    EXPECT_EQ(csvQuote("plain"), "plain");
    EXPECT_EQ(csvQuote(""), "");
}

TEST(RenameLog, HostileNamesSurviveTheRoundTrip) {
    Sandbox box;
    const std::vector<LogRow> rows = hostileRows();
    ASSERT_EQ(rows[rows.size() - 3].oldName.size(), 240u);
    ASSERT_EQ(rows[rows.size() - 2].oldName.size(), 241u);
    appendLog(rows, box.settings);
    EXPECT_EQ(readLog(box.settings), rows);
    // The same rows with Windows line ends between them read the same.
    std::string text = box.log();
    std::string crlf;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') quoted = !quoted;
        if (c == '\n' && !quoted) crlf += '\r';
        crlf += c;
    }
    auto windows = parseCSV(crlf);
    auto unix = parseCSV(text);
    EXPECT_EQ(windows, unix);
}

TEST(RenameLog, ParsesLikeTheLogIsWritten) {
    using Rows = std::vector<std::vector<std::string>>;
    EXPECT_EQ(parseCSV(""), Rows{});
    EXPECT_EQ(parseCSV("a,b\n"), (Rows{{"a", "b"}}));
    EXPECT_EQ(parseCSV("a,b"), (Rows{{"a", "b"}}));
    EXPECT_EQ(parseCSV("a,b\r\nc\r\n"), (Rows{{"a", "b"}, {"c"}}));
    EXPECT_EQ(parseCSV("a\n\nb\n"), (Rows{{"a"}, {""}, {"b"}}));
    EXPECT_EQ(parseCSV("a\rb,c\n"), (Rows{{"a\rb", "c"}}));
    EXPECT_EQ(parseCSV("x\"in\"y,\"q\"\"\"\n"), (Rows{{"xiny", "q\""}}));
    EXPECT_EQ(parseCSV("a,\n"), (Rows{{"a", ""}}));
    EXPECT_EQ(parseCSV("\"open,\nstill open"), (Rows{{"open,\nstill open"}}));
}

TEST(RenameLog, ParsesAsThePlainRulesDo) {
    // Short texts of the characters that matter, in every mix: the reader's fast paths for
    // plain and simply quoted fields must read exactly what the rules say.
    const std::string_view pieces[] = {"a", "bc", ",", "\"", "\"\"", "\n", "\r", "\r\n", "\u00e9"};
    std::mt19937 random(20261216);
    for (int n = 0; n < 40000; ++n) {
        std::string text;
        const int length = static_cast<int>(random() % 14);
        for (int k = 0; k < length; ++k) text += pieces[random() % std::size(pieces)];
        ASSERT_EQ(parseCSV(text), parsePlainly(text)) << testing::PrintToString(text);
    }
}

TEST(RenameLog, ReadsTheSameWhateverPiecesTheFileArrivesIn) {
    // Rows cut anywhere between two reads: inside quotes, between a quote and its double,
    // between a carriage return and its line feed, inside a character.
    Sandbox box;
    const std::vector<LogRow> rows = hostileRows();
    appendLog(rows, box.settings);
    for (const std::size_t chunk : {1, 2, 3, 5, 7, 16, 61, 4096}) {
        std::vector<LogRow> got;
        LogFollower follower(chunk);
        const auto outcome = follower.read(
            box.settings.logURL(), [] {},
            [&](const LogRowView& r) {
                got.push_back({Engine::RowStatus(r.status), std::string(r.oldPath), std::string(r.newPath),
                               std::string(r.oldName), std::string(r.newName), std::string(r.runDate)});
            });
        EXPECT_EQ(outcome, LogFollower::Outcome::whole) << chunk;
        EXPECT_EQ(got, rows) << "read " << chunk << " bytes at a time";
    }
}

TEST(RenameLog, ReadsDamagedAndShortRowsLeniently) {
    Sandbox box;
    const std::string path = box.settings.logURL();
    box.dir.write("data/Rename log.csv",
                  header +
                      "renamed,/h/a.txt,/h/b.txt,a.txt,b.txt\n"  // five fields: no run date
                      "renamed,/h/c.txt,/h/d.txt,c.txt,d.txt,2024-05-03,extra,more\n"
                      "skipped: cut,/h/e.txt,/h/f.txt\n"  // too short: left out
                      "renamed,\"/h/g.txt,/h/h.txt");     // cut short inside quotes
    auto rows = readLog(box.settings);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (LogRow{Engine::RowStatus::parse("renamed"), "/h/a.txt", "/h/b.txt", "a.txt", "b.txt", ""}));
    EXPECT_EQ(rows[1].runDate, "2024-05-03");

    // Rows appended after the damaged line stay readable.
    const LogRow next{Engine::RowStatus::parse("renamed"), "/h/x.txt", "/h/y.txt", "x.txt", "y.txt", "2024-05-04"};
    appendLog({next}, box.settings);
    EXPECT_EQ(readLog(box.settings).back(), next);
    box.dir.write("data/Rename log.csv", header + "renamed,/h/a.txt,/h/b.txt,a.txt,b.tx");  // cut outside quotes
    appendLog({next}, box.settings);
    rows = readLog(box.settings);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.back(), next);

    box.dir.write("data/Rename log.csv", header + "renamed,/h/\xff\xfe.txt,/h/b.txt,a,b,2024-05-03\n");
    EXPECT_TRUE(readLog(box.settings).empty()) << "a row that is not UTF-8 is left out";
}

TEST(RenameLog, ARowThatCannotBeReadIsLeftOutAndCounted) {
    Sandbox box;
    const std::string good = "renamed,/h/a.txt,/h/b.txt,a.txt,b.txt,2024-05-03\n";
    const std::string text = header + "renamed,/h/Caf\xe9.txt,/h/b.txt,Caf\xe9.txt,b.txt,2024-05-03\n" + good +
                             "skipped: cut,/h/e.txt\n" + "\n" + good + "renamed,\"/h/\xff\n\",/h/c,c,d,2024-05-03\n" +
                             good;
    box.dir.write("data/Rename log.csv", text);
    std::size_t unreadable = 99;
    std::vector<std::string> dates;
    EXPECT_TRUE(forEachLogRow(
        box.settings, [&](const LogRowView& r) { dates.emplace_back(r.runDate); }, &unreadable));
    EXPECT_EQ(dates, (std::vector<std::string>{"2024-05-03", "2024-05-03", "2024-05-03"}));
    EXPECT_EQ(unreadable, 3u) << "not UTF-8, too few fields, not UTF-8 inside quotes; an empty line is no row";
    EXPECT_EQ(readLog(box.settings).size(), 3u);
    EXPECT_EQ(box.log(), text) << "the log is left as it is";

    // A last row still being written is not one that cannot be read.
    std::ofstream(box.settings.logURL(), std::ios::app | std::ios::binary) << "renamed,/h/x,/h/y,\xc3";
    EXPECT_TRUE(forEachLogRow(
        box.settings, [](const LogRowView&) {}, &unreadable));
    EXPECT_EQ(unreadable, 3u);
    EXPECT_EQ(readLog(box.settings).size(), 3u);

    EXPECT_EQ(unreadableRowsNotice(0), "");
    EXPECT_EQ(unreadableRowsNotice(1), "The rename log has 1 row that cannot be read; it is left as it is.");
    EXPECT_EQ(unreadableRowsNotice(4), "The rename log has 4 rows that cannot be read; they are left as they are.");
}

TEST(RenameLog, ReadsRowByRowAsAPlainReferenceDoes) {
    // Logs of good rows, rows not in UTF-8, short rows and empty lines in every mix, read in
    // pieces of any size: the rows given and the count left out are what reading each line on
    // its own gives.
    const std::string_view lines[] = {"renamed,/h/a.txt,/h/b.txt,a.txt,b.txt,2024-05-03",
                                      "renamed,/h/\u00e9,/h/b,\u00e9,b,2024-05-04",
                                      "renamed,/h/\xe9,/h/b,\xe9,b,2024-05-05",
                                      "skipped,/h/a,/h/b",
                                      "renamed,/h/a,/h/b,a,b",
                                      "",
                                      "x,\xc3\xa9,\xc3,d,e,2024-05-06",
                                      "needs a name,/h/x.png,,x.png,,2024-05-07,extra"};
    std::mt19937 random(20270104);
    for (int n = 0; n < 400; ++n) {
        Sandbox box;
        std::string text = header;
        std::vector<std::string> want;
        std::size_t wantBad = 0;
        const int count = static_cast<int>(random() % 12);
        for (int k = 0; k < count; ++k) {
            const std::string_view line = lines[random() % std::size(lines)];
            text += line;
            text += '\n';
            const std::size_t fields = static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1;
            if (line.empty()) continue;
            if (fields >= 5 && Engine::isValidUtf8(line)) {
                const auto cells = parsePlainly(std::string(line)).front();
                want.push_back(fields > 5 ? cells[5] : "");
            } else {
                ++wantBad;
            }
        }
        box.dir.write("data/Rename log.csv", text);
        const std::size_t chunk = 1 + random() % 64;
        LogFollower follower(chunk);
        std::vector<std::string> got;
        const auto outcome = follower.read(
            box.settings.logURL(), [] {}, [&](const LogRowView& r) { got.emplace_back(r.runDate); });
        ASSERT_EQ(outcome, LogFollower::Outcome::whole);
        ASSERT_EQ(got, want) << testing::PrintToString(text) << " in pieces of " << chunk;
        ASSERT_EQ(follower.unreadable(), wantBad) << testing::PrintToString(text) << " in pieces of " << chunk;
    }
}

TEST(RenameLog, RowsAppendedAfterAnyCutReadBack) {
    // What an earlier write may have left: an empty log, a header alone, and lines cut inside
    // and outside quotes, also just after a line feed inside a quoted name.
    const std::string row = "renamed,/h/a.txt,/h/b.txt,a.txt,b.txt,2024-05-03\n";
    // The log, and how many rows it holds before the new ones.
    const std::pair<std::string, std::size_t> cases[] = {
        {"", 0},
        {header, 0},
        {header + row, 1},
        {header + "renamed,\"/h/two\n", 0},
        {header + row + "renamed,\"/h/two\nlines.txt\",/h/b.txt,\"two\n", 1},
        {header + row + "renamed,\"/h/say \"\"hi\"\"\n", 1},
        {header + row + "renamed,/h/c.txt,/h/d", 1},
    };
    const LogRow next{
        Engine::RowStatus::parse("renamed"), "/h/x, \"y\".txt", "/h/y.txt", "x, \"y\".txt", "y.txt", "2024-05-04"};
    for (const auto& [log, before] : cases) {
        SCOPED_TRACE(log);
        Sandbox box;
        box.dir.write("data/Rename log.csv", log);
        appendLog({next, next}, box.settings);
        const auto rows = readLog(box.settings);
        ASSERT_EQ(rows.size(), before + 2);
        EXPECT_EQ(rows[before], next);
        EXPECT_EQ(rows[before + 1], next);
    }
}

TEST(RenameLog, ALogThatCannotBeOpenedIsNeverReplacedAndSaysSo) {
    Sandbox box;
    const LogRow row{Engine::RowStatus::parse("renamed"), "/a", "/b", "a", "b", "2024-05-03"};
    const LogCapture log;
    // Something that exists at the log's place but cannot be appended to.
    fs::create_directories(box.settings.logURL());
    box.dir.write("data/Rename log.csv/keep.txt", "kept");
    appendLog({row}, box.settings);
    EXPECT_EQ(appendLogReporting({row}, box.settings).error(), std::errc::is_a_directory);
    EXPECT_TRUE(fs::is_directory(box.settings.logURL()));
    EXPECT_EQ(readFile(box.settings.logURL() + "/keep.txt"), "kept");
    EXPECT_TRUE(readLog(box.settings).empty());

    // A log in a folder that does not exist loses its rows.
    Settings elsewhere = box.settings;
    elsewhere.logPath = box.dir.str() + "/missing/log.csv";
    appendLog({row}, elsewhere);
    EXPECT_EQ(appendLogReporting({row}, elsewhere).error(), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(fs::exists(*elsewhere.logPath));
    const std::vector<std::string> logged = log.lines();
    // appendLog tells the log; appendLogReporting leaves that to its caller.
    EXPECT_EQ(logged, (std::vector<std::string>{
                          "could not write to the rename log " + box.settings.logURL() + ": Is a directory",
                          "could not write to the rename log " + *elsewhere.logPath + ": No such file or directory"}));
}

TEST(RenameLog, RowsAppendedAfterACutPastTheLastCheckpointReadBack) {
    // Another writer's leftovers after this process's appends: the count of quotes that
    // decides how to end the last line starts at the checkpoint the appends left, so the
    // cut must still be found there; and a log replaced or rewritten meanwhile must not be
    // judged by a checkpoint of the file it replaced.
    const LogRow row{
        Engine::RowStatus::parse("renamed"), "/h/say \"hi\".txt", "/h/b.txt", "say \"hi\".txt", "b.txt", "2024-05-03"};
    const LogRow next{
        Engine::RowStatus::parse("renamed"), "/h/x, \"y\".txt", "/h/y.txt", "x, \"y\".txt", "y.txt", "2024-05-04"};
    struct Case {
        const char* name;
        std::function<void(const std::string& log)> change;
        std::size_t before;  // rows before the new ones
    };
    const auto append = [](const std::string& log, const std::string& text) {
        std::ofstream(log, std::ios::app | std::ios::binary) << text;
    };
    const Case cases[] = {
        {"nothing", [](const std::string&) {}, 2},
        {"cut after a line feed inside quotes", [&](const std::string& l) { append(l, "renamed,\"/h/two\n"); }, 2},
        {"cut outside quotes", [&](const std::string& l) { append(l, "renamed,/h/c.txt,/h/d"); }, 2},
        {"a whole row", [&](const std::string& l) { append(l, "renamed,/h/c,/h/d,c,d,2024-05-03\n"); }, 3},
        {"replaced by a log cut inside quotes",
         [&](const std::string& l) {
             fs::remove(l);
             std::ofstream(l, std::ios::binary) << header << "renamed,\"/h/two\n";
         },
         0},
        {"rewritten in place, shorter, cut inside quotes",
         [&](const std::string& l) { std::ofstream(l, std::ios::binary | std::ios::trunc) << header << "r,\"\n"; }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        appendLog({row}, box.settings);
        appendLog({row}, box.settings);  // an append to an existing log leaves a checkpoint
        c.change(box.settings.logURL());
        appendLog({next}, box.settings);
        appendLog({next}, box.settings);
        const auto rows = readLog(box.settings);
        ASSERT_EQ(rows.size(), c.before + 2);
        EXPECT_EQ(rows[c.before], next);
        EXPECT_EQ(rows[c.before + 1], next);
    }
}

TEST(RenameLog, RowsAreFoundWholeFromWhereTheLogEnded) {
    Sandbox box;
    // Rows of deep folders, a few kilobytes each.
    std::string folder = "Documents";
    for (int depth = 0; depth < 6; ++depth) folder += "/" + std::string(200, static_cast<char>('a' + depth));
    const auto row = [&](int i) {
        const std::string name = "Minutes, part " + std::to_string(i) + ".txt";
        return LogRow{RowStatus::parse("renamed"),
                      box.path(folder + "/" + name),
                      box.path(folder + "/2024-05-03 " + name),
                      name,
                      "2024-05-03 " + name,
                      "2024-05-03"};
    };
    // More than a megabyte: some row lies across whatever pieces the log is read in.
    std::vector<LogRow> rows;
    for (int i = 0; rows.size() * 2500 < (std::size_t(5) << 19); ++i) rows.push_back(row(i));
    appendLog({rows.begin(), rows.begin() + 10}, box.settings);
    const std::uint64_t from = logSize(box.settings);
    EXPECT_EQ(from, box.log().size());
    appendLog({rows.begin() + 10, rows.end()}, box.settings);

    const std::vector<bool> all = logHoldsSince(rows, 0, box.settings);
    EXPECT_EQ(std::count(all.begin(), all.end(), true), static_cast<std::ptrdiff_t>(rows.size()));
    // From where the log ended: the rows before do not count, the first after does.
    const std::vector<bool> since = logHoldsSince({rows[9], rows[10], rows.back(), row(-1)}, from, box.settings);
    EXPECT_EQ(since, (std::vector<bool>{false, true, true, false}));
    // A log shorter than that place (replaced meanwhile) is read whole.
    EXPECT_EQ(logHoldsSince({rows[0]}, box.log().size() + 1, box.settings), std::vector<bool>{true});
}
