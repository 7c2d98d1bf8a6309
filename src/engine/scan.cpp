#include "engine/scan.h"

#include <sys/stat.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "base/paths.h"
#include "base/text.h"
#include "describe/text/clean.h"
#include "engine/dates_ahead.h"
#include "engine/file_dates.h"
#include "engine/journal.h"
#include "engine/walk.h"
#include "settings/sweep_state.h"

namespace Engine {
namespace {

// A pattern compiled once per process; `find` runs it with this thread's own matcher.
class SharedPattern {
public:
    SharedPattern(std::string_view pattern, uint32_t flags) {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError;
        pattern_.reset(icu::RegexPattern::compile(
            icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size()))), flags,
            parseError, status));
        if (U_FAILURE(status)) pattern_.reset();
    }

    // `slot` is the calling thread's matcher for this pattern, made on first use. With
    // `atStart`, the pattern is tried at the start of `s` only (for patterns every branch of
    // which begins with "^", the same answer without a try at every position).
    bool find(std::string_view s, std::unique_ptr<icu::RegexMatcher>& slot, icu::UnicodeString& text,
              bool atStart = false) const {
        if (!pattern_) return false;
        UErrorCode status = U_ZERO_ERROR;
        if (!slot) {
            slot.reset(pattern_->matcher(status));
            if (U_FAILURE(status)) {
                slot.reset();
                return false;
            }
        }
        text = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
        slot->reset(text);
        const bool found = atStart ? slot->lookingAt(status) : slot->find(0, status);
        return U_SUCCESS(status) && found;
    }

private:
    std::unique_ptr<icu::RegexPattern> pattern_;
};

// False only when datedPattern cannot match `b`: each of its branches starts the text with a
// digit or ends it with a digit, the end being allowed before one final line terminator. A
// byte beyond ASCII may be a digit of another script, so it leaves the question open.
bool mayBeDated(std::string_view b) {
    if (b.empty()) return false;
    auto maybeDigit = [](unsigned char c) { return (c >= '0' && c <= '9') || c >= 0x80; };
    const auto first = static_cast<unsigned char>(b.front());
    const auto last = static_cast<unsigned char>(b.back());
    return maybeDigit(first) || maybeDigit(last) || last == '\n' || last == '\v' || last == '\f' || last == '\r';
}

// True when `path` followed by "/" (`asFolder`) or `path` itself begins with `prefix`.
bool beginsWith(std::string_view path, std::string_view prefix, bool asFolder) {
    if (prefix.size() <= path.size()) return path.starts_with(prefix);
    return asFolder && prefix.size() == path.size() + 1 && prefix.starts_with(path) && prefix.back() == '/';
}

bool excludedBy(const std::vector<std::string>& prefixes, std::string_view path, bool asFolder) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const std::string& p) { return beginsWith(path, p, asFolder); });
}

bool prunedFolder(std::string_view name, std::string_view path, const std::vector<std::string>& excluded) {
    if (skipDirNames().contains(name)) return true;
    const std::string lowered = lower(name);
    const auto& suffixes = skipDirSuffix();
    if (std::any_of(suffixes.begin(), suffixes.end(), [&](const std::string& s) { return lowered.ends_with(s); }))
        return true;
    return excludedBy(excluded, path, true);
}

// The data directory and the files Quillory keeps for itself: never candidates, wherever they
// are (a log inside a tidied folder with an extension the scan takes, a settings file linked
// from there), told by file system and inode rather than by path.
class OwnFiles {
public:
    explicit OwnFiles(const Settings& settings) {
        add(Paths::appSupport(), folders_);
        for (const std::string& file : {settings.logURL(), journalPath(), Settings::file(), SweepState::file()})
            add(file, files_);
    }
    bool isOwnFolder(const EntryProps& p) const { return folders_.contains({p.device, p.inode}); }
    bool isOwnFile(const EntryProps& p) const { return files_.contains({p.device, p.inode}); }

private:
    using Ids = std::set<std::pair<std::uint64_t, std::uint64_t>>;
    static void add(const std::string& path, Ids& ids) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) ids.emplace(st.st_dev, st.st_ino);
    }
    Ids folders_, files_;
};

}  // namespace

const StringSet& skipExt() {
    static const StringSet table{"dmg",      "pkg",       "app",    "exe",     "iso",  "pyc",    "py",   "js",
                                 "ts",       "tsx",       "jsx",    "css",     "html", "htm",    "json", "md",
                                 "yml",      "yaml",      "swift",  "h",       "so",   "dylib",  "nib",  "crdownload",
                                 "download", "part",      "icloud", "tmp",     "ics",  "otf",    "ttf",  "woff",
                                 "woff2",    "pvt",       "log",    "csv",     "db",   "sqlite", "lock", "map",
                                 "plist",    "xcodeproj", "rtb",    "torrent", "sh",   "command"};
    return table;
}

const StringSet& skipDirNames() {
    static const StringSet table{"node_modules", "venv",   ".venv",         "site-packages", ".git",  "__pycache__",
                                 "Library",      ".Trash", "Installations", "Pods",          "build", "dist"};
    return table;
}

const std::vector<std::string>& skipDirSuffix() {
    static const std::vector<std::string> table{
        ".app",          ".xcodeproj", ".framework",  ".bundle", ".photoslibrary", ".pvt",       "_files",
        ".sketch-cache", ".xcassets",  ".playground", ".lproj",  ".imovielibrary", ".fcpbundle", ".logicx"};
    return table;
}

bool isDated(std::string_view name) {
    const std::string b = base(name);
    if (!mayBeDated(b)) return false;
    static const SharedPattern pattern(datedPattern, 0);
    thread_local icu::UnicodeString text;
    thread_local std::unique_ptr<icu::RegexMatcher> matcher;
    return pattern.find(b, matcher, text);
}

std::string withoutDuplicateSuffix(std::string_view name) {
    const std::string extension = ext(name);
    // The base is everything before the extension's dot, whatever the path rules make of it.
    std::string_view stem = name.substr(0, extension.empty() ? name.size() : name.size() - extension.size() - 1);
    const std::size_t stemSize = stem.size();
    for (;;) {
        // "(" one to four ASCII digits ")", with or without a space before it, and a name before that.
        if (!stem.ends_with(')')) break;
        std::size_t open = stem.size() - 1;
        while (open > 0 && stem[open - 1] >= '0' && stem[open - 1] <= '9') --open;
        const std::size_t digits = stem.size() - 1 - open;
        if (digits == 0 || digits > 4 || open < 2 || stem[open - 1] != '(') break;
        std::size_t cut = open - 1;
        if (stem[cut - 1] == ' ') --cut;
        if (cut == 0) break;
        stem = stem.substr(0, cut);
    }
    if (stem.size() == stemSize) return std::string(name);
    return std::string(stem) + std::string(name.substr(stemSize));
}

namespace {

// Whether `pattern` (letter case ignored) is found in `name` or, when it carries a browser's
// duplicate suffix, in `name` without it. Each caller passes its own thread's matcher.
bool takenWithoutDuplicates(const SharedPattern& pattern, std::string_view name,
                            std::unique_ptr<icu::RegexMatcher>& matcher, icu::UnicodeString& text, bool atStart) {
    if (pattern.find(name, matcher, text, atStart)) return true;
    const std::string plain = withoutDuplicateSuffix(name);
    return plain.size() != name.size() && pattern.find(plain, matcher, text, atStart);
}

// The patterns of the kinds, as one. Every branch of each is anchored at the start of the name,
// so it is tried there only.
std::string kindsPattern() {
    std::string all;
    for (std::string_view p : {officeGenericPattern, cameraGenericPattern, recordingGenericPattern, chatGenericPattern,
                               wordGenericPattern, scannerGenericPattern, paperGenericPattern, datedGenericPattern}) {
        if (!all.empty()) all += '|';
        all += "(?:" + std::string(p) + ")";
    }
    return all;
}

}  // namespace

bool isGenericName(std::string_view name) {
    // genericPattern and linuxGenericPattern as one, searched in the whole name.
    static const SharedPattern anywhere(
        std::string("(?:") + std::string(genericPattern) + ")|(?:" + std::string(linuxGenericPattern) + ")",
        UREGEX_CASE_INSENSITIVE);
    static const SharedPattern kinds(kindsPattern(), UREGEX_CASE_INSENSITIVE);
    thread_local icu::UnicodeString text;
    thread_local std::unique_ptr<icu::RegexMatcher> anywhereMatcher, kindsMatcher;
    return takenWithoutDuplicates(anywhere, name, anywhereMatcher, text, false) ||
           takenWithoutDuplicates(kinds, name, kindsMatcher, text, true);
}

bool isDatedGenericName(std::string_view name) {
    static const SharedPattern pattern(datedGenericPattern, UREGEX_CASE_INSENSITIVE);
    thread_local icu::UnicodeString text;
    thread_local std::unique_ptr<icu::RegexMatcher> matcher;
    return takenWithoutDuplicates(pattern, name, matcher, text, true);
}

std::vector<std::string> excludedPaths(const Settings& settings) {
    std::vector<std::string> out;
    out.reserve(settings.excluded.size());
    for (const std::string& e : settings.excluded) out.push_back(e.ends_with('/') ? e : e + "/");
    return out;
}

namespace {

// One file that passed every test of the scan up to its age: what the caller needs to make it
// a candidate, or to count it.
struct Passed {
    std::string_view path;
    std::string_view name;
    TimePoint created;
    TimePoint modified;
    FileId id;
    FileId folderId;
};

// Walks settings.folders and calls `take` for each file that passes every test before the kind
// of its name. Returns how many files were too new.
template <typename Take>
std::int64_t walkFolders(const Settings& settings, TimePoint since, Take&& take) {
    const SweepState state = SweepState::load();
    const StringSet seen(state.seen.begin(), state.seen.end());
    const TimePoint now = Clock::now();
    const std::vector<std::string> excluded = excludedPaths(settings);
    const OwnFiles own(settings);
    // Folders already walked, by file system and inode: a folder listed twice, or inside
    // another listed folder, is walked once, so each file is one candidate.
    std::set<std::pair<std::uint64_t, std::uint64_t>> walked;
    const double minAgeSeconds = static_cast<double>(settings.minAgeHours) * 3600.0;
    std::int64_t tooNew = 0;

    auto visit = [&](WalkEntry& entry) -> bool {
        const std::string_view name = entry.name();
        const std::string_view path = entry.path();
        // Such a name could not be logged or remembered faithfully, nor anything below it.
        if (!isValidUtf8(name)) return false;
        const std::optional<EntryKind> kind = entry.kind();
        if (!kind) return false;  // unreadable: never a candidate
        if (*kind == EntryKind::directory) {
            if (prunedFolder(name, path, excluded)) return false;
            const std::optional<EntryProps>& props = entry.props();
            return props && !own.isOwnFolder(*props) && walked.emplace(props->device, props->inode).second;
        }
        if (*kind == EntryKind::link) return false;
        if (!seen.empty() && seen.contains(path)) return false;
        // A name that carries a date is left as it is, unless it is a machine's date and
        // nothing else and such names are described: then the description replaces it.
        if (isDated(name) && !(settings.describeAutoNamed && isDatedGenericName(name))) return false;
        if (skipExt().contains(lower(ext(name)))) return false;
        const std::optional<EntryProps>& props = entry.props();
        if (!props || props->kind != EntryKind::file || !props->size || *props->size == 0) return false;
        if (own.isOwnFile(*props)) return false;
        if (excludedBy(excluded, path, false)) return false;
        const TimePoint created = props->created.value_or(now);
        const TimePoint modified = props->modified.value_or(now);
        if (created < since) return false;
        const double age = std::chrono::duration<double>(now - std::max(created, modified)).count();
        if (age < minAgeSeconds) {
            ++tooNew;
            return false;
        }
        take(Passed{path, name, created, modified, FileId{props->device, props->inode}, entry.folder()});
        return false;
    };

    for (const std::string& folder : settings.folders) {
        struct stat st {};
        if (!isValidUtf8(folder) || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        if (walked.emplace(st.st_dev, st.st_ino).second) walk(folder, visit);
    }
    return tooNew;
}

}  // namespace

void dateCandidate(Candidate& c, DateSource source) {
    if (!c.date) c.date = dateFor(c.path, c.name, c.created, c.modified, source);
}

bool baseCleansToSomething(std::string_view name) { return !clean(base(withoutTrailingSpaces(name))).empty(); }

bool namedPlanDates(const Candidate& c, const Settings& settings) {
    return !c.generic && settings.addDate && baseCleansToSomething(c.name);
}

void takeDatesAhead(ScanResult& scanned) {
    if (scanned.ahead) scanned.ahead->take(scanned.cands);
    scanned.ahead.reset();
}

ScanResult scan(const Settings& settings, TimePoint since, Dating dating) {
    ScanResult result;
    if (dating == Dating::ahead) result.ahead = std::make_shared<DatesAhead>(settings.dateSource);
    result.tooNew = walkFolders(settings, since, [&](const Passed& p) {
        bool generic = false;
        if (settings.describeAutoNamed && isGenericName(p.name))
            generic = true;
        else if (!settings.tidyNamedFiles)
            return;
        Candidate c{std::string(p.path), std::string(p.name), generic, std::nullopt,
                    p.created,           p.modified,          p.id,    p.folderId};
        if (dating == Dating::now) dateCandidate(c, settings.dateSource);
        // The rest of namedPlanDates(), the clean-up of the name, is left to the dating thread.
        if (dating == Dating::ahead && !c.generic && settings.addDate) result.ahead->add(result.cands.size(), c);
        result.cands.push_back(std::move(c));
    });
    return result;
}

ScanCount countCandidates(const Settings& settings, TimePoint since) {
    ScanCount count;
    count.tooNew = walkFolders(settings, since, [&](const Passed& p) {
        // Every such file is a candidate when named files are tidied; the name decides only
        // when they are not.
        if (settings.tidyNamedFiles || (settings.describeAutoNamed && isGenericName(p.name))) ++count.candidates;
    });
    return count;
}

}  // namespace Engine
