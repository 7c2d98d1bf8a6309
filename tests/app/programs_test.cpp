// The command line and the program it hands over to: what the light commands load, and that
// an installed tree, or a lone copy of quillory, finds (or misses) its parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "support/support.h"

using namespace TestSupport;
using nlohmann::json;

namespace {

// What the dynamic loader loaded for a run, one object per "calling init" line.
std::vector<std::string> loadedObjects(const std::string& loaderTrace) {
    std::vector<std::string> objects;
    std::istringstream in(loaderTrace);
    // The mark `calling init: ` is 14 characters long, so a line ending in `calling init:
    // /lib/libc.so.6` gives `/lib/libc.so.6`. Lines without the mark are passed over.
    for (std::string line; std::getline(in, line);)
        if (const auto at = line.find("calling init: "); at != std::string::npos)
            objects.push_back(line.substr(at + 14));
    return objects;
}

struct Home {
    TempDir dir;
    std::string home = dir.str() + "/home";
    std::map<std::string, std::optional<std::string>> env{{"HOME", home},
                                                          {"QUILLORY_DATA", dir.str() + "/data"},
                                                          {"XDG_CONFIG_HOME", dir.str() + "/config"},
                                                          {"QUILLORY_API_KEY", std::nullopt}};
    Home() {
        for (const char* folder : {"/Desktop", "/Documents", "/Downloads"}) fs::create_directories(home + folder);
    }
};

}  // namespace

TEST(Programs, CommandsThatNeitherAnalyseNorShowAWindowLoadNoQtAndNoAnalysis) {
    Home h;
    auto env = h.env;
    env["LD_DEBUG"] = "libs";
    const std::vector<std::vector<std::string>> commands = {
        {"--version"},          {"--help"},         {"status"}, {"status", "--json"}, {"history", "--json"},
        {"undo", "2026-01-02"}, {"no-such-command"}};
    const char* heavy[] = {"libQt6",      "libvips",      "libtesseract",   "libopencv",
                           "libavformat", "libpoppler",   "libexiv2",       "libcurl",
                           "libsecret",   "quillory-app", "quillory-dates", "quillory-media-dates"};
    for (const auto& args : commands) {
        const RunResult r = runQuillory(args, env);
        const auto objects = loadedObjects(r.err);
        EXPECT_GE(objects.size(), 3u) << args[0] << ": no loader trace\n" << r.err;
        for (const auto& o : objects)
            for (const char* h : heavy) EXPECT_EQ(o.find(h), std::string::npos) << args[0] << " loaded " << o;
    }
}

// A preview in which no file needs describing is run by the command line itself; one in which
// a file does, or with arguments a preview does not take, is handed to quillory-app. Either
// way it prints what quillory-app prints, byte for byte, with the same exit status.
TEST(Programs, PreviewPrintsWhatTheAppPrintsWhetherOrNotAFileNeedsDescribing) {
    Home h;
    const std::string app = std::string(QUILLORY_BUILD_DIR) + "/quillory-app";
    // Names the user chose: one a note mentions, two that would get the same name, one with a
    // tab.
    h.dir.write("home/Desktop/Trip report.xlsx", "x");
    h.dir.write("home/Desktop/notes.md", "see [the plan](Garden%20plan.ods)\n");
    h.dir.write("home/Desktop/Garden plan.ods", "x");
    h.dir.write("home/Desktop/Tax letter.odt", "x");
    h.dir.write("home/Desktop/tax letter.ODT", "x");
    h.dir.write("home/Documents/Caf\u00e9\tmen\u00fc.xlsx", "x");
    const auto env = movedClock(h.env, "+2d");
    const std::vector<std::vector<std::string>> commands = {
        {"preview"}, {"preview", "--json"}, {"preview", "--json", "--json"}, {"preview", "extra"}, {"preview", "-j"}};
    const auto same = [&](const char* home) {
        for (const auto& args : commands) {
            const RunResult mine = runQuillory(args, env);
            const RunResult theirs = runProgram(app, args, env);
            const std::string shown = home + (" " + args.back());
            EXPECT_EQ(mine.status, theirs.status) << shown;
            EXPECT_EQ(mine.out, theirs.out) << shown;
            EXPECT_EQ(mine.err, theirs.err) << shown;
        }
    };
    same("named files only");
    RunResult r = runQuillory({"preview"}, env);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 6) << r.out;
    EXPECT_TRUE(r.out.ends_with("\nRenamed 2 files. 3 skipped for safety.\n")) << r.out;
    EXPECT_NE(r.out.find("skipped: referenced by ~/Desktop/notes.md\t" + h.home + "/Desktop/Garden plan.ods"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Caf\u00e9\\tmen\u00fc.xlsx"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("skipped: two files would get the same name\t" + h.home + "/Desktop/tax letter.ODT"),
              std::string::npos)
        << r.out;

    // The command line ran that one alone: neither Qt nor the analysis libraries were loaded.
    auto traced = env;
    traced["LD_DEBUG"] = "libs";
    r = runQuillory({"preview", "--json"}, traced);
    ASSERT_EQ(r.status, 0);
    const auto objects = loadedObjects(r.err);
    EXPECT_GE(objects.size(), 3u) << r.err;
    for (const auto& o : objects)
        for (const char* heavy : {"libQt6", "libvips", "libtesseract", "libopencv", "libcurl", "quillory-app"})
            EXPECT_EQ(o.find(heavy), std::string::npos) << "loaded " << o;

    // A file with a machine-made name needs describing: the app makes the whole preview.
    h.dir.write("home/Documents/Untitled.txt", "Minutes of the garden club meeting in May");
    same("with a file to describe");
    r = runQuillory({"preview", "--json"}, env);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(h.home + "/Documents/Untitled.txt"), std::string::npos) << r.out;
}

TEST(Programs, AnInstalledTreeFindsTheAppAndTheDateModule) {
    TempDir prefix;
    // The single quotes keep a path with spaces in one piece for the shell. Only standard output
    // is dropped, so an install error still shows.
    const std::string install = std::string(QUILLORY_CMAKE) + " --install '" + QUILLORY_BUILD_DIR + "' --prefix '" +
                                prefix.str() + "' > /dev/null";
    ASSERT_EQ(std::system(install.c_str()), 0) << install;
    const std::string quillory = prefix.str() + "/bin/quillory";

    // A photo whose content creation date comes from its Exif data, through the module.
    Home h;
    // The copy is written now and its new name carries no date, so the 2021-03-14 expected below
    // has to come from inside the file.
    fs::copy_file(std::string(QUILLORY_FIXTURES) + "/exif-2021-03-14T15-09-26+01-00.heic",
                  h.home + "/Desktop/harbour at dusk.heic");
    // The copy is fresh, and a clock two days ahead makes it old enough to be offered.
    RunResult r = runProgram(quillory, {"preview", "--json"}, movedClock(h.env, "+2d"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(json::parse(r.out),
              json::parse(R"([{"status": "renamed", "oldPath": ")" + h.home +
                          R"(/Desktop/harbour at dusk.heic", "newName": "2021-03-14 harbour at dusk.heic"}])"));
    EXPECT_EQ(r.err, "");

    r = runProgram(quillory, {"status", "--json"}, movedClock(h.env, "+2d"));
    ASSERT_EQ(r.status, 0) << r.err;
    // Preview renamed nothing, so the photo still counts as waiting.
    EXPECT_EQ(json::parse(r.out)["waiting"], 1);
}

TEST(Programs, ALoneCommandLineRunsItsOwnCommandsAndSaysTheAppIsMissing) {
    TempDir dir;
    const std::string lone = dir.str() + "/quillory";
    fs::copy_file(QUILLORY_BINARY, lone);
    Home h;

    RunResult r = runProgram(lone, {"--version"}, h.env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("quillory ", 0), 0u) << r.out;

    // The first element names the vector type and the other two take it over, `{}` being a run
    // without arguments. Each of the three needs the app; `lone` merely serves as an existing file
    // to describe.
    for (const auto& args : {std::vector<std::string>{"describe", lone}, {"sweep"}, {}}) {
        r = runProgram(lone, args, h.env);
        EXPECT_EQ(r.status, 1) << (args.empty() ? "(no arguments)" : args[0]);
        EXPECT_EQ(r.err, "quillory: quillory-app is not installed beside " + lone + "\n");
        EXPECT_EQ(r.out, "");
    }
}
