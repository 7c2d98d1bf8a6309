#include "settings/settings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/support.h"

using namespace TestSupport;

namespace {

class SettingsFile : public ::testing::Test {
protected:
    TempDir dir;
    ScopedDataDir data{dir.str() + "/data", std::string("/home/ann")};
};

struct LoadCase {
    const char* name;
    std::optional<std::string> file;  // nullopt: no file at all
    std::function<void(Settings&)> expect;  // changes from the defaults
};

}  // namespace

TEST_F(SettingsFile, LoadDecodesLenientlyAndFallsBackAsAWhole) {
    const auto keep = [](Settings&) {};
    const std::vector<LoadCase> cases = {
        {"missing file", std::nullopt, keep},
        {"empty file", "", keep},
        {"empty object", "{}", keep},
        {"not JSON", "addDate: false", keep},
        {"a JSON array", "[1,2]", keep},
        {"one key", R"({"addDate": false})", [](Settings& s) { s.addDate = false; }},
        {"unknown keys ignored", R"({"colour": "red", "useAI": true})", [](Settings& s) { s.useAI = true; }},
        {"null keys keep defaults", R"({"addDate": null, "folders": null, "logPath": null})", keep},
        {"bad enum discards a valid folders list", R"({"dateStyle": "dd.MM.yyyy", "folders": ["/x"]})", keep},
        {"enum raw values", R"({"dateStyle": "yy-MM-dd", "separator": " - ", "datePosition": "end",
                                "dateSource": "saved"})",
         [](Settings& s) {
             s.dateStyle = DateStyle::shortYear;
             s.separator = Separator::dash;
             s.datePosition = DatePosition::end;
             s.dateSource = DateSource::saved;
         }},
        {"incomplete schedule", R"({"schedule": {"days": [2], "hour": 7}, "useAI": true})", keep},
        {"null member of schedule", R"({"schedule": {"days": [2], "hour": 7, "minute": null}})", keep},
        {"empty days", R"({"schedule": {"days": [], "hour": 7, "minute": 30}})",
         [](Settings& s) { s.schedule = Schedule{{}, 7, 30}; }},
        {"days as a set", R"({"schedule": {"days": [6, 2, 6], "hour": 7, "minute": 30}})",
         [](Settings& s) { s.schedule = Schedule{{2, 6}, 7, 30}; }},
        {"string for a boolean", R"({"addDate": "false"})", keep},
        {"number for a boolean", R"({"useAI": 1})", keep},
        {"fraction for an integer", R"({"minAgeHours": 1.5})", keep},
        {"integral float for an integer", R"({"minAgeHours": 48.0})", [](Settings& s) { s.minAgeHours = 48; }},
        {"float beyond any integer", R"({"minAgeHours": 3.2e54})", keep},
        {"float beyond any integer in the days", R"({"schedule": {"days": [-1e300], "hour": 7, "minute": 30}})", keep},
        {"number in a folders list", R"({"folders": ["/a", 3]})", keep},
        {"string for a list", R"({"excluded": "/a"})", keep},
        {"logPath kept verbatim", R"({"logPath": "~/log.csv"})", [](Settings& s) { s.logPath = "~/log.csv"; }},
        {"wrong type of logPath", R"({"logPath": 5})", keep},
        {"modelsFolder", R"({"modelsFolder": "/srv/models"})", [](Settings& s) { s.modelsFolder = "/srv/models"; }},
        {"wrong type of modelsFolder", R"({"modelsFolder": ["/srv/models"]})", keep},
        {"wrong type of schedule", R"({"schedule": [3, 9, 0]})", keep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(Settings::file());
        if (c.file) dir.write("data/settings.json", *c.file);
        Settings expected;
        c.expect(expected);
        EXPECT_EQ(Settings::load(), expected);
    }
}

TEST_F(SettingsFile, DefaultsAreTheDocumentedOnes) {
    const Settings s;
    EXPECT_EQ(s.folders, (std::vector<std::string>{"/home/ann/Desktop", "/home/ann/Documents", "/home/ann/Downloads"}));
    EXPECT_TRUE(s.addDate && s.describeAutoNamed && s.tidyNamedFiles && s.addFolderContext);
    EXPECT_FALSE(s.useAI || s.welcomed || s.logPath);
    EXPECT_EQ(s.minAgeHours, 24);
    EXPECT_EQ(s.schedule, (Schedule{{3, 6}, 9, 0}));
    EXPECT_EQ(s.logURL(), dir.str() + "/data/Rename log.csv");
}

TEST_F(SettingsFile, SaveWritesSortedPrettyJsonThatLoadsBack) {
    Settings s;
    s.save();
    const std::string text = readFile(Settings::file());
    EXPECT_EQ(text.find("logPath"), std::string::npos);
    EXPECT_NE(text.find("\n  \"addDate\": true,\n  \"addFolderContext\": true,"), std::string::npos) << text;
    const auto j = nlohmann::json::parse(text);
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"addDate", "addFolderContext", "datePosition", "dateSource", "dateStyle",
                                              "describeAutoNamed", "excluded", "folders", "minAgeHours", "schedule",
                                              "separator", "tidyNamedFiles", "useAI", "welcomed"}));
    EXPECT_EQ(j["separator"], " ");
    EXPECT_EQ(j["schedule"]["days"], nlohmann::json::array({3, 6}));

    s.dateStyle = DateStyle::us;
    s.separator = Separator::underscore;
    s.logPath = "/tmp/my log.csv";
    s.excluded = {"/home/ann/Desktop/Private"};
    s.schedule.days = {};
    s.modelsFolder = "/srv/models";
    s.save();
    EXPECT_EQ(nlohmann::json::parse(readFile(Settings::file()))["modelsFolder"], "/srv/models");
    EXPECT_EQ(Settings::load(), s);
    EXPECT_EQ(s.logURL(), "/tmp/my log.csv");
}

TEST_F(SettingsFile, EqualityComparesEveryField) {
    Settings a, b;
    EXPECT_EQ(a, b);
    b.logPath = "";
    EXPECT_NE(a, b) << "an empty logPath is not an absent one";
    b = a;
    b.schedule.days.insert(1);
    EXPECT_NE(a, b);
    b = a;
    b.folders = {a.folders[1], a.folders[0], a.folders[2]};
    EXPECT_NE(a, b) << "folders are compared in order";
}

TEST_F(SettingsFile, AFailedSaveReportsNothingAndLeavesNoDebris) {
    // settings.json taken by a folder: the replacement cannot happen.
    std::filesystem::create_directories(Settings::file() + "/keep");
    Settings().save();
    EXPECT_TRUE(std::filesystem::is_directory(Settings::file() + "/keep"));
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.str() + "/data")) ++entries;
    EXPECT_EQ(entries, 1) << "no temporary file is left beside it";
    EXPECT_EQ(Settings::load(), Settings());
}
