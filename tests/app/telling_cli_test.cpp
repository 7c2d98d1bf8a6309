// What the command line tells besides its work: each command's help, the sentence a preview
// ends with, stored files it cannot use, and the notices of what stands in a sweep's way.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "settings/settings.h"
#include "support/support.h"

using namespace TestSupport;
using nlohmann::json;

namespace {

using Env = std::map<std::string, std::optional<std::string>>;

struct Home {
    TempDir dir;
    std::string home = dir.str() + "/home";
    std::string data = dir.str() + "/data";
    Env env{{"HOME", home},
            {"QUILLORY_DATA", data},
            {"QUILLORY_API_KEY", std::nullopt},
            {"QUILLORY_API_URL", std::nullopt}};
    Home() {
        for (const char* folder : {"/Desktop", "/Documents", "/Downloads"}) fs::create_directories(home + folder);
        fs::create_directories(data);
    }
};

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

std::string lastLine(std::string out) {
    if (!out.empty() && out.back() == '\n') out.pop_back();
    const auto nl = out.rfind('\n');
    return nl == std::string::npos ? out : out.substr(nl + 1);
}

std::string sourceFile(const std::string& relative) {
    return readFile(std::string(QUILLORY_FIXTURES) + "/../../" + relative);
}

}  // namespace

// A preview's last line is the sentence the sweep then says, too-new files included, whether
// the command line makes the preview itself (names the user chose) or the app does (a file
// to describe).
TEST(PreviewSentence, IsWhatTheSweepThenSays) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // below home/Documents
        const char* clock;                                       // "" for now
        std::string sentence;
    };
    const std::vector<Case> cases = {
        {"nothing there", {}, "", "Nothing new to rename."},
        {"only too new",
         {{"Trip report.xlsx", "x"}, {"Garden plan.ods", "x"}},
         "",
         "Nothing new to rename. 2 too new, next time."},
        {"named files", {{"Trip report.xlsx", "x"}, {"Garden plan.ods", "x"}}, "+2d", "Renamed 2 files."},
        {"a file to describe and a clash",
         {{"Untitled.txt", "Minutes of the garden club meeting in May"},
          {"Tax letter.odt", "x"},
          {"tax letter.ODT", "x"}},
         "+2d",
         "Renamed 1 file. 2 skipped for safety."},
    };
    for (const Case& c : cases) {
        Home h;
        for (const auto& [name, content] : c.files) h.dir.write("home/Documents/" + name, content);
        const Env env = *c.clock ? movedClock(h.env, c.clock) : h.env;
        const RunResult preview = runQuillory({"preview"}, env);
        ASSERT_EQ(preview.status, 0) << c.what << preview.err;
        EXPECT_EQ(lastLine(preview.out), c.sentence) << c.what << "\n" << preview.out;
        EXPECT_EQ(count(preview.out, "\n"), 1 + static_cast<std::size_t>(c.clock[0] ? c.files.size() : 0)) << c.what;
        const RunResult asJson = runQuillory({"preview", "--json"}, env);
        EXPECT_TRUE(json::parse(asJson.out).is_array()) << c.what << asJson.out;
        const RunResult sweep = runQuillory({"sweep"}, env);
        EXPECT_EQ(sweep.out, c.sentence + "\n") << c.what << sweep.err;
    }
}

// A settings.json or state.json that is not JSON, or holds a value of the wrong kind, is told
// by every command that reads it (file, line and column, or the key), once, and is left as it
// is; a sweep's new state keeps the old file beside it.
TEST(StoredFilesCommand, AreToldByEveryCommandAndNeverWrittenOver) {
    struct Case {
        const char* what;
        const char* file;
        std::string text;
        std::string told;  // after "quillory: warning: <data>/<file>: "
    };
    const std::vector<Case> cases = {
        {"settings with a syntax error", "settings.json", "{\"folders\": [],\n  \"addDate\": tru }",
         "line 2, column 17: not valid JSON (syntax error while parsing value - invalid literal); the default "
         "settings are used until it is fixed; the file is never written over"},
        {"settings with an unknown value", "settings.json", R"({"folders": [], "separator": "+"})",
         "\"separator\" must be one of \" \", \" - \", \"_\"; the default settings are used until it is fixed; the "
         "file is never written over"},
        {"state with a syntax error", "state.json", "{\"seen\": [\"/a\",]}",
         "line 1, column 16: not valid JSON (syntax error while parsing value - unexpected ']'; expected '[', '{', "
         "or a literal); sweeps start afresh (no last sweep, nothing set aside) until it is replaced, and it is kept "
         "beside the new one"},
    };
    const std::vector<std::vector<std::string>> commands = {{"status"},  {"status", "--json"},  {"history"},
                                                            {"preview"}, {"preview", "--json"}, {"undo", "2026-11-05"},
                                                            {"sweep"}};
    for (const Case& c : cases) {
        Home h;
        const std::string path = h.dir.write(std::string("data/") + c.file, c.text);
        const std::string told = "quillory: warning: " + path + ": " + c.told + "\n";
        const bool state = std::string(c.file) == "state.json";
        for (const auto& args : commands) {
            if (state && (args[0] == "history" || args[0] == "undo")) continue;  // they read no state
            const RunResult r = runQuillory(args, h.env);
            const std::string shown = std::string(c.what) + ": " + args[0] + (args.size() > 1 ? " " + args[1] : "");
            EXPECT_EQ(r.status, 0) << shown << r.err;
            EXPECT_EQ(count(r.err, told), 1u) << shown << "\n" << r.err;
            if (args[0] != "sweep") {
                EXPECT_EQ(readFile(path), c.text) << shown;
            }
        }
        // The sweep wrote a new state; a state it could not read is kept beside it.
        if (state) {
            EXPECT_EQ(readFile(path + ".bad"), c.text) << c.what;
            EXPECT_TRUE(json::parse(readFile(path))["seen"].is_array()) << c.what;
        } else {
            EXPECT_EQ(readFile(path), c.text) << c.what << ": a sweep writes no settings";
        }
    }
}

// Every command has its own help, on standard output with exit status 0; "help COMMAND" is the
// same. After "--" an argument is a file, a day or an action, not a request for help.
TEST(CommandHelp, EachCommandHasItsOwn) {
    Home h;
    const std::vector<std::pair<std::string, std::string>> commands = {{"sweep", "sweep [--json]"},
                                                                       {"preview", "preview [--json]"},
                                                                       {"describe", "describe [--json] FILE..."},
                                                                       {"history", "history [--json]"},
                                                                       {"status", "status [--json]"},
                                                                       {"key", "key set|clear|status"},
                                                                       {"undo", "undo DAY"},
                                                                       {"models", "models [fetch]"}};
    const std::string settingsLine = "Settings: " + h.data + "/settings.json\n";
    for (const auto& [name, synopsis] : commands) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{name, "--help"}, {name, "-h"}, {"help", name}, {name, "--json", "--help"}}) {
            const RunResult r = runQuillory(args, h.env);
            EXPECT_EQ(r.status, 0) << name << r.err;
            EXPECT_EQ(r.err, "") << name;
            EXPECT_TRUE(r.out.starts_with("Usage: quillory " + synopsis + "\n\n")) << name << r.out;
            EXPECT_NE(r.out.find(settingsLine), std::string::npos) << name;
            EXPECT_NE(r.out.find("\nExit status:\n  0  the command did its work\n"), std::string::npos) << name;
        }
    }
    EXPECT_EQ(runQuillory({"undo", "--", "--help"}, h.env).status, 2) << "a day, and not one";
    EXPECT_EQ(runQuillory({"describe", "--", "--help"}, h.env).status, 1) << "a file, and a missing one";
    EXPECT_EQ(runQuillory({"help", "sweep"}, h.env).out, runQuillory({"sweep", "--help"}, h.env).out);
    EXPECT_EQ(runQuillory({"help", "frobnicate"}, h.env).out, runQuillory({"--help"}, h.env).out);
}

// The overall help says what to do first, where the settings are and how long new files wait
// (the user's own figure), and the README and the man page give the same commands and the
// same exit statuses.
TEST(CommandHelp, SaysWhereToStartAndAgreesWithTheDocs) {
    Home h;
    const RunResult help = runQuillory({"--help"}, h.env);
    ASSERT_EQ(help.status, 0);
    for (const std::string& expected :
         {std::string("First: `quillory preview` shows what a sweep would do now, renaming nothing."),
          "Settings: " + h.data + "/settings.json\n", std::string("A new file waits 24 hours after it was made"),
          std::string("the 12 most recent days with sweeps")})
        EXPECT_NE(help.out.find(expected), std::string::npos) << expected << "\n" << help.out;
    h.dir.write("data/settings.json", R"({"minAgeHours": 48})");
    EXPECT_NE(runQuillory({"--help"}, h.env).out.find("A new file waits 48 hours"), std::string::npos);

    const std::string readme = sourceFile("README.md");
    const std::string manPage = sourceFile("packaging/quillory.1");
    const std::string architecture = sourceFile("docs/architecture.md");
    for (const std::string& doc : {readme, manPage, architecture}) {
        EXPECT_EQ(doc.find("last 12 days"), std::string::npos);
        EXPECT_NE(doc.find("the command did its work"), std::string::npos);
        EXPECT_NE(doc.find("a file to describe that is missing, a download that failed"), std::string::npos);
    }
    // Every synopsis of --help is in the README's command list and in the man page's.
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("  quillory ")) continue;
        const std::string synopsis = line.substr(11, line.find("  ", 11) - 11);
        if (synopsis.starts_with("COMMAND") || synopsis.starts_with("--")) continue;
        EXPECT_NE(readme.find("quillory " + synopsis), std::string::npos) << synopsis;
        const std::string command = synopsis.substr(0, synopsis.find(' '));
        EXPECT_NE(manPage.find(".B quillory " + command), std::string::npos) << command;
    }
}

TEST(HistoryCommand, SaysNoSweepsYetLikeThePanel) {
    Home h;
    const RunResult text = runQuillory({"history"}, h.env);
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.out, "No sweeps yet\n");
    EXPECT_EQ(runQuillory({"history", "--json"}, h.env).out, "[]\n");
}

// A watched folder that is missing, and an API address that is refused, are each said once by
// the commands they concern, on standard error; their output stays as it was.
TEST(Notices, MissingFoldersAndARefusedApiAddressAreSaidOnce) {
    Home h;
    fs::remove(h.home + "/Downloads");
    h.dir.write("home/Desktop/Trip report.xlsx", "x");
    const std::string missing = "quillory: " + h.home +
                                "/Downloads does not exist: sweeps pass it over (the folders "
                                "are listed in " +
                                h.data + "/settings.json)\n";
    for (const std::string command : {"status", "preview", "sweep"}) {
        const RunResult r = runQuillory({command}, h.env);
        EXPECT_EQ(r.status, 0) << command << r.err;
        EXPECT_EQ(count(r.err, missing), 1u) << command << "\n" << r.err;
        EXPECT_EQ(count(r.err, "quillory: "), 1u) << command << "\n" << r.err;
    }
    fs::create_directories(h.home + "/Downloads");

    struct Address {
        std::optional<std::string> url;
        std::string told;  // empty: nothing
    };
    const std::string refused =
        ") is not used: the remote service is asked only at an https:// address, or with plain http:// on this "
        "computer (localhost, 127.0.0.1, ::1); files are described on this computer only\n";
    const std::vector<Address> addresses = {
        {"http://user:secret@example.com:8080/v1", "quillory: QUILLORY_API_URL (http://example.com" + refused},
        {"ftp://example.com", "quillory: QUILLORY_API_URL (ftp://example.com" + refused},
        {"not an address",
         "quillory: QUILLORY_API_URL is not a web address; files are described on this computer "
         "only\n"},
        {"http://127.0.0.1:9/", ""},
    };
    // With remote descriptions on and a key; no file here is one the service would be asked
    // about but the one described, and a refused address is never asked.
    const std::string file = h.dir.write("home/Desktop/notes.txt", "Minutes of the meeting");
    h.dir.write("data/settings.json", R"({"useAI": true})");
    for (const Address& a : addresses) {
        Env env = h.env;
        env["QUILLORY_API_URL"] = a.url;
        env["QUILLORY_API_KEY"] = "test-key";
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"describe", file}, {"preview"}, {"sweep"}}) {
            const RunResult r = runQuillory(args, env);
            const std::string shown = a.url.value_or("unset") + ": " + args[0];
            EXPECT_EQ(r.status, 0) << shown << r.err;
            EXPECT_EQ(r.err, a.told) << shown;
            EXPECT_EQ(r.err.find("secret"), std::string::npos) << shown;
        }
    }
}
