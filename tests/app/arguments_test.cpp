#include "app/arguments.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/support.h"

using namespace TestSupport;

namespace {

using Args = std::vector<std::string>;
constexpr Cli::Accepts jsonOnly{.json = true};
constexpr Cli::Accepts jsonAndOperands{.json = true, .operands = true};
constexpr Cli::Accepts operandsOnly{.operands = true};

}  // namespace

TEST(ArgumentReader, OptionsOperandsAndTheFirstArgumentNotAccepted) {
    struct Case {
        Args args;
        Cli::Accepts accepts;
        bool json;
        Args operands;
        std::optional<std::string> unexpected;
    };
    const std::vector<Case> cases = {
        {{}, jsonOnly, false, {}, std::nullopt},
        {{"--json"}, jsonOnly, true, {}, std::nullopt},
        {{"--json", "--json"}, jsonOnly, true, {}, std::nullopt},
        {{"--yaml"}, jsonOnly, false, {}, "--yaml"},
        {{"--json", "extra", "--also"}, jsonOnly, true, {}, "extra"},
        {{"--"}, jsonOnly, false, {}, "--"},
        {{"-"}, jsonOnly, false, {}, "-"},
        {{"-j"}, jsonOnly, false, {}, "-j"},
        // --json before, between and after operands; "--" ends the options, "-" is a file.
        {{"--json", "a.png"}, jsonAndOperands, true, {"a.png"}, std::nullopt},
        {{"a.png", "--json", "b.pdf"}, jsonAndOperands, true, {"a.png", "b.pdf"}, std::nullopt},
        {{"a.png", "--json"}, jsonAndOperands, true, {"a.png"}, std::nullopt},
        {{"-", "a.png"}, jsonAndOperands, false, {"-", "a.png"}, std::nullopt},
        {{"--", "--json", "-x", "--"}, jsonAndOperands, false, {"--json", "-x", "--"}, std::nullopt},
        {{"--json", "--", "-"}, jsonAndOperands, true, {"-"}, std::nullopt},
        {{"a.png", "-x", "--yaml"}, jsonAndOperands, false, {"a.png"}, "-x"},
        {{"--jsonx"}, jsonAndOperands, false, {}, "--jsonx"},
        // Without options every argument is an operand, whatever it looks like.
        {{"--json"}, operandsOnly, false, {"--json"}, std::nullopt},
        {{"--", "2026-11-05"}, operandsOnly, false, {"--", "2026-11-05"}, std::nullopt},
        {{"set", "-x"}, operandsOnly, false, {"set", "-x"}, std::nullopt},
        {{}, Cli::Accepts{}, false, {}, std::nullopt},
        {{"x"}, Cli::Accepts{}, false, {}, "x"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += "[" + a + "]";
        const Cli::Arguments read = Cli::readArguments(c.args, c.accepts);
        EXPECT_EQ(read.json, c.json) << shown;
        EXPECT_EQ(read.operands, c.operands) << shown;
        EXPECT_EQ(read.unexpected, c.unexpected) << shown;
    }
}

// Each usage error is one line on standard error, nothing on standard output, exit status 2;
// the analysing commands report theirs from quillory-app, the others from quillory itself.
TEST(CommandLine, UsageErrorsSayWhatIsWrongAndExitWithTwo) {
    TempDir dir;
    const std::map<std::string, std::optional<std::string>> env{
        {"QUILLORY_DATA", dir.str() + "/data"}, {"HOME", dir.str()}, {"QUILLORY_API_KEY", std::nullopt}};
    const auto folders = [&](const std::string& command) {
        return command + " takes no folders: the folders come from the settings (" + dir.str() + "/data/settings.json)";
    };
    const std::vector<std::pair<Args, std::string>> cases = {
        // Option names are shown back; any other value is not, for it may be a key typed in
        // the wrong place.
        {{"frobnicate"}, "unknown command (see quillory --help)"},
        {{"sk-ant-abc123"}, "unknown command (see quillory --help)"},
        {{"--json"}, "unknown command '--json' (see quillory --help)"},
        {{"--key=sk-ant-abc123"}, "unknown command (see quillory --help)"},
        {{"status", "--yaml"},
         "status: unknown option '--yaml' (the only option is --json; see quillory status --help)"},
        {{"status", "--json", "extra"}, "status takes no arguments besides --json"},
        {{"status", "sk-ant-abc123"}, "status takes no arguments besides --json"},
        {{"history", "--"}, "history: unknown option '--' (the only option is --json; see quillory history --help)"},
        {{"history", "sk-ant-abc123"}, "history takes no arguments besides --json"},
        {{"history", "--key=sk-ant-abc123"}, "history takes no arguments besides --json"},
        // A folder given to a sweep or preview: the folders come from the settings.
        {{"sweep", dir.str() + "/Downloads"}, folders("sweep")},
        {{"sweep", "--json", "now"}, folders("sweep")},
        {{"sweep", "sk-ant-abc123"}, folders("sweep")},
        {{"preview", "~/Downloads"}, folders("preview")},
        {{"sweep", "--dry-run"},
         "sweep: unknown option '--dry-run' (the only option is --json; see quillory sweep --help)"},
        {{"preview", "-"}, "preview: unknown option '-' (the only option is --json; see quillory preview --help)"},
        {{"describe"}, "describe: name at least one file"},
        {{"describe", "--json"}, "describe: name at least one file"},
        {{"describe", "-v", "x.png"}, "describe: unknown option '-v' (the only option is --json)"},
        {{"describe", "--key=sk-ant-abc123", "x.png"}, "describe: unknown option (the only option is --json)"},
        {{"key"}, "key: expected one of set, clear, status"},
        {{"key", "status", "--json"}, "key: expected one of set, clear, status"},
        {{"key", "--json"}, "key: unknown action (expected set, clear or status)"},
        {{"key", "sk-ant-abc123"}, "key: unknown action (expected set, clear or status)"},
        {{"models", "sk-ant-abc123"}, "models: unknown action (expected fetch)"},
        {{"undo"}, "undo: give one day as yyyy-MM-dd (for example 2026-11-05)"},
        {{"undo", "--", "2026-11-05"}, "undo: give one day as yyyy-MM-dd (for example 2026-11-05)"},
        {{"undo", "--json"}, "undo: the day is not in the form yyyy-MM-dd (for example 2026-11-05)"},
        {{"undo", "sk-ant-abc123"}, "undo: the day is not in the form yyyy-MM-dd (for example 2026-11-05)"},
        {{"undo", "2026-02-30"}, "undo: '2026-02-30' is not a day as yyyy-MM-dd"},
    };
    for (const auto& [args, message] : cases) {
        const RunResult r = runQuillory(args, env);
        std::string shown;
        for (const auto& a : args) shown += "[" + a + "]";
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_EQ(r.err, "quillory: " + message + "\n") << shown;
        EXPECT_EQ(r.out, "") << shown;
        EXPECT_EQ(r.err.find("sk-ant"), std::string::npos) << shown;
    }
}

// --json anywhere a command takes it, as often as given; help and version ignore what follows.
TEST(CommandLine, JsonWhereverItIsAccepted) {
    TempDir dir;
    const std::map<std::string, std::optional<std::string>> env{{"QUILLORY_DATA", dir.str() + "/data"},
                                                                {"HOME", dir.str()}};
    for (const Args& args : std::vector<Args>{{"status", "--json", "--json"}, {"history", "--json"}}) {
        const RunResult r = runQuillory(args, env);
        EXPECT_EQ(r.status, 0) << args[0] << r.err;
        EXPECT_FALSE(nlohmann::json::parse(r.out, nullptr, false).is_discarded()) << r.out;
    }
    EXPECT_EQ(runQuillory({"history", "--json"}, env).out, "[]\n");
    const RunResult help = runQuillory({"--help"}, env);
    for (const Args& args : std::vector<Args>{{"-h", "--json"}, {"help", "extra"}}) {
        const RunResult r = runQuillory(args, env);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, help.out);
    }
    const RunResult version = runQuillory({"--version", "--json"}, env);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, runQuillory({"--version"}, env).out);
}
