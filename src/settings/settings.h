#pragma once
// Settings: the whole of what the user can choose, a plain value record, and its file
// settings.json in the data directory.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/result.h"
#include "settings/enums.h"
#include "settings/stored_file.h"

struct Schedule {
    std::set<std::int64_t> days{3, 6};  // 1 Sunday ... 7 Saturday; empty means never
    std::int64_t hour = 9;
    std::int64_t minute = 0;

    bool operator==(const Schedule&) const = default;
};

struct Settings {
    bool addDate = true;
    DateStyle dateStyle = DateStyle::iso;
    DatePosition datePosition = DatePosition::start;
    Separator separator = Separator::space;
    DateSource dateSource = DateSource::original;
    bool describeAutoNamed = true;
    bool tidyNamedFiles = true;
    bool addFolderContext = true;
    std::vector<std::string> folders = defaultFolders();
    std::vector<std::string> excluded;
    std::int64_t minAgeHours = 24;
    Schedule schedule;
    bool useAI = false;
    std::optional<std::string> logPath;
    bool welcomed = false;
    // A folder of model weights the user keeps (searched before the download cache); empty: none.
    std::string modelsFolder;

    bool operator==(const Settings&) const = default;

    // Home joined with "Desktop", "Documents" and "Downloads", in that order.
    static std::vector<std::string> defaultFolders();

    // Location of settings.json: the data directory joined with "settings.json".
    static std::string file();

    // What reading settings.json found: the settings to use and, when the file is there but
    // cannot be used, why (Settings() is used then). A missing or blank file is no problem.
    struct Loaded;
    // Reads settings.json without telling anyone. Never fails: a missing or unreadable file
    // gives Settings(); so does one that does not decode (not JSON, a wrong type, an unknown
    // enumeration string, a "schedule" missing a member). A missing or null key keeps its
    // default. Only a regular file (a link to one counts) of at most 1 MiB is read; anything
    // else is unreadable.
    static Loaded read();
    // read(), telling a problem once on the log (StoredFile::tell): the file, the line and
    // column where it stops being JSON or the key whose value is wrong, and that the defaults
    // are used.
    static Settings load();

    // Writes settings.json, pretty-printed with sorted keys, `logPath` only when present and
    // `modelsFolder` only when not empty. A file there that cannot be used is first kept
    // beside it (StoredFile::keepAside); when it cannot be kept, nothing is written.
    // The file is replaced atomically; a failure is logged and leaves the old file whole.
    void save() const;
    // save(), telling the caller instead of the log whether the file was written.
    Result<void> saveReporting() const;

    // Decoding and encoding of the file's text, as load() and save() use them.
    static std::optional<Settings> decode(const std::string& text);
    // decode(), or why the text does not decode (the problem's `file` left empty).
    struct Decoded;
    static Decoded decodeExplained(const std::string& text);
    std::string encode() const;

    // The rename log: `logPath` as stored, a relative one (even "~/log.csv": no expansion)
    // taken inside the data directory so that every command finds the same file wherever it
    // runs; else the data directory joined with "Rename log.csv".
    std::string logURL() const;

    // The complete new file name: stamp, separator, base and ext as the settings say.
    // `ext` carries its leading dot, or is empty.
    std::string compose(TimePoint date, const std::string& base, const std::string& ext) const;
};

struct Settings::Loaded {
    Settings settings;
    std::optional<StoredFile::Problem> problem;
};

struct Settings::Decoded {
    std::optional<Settings> settings;
    StoredFile::Problem problem;
};
