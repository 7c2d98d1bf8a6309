#include "settings/stored_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "settings/settings.h"
#include "settings/sweep_state.h"
#include "support/support.h"

using namespace TestSupport;

TEST(StoredFile, SaysWhereTheTextStopsBeingJsonOrWhichValueIsWrong) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t line, column;  // 0: no position
        std::string reason;        // its start
    };
    const std::vector<Case> cases = {
        {"a bad literal", "{\"folders\": [\"/x\"],\n  \"addDate\": tru }", 2, 17, "not valid JSON (syntax error"},
        {"a comma before the brace", "{\n  \"useAI\": true,\n}", 3, 1, "not valid JSON (syntax error"},
        {"cut short", "{\"useAI\": true", 1, 15, "not valid JSON (syntax error"},
        // Columns count characters: the two-byte "é" is one.
        {"after a non-ASCII character", "{\"excluded\": [\"/caf\u00e9\"], x}", 1, 25, "not valid JSON"},
        {"a list", "[1, 2]", 0, 0, "not a JSON object"},
        {"a number beyond any", R"({"minAgeHours": 7E979})", 0, 0, "not valid JSON (a number out of range)"},
        {"an unknown date style", R"({"dateStyle": "dd.MM.yyyy", "folders": ["/x"]})", 0, 0,
         "\"dateStyle\" must be one of \"yyyy-MM-dd\", \"yyyyMMdd\", \"yyyy-MM\", \"yy-MM-dd\", \"MM-dd-yyyy\""},
        {"a string for a boolean", R"({"addDate": "false"})", 0, 0, "\"addDate\" must be true or false"},
        {"a fraction of an hour", R"({"minAgeHours": 1.5})", 0, 0, "\"minAgeHours\" must be a whole number"},
        {"a number among the folders", R"({"folders": ["/a", 3]})", 0, 0, "\"folders\" must be a list of strings"},
        {"a schedule without its minute", R"({"schedule": {"days": [2], "hour": 7}})", 0, 0,
         "\"schedule\" must be an object with \"days\""},
    };
    for (const Case& c : cases) {
        const Settings::Decoded d = Settings::decodeExplained(c.text);
        EXPECT_FALSE(d.settings) << c.what;
        EXPECT_EQ(d.problem.line, c.line) << c.what;
        EXPECT_EQ(d.problem.column, c.column) << c.what;
        EXPECT_TRUE(d.problem.reason.starts_with(c.reason)) << c.what << ": " << d.problem.reason;
        // Never the text itself: only what was wrong.
        EXPECT_EQ(d.problem.reason.find("last read"), std::string::npos) << c.what;
    }
    EXPECT_TRUE(Settings::decodeExplained(R"({"addDate": false})").settings);

    const SweepState::Decoded state = SweepState::decodeExplained(R"({"seen": ["/a", 7]})");
    EXPECT_FALSE(state.state);
    EXPECT_EQ(state.problem.reason, "\"seen\" must be a list of strings");
    EXPECT_EQ(SweepState::decodeExplained("{\"seen\": [],\n\"lastRun\": }").problem.line, 2u);
    EXPECT_EQ(StoredFile::describe({"/d/settings.json", 2, 17, "not valid JSON"}),
              "/d/settings.json: line 2, column 17: not valid JSON");
    EXPECT_EQ(StoredFile::describe({"/d/state.json", 0, 0, "is not a file"}), "/d/state.json: is not a file");
}

// A file that cannot be used is told once per process, and a save keeps it beside the new one
// under the first free name, never writing over it nor over a copy kept before.
TEST(StoredFile, AFileThatCannotBeUsedIsToldOnceAndKeptBesideTheNewOne) {
    TempDir dir;
    const ScopedDataDir data(dir.str() + "/data");
    const std::string bad = "{\"folders\": [\"/mine\"],\n  \"addDate\": tru }";
    dir.write("data/settings.json", bad);
    dir.write("data/settings.json.bad", "an earlier copy");
    {
        const LogCapture log;
        EXPECT_EQ(Settings::load(), Settings());
        EXPECT_EQ(Settings::load(), Settings());
        EXPECT_EQ(log.lines(), std::vector<std::string>{Settings::file() +
                                                        ": line 2, column 17: not valid JSON (syntax error while "
                                                        "parsing value - invalid literal); the default settings are "
                                                        "used until it is fixed; the file is never written over"});
        EXPECT_EQ(readFile(Settings::file()), bad) << "reading writes nothing";
    }
    const LogCapture log;
    Settings().save();
    EXPECT_EQ(readFile(Settings::file() + ".bad"), "an earlier copy");
    EXPECT_EQ(readFile(Settings::file() + ".bad.2"), bad);
    EXPECT_TRUE(Settings::decode(readFile(Settings::file())));
    EXPECT_EQ(log.lines(), std::vector<std::string>{Settings::file() + " cannot be used as it is; it is kept as " +
                                                    Settings::file() + ".bad.2 and a new one is written"});
    Settings().save();  // a usable file is replaced as always
    EXPECT_FALSE(std::filesystem::exists(Settings::file() + ".bad.3"));

    // The state likewise; a blank or missing file holds nothing to keep.
    dir.write("data/state.json", "{\"seen\": 3}");
    SweepState().save();
    EXPECT_EQ(readFile(SweepState::file() + ".bad"), "{\"seen\": 3}");
    EXPECT_EQ(SweepState::load(), SweepState());
    dir.write("data/state.json", " \n");
    SweepState().save();
    EXPECT_FALSE(std::filesystem::exists(SweepState::file() + ".bad.2"));
}

TEST(StoredFile, KeepAsideLeavesFoldersAndUsableFilesAloneAndKeepsAFileOnce) {
    TempDir dir;
    const auto usable = [](const std::string& text) { return text == "good"; };
    const std::string path = dir.str() + "/f.json";
    EXPECT_EQ(*StoredFile::keepAside(path, usable, 1024), std::nullopt) << "no file";
    dir.write("f.json", "good");
    EXPECT_EQ(*StoredFile::keepAside(path, usable, 1024), std::nullopt) << "usable";
    dir.write("f.json", "not good");
    EXPECT_EQ(*StoredFile::keepAside(path, usable, 1024), path + ".bad");
    EXPECT_EQ(*StoredFile::keepAside(path, usable, 1024), path + ".bad") << "the same file is kept once";
    EXPECT_EQ(readFile(path), "not good") << "still in place until the caller replaces it";
    dir.write("big.json", std::string(2048, 'x'));
    EXPECT_EQ(*StoredFile::keepAside(dir.str() + "/big.json", usable, 1024), dir.str() + "/big.json.bad")
        << "too large to read is kept too";
    std::filesystem::create_directory(dir.str() + "/d.json");
    EXPECT_EQ(*StoredFile::keepAside(dir.str() + "/d.json", usable, 1024), std::nullopt) << "a folder";
    EXPECT_FALSE(std::filesystem::exists(dir.str() + "/d.json.bad"));
}
