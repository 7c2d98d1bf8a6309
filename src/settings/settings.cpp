#include "settings/settings.h"

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/log.h"
#include "base/paths.h"
#include "settings/date_style.h"
#include "settings/stored_file.h"

using nlohmann::json;

namespace {

// Thrown inside decode() when a value has the wrong kind, with what it must be; decode()
// turns it into "no value", naming the key.
struct BadValue {
    std::string mustBe;
};

bool isPresent(const json& obj, const char* key) {
    const auto it = obj.find(key);
    return it != obj.end() && !it->is_null();
}

bool boolean(const json& v) {
    if (!v.is_boolean()) throw BadValue{"true or false"};
    return v.get<bool>();
}

// An integer, also when written as a number with no fractional part ("24.0").
std::int64_t integer(const json& v) {
    if (v.is_number_integer()) {
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
            throw BadValue{"a whole number"};
        return v.get<std::int64_t>();
    }
    if (v.is_number_float()) {
        // The range first: converting a double beyond it to an integer is undefined.
        const double d = v.get<double>();
        if (d >= -9.2e18 && d <= 9.2e18 && d == static_cast<double>(static_cast<std::int64_t>(d)))
            return static_cast<std::int64_t>(d);
    }
    throw BadValue{"a whole number"};
}

std::string string(const json& v) {
    if (!v.is_string()) throw BadValue{"a string"};
    return v.get<std::string>();
}

std::vector<std::string> strings(const json& v) {
    if (!v.is_array()) throw BadValue{"a list of strings"};
    std::vector<std::string> out;
    out.reserve(v.size());
    for (const auto& e : v) {
        if (!e.is_string()) throw BadValue{"a list of strings"};
        out.push_back(e.get<std::string>());
    }
    return out;
}

template <class E>
E enumeration(const json& v) {
    if (v.is_string())
        if (auto e = fromRaw<E>(v.get<std::string>())) return *e;
    std::string oneOf;
    for (const E e : allCases<E>()) oneOf += (oneOf.empty() ? "one of \"" : ", \"") + std::string(rawValue(e)) + "\"";
    throw BadValue{oneOf};
}

Schedule decodeSchedule(const json& v) {
    const std::string shape = "an object with \"days\" (a list of weekdays 1 to 7), \"hour\" and \"minute\"";
    if (!v.is_object()) throw BadValue{shape};
    for (const char* key : {"days", "hour", "minute"})
        if (!isPresent(v, key)) throw BadValue{shape};
    Schedule s;
    s.days.clear();
    const json& days = v.at("days");
    if (!days.is_array()) throw BadValue{shape};
    try {
        for (const auto& d : days) s.days.insert(integer(d));
        s.hour = integer(v.at("hour"));
        s.minute = integer(v.at("minute"));
    } catch (const BadValue&) {
        throw BadValue{shape + ", each a whole number"};
    }
    return s;
}

}  // namespace

std::vector<std::string> Settings::defaultFolders() {
    const std::string home = Paths::home();
    return {home + "/Desktop", home + "/Documents", home + "/Downloads"};
}

std::string Settings::file() { return Paths::join(Paths::appSupport(), "settings.json"); }

std::optional<Settings> Settings::decode(const std::string& text) { return decodeExplained(text).settings; }

Settings::Decoded Settings::decodeExplained(const std::string& text) {
    StoredFile::Parsed parsed = StoredFile::decodeJson(text);
    if (!parsed.value) return {std::nullopt, std::move(parsed.problem)};
    const json& j = *parsed.value;
    if (!j.is_object()) return {std::nullopt, {"", 0, 0, "not a JSON object"}};
    Settings s;
    const char* current = "";
    try {
        auto field = [&](const char* key, auto&& assign) {
            current = key;
            if (isPresent(j, key)) assign(j.at(key));
        };
        field("addDate", [&](const json& v) { s.addDate = boolean(v); });
        field("dateStyle", [&](const json& v) { s.dateStyle = enumeration<DateStyle>(v); });
        field("datePosition", [&](const json& v) { s.datePosition = enumeration<DatePosition>(v); });
        field("separator", [&](const json& v) { s.separator = enumeration<Separator>(v); });
        field("dateSource", [&](const json& v) { s.dateSource = enumeration<DateSource>(v); });
        field("describeAutoNamed", [&](const json& v) { s.describeAutoNamed = boolean(v); });
        field("tidyNamedFiles", [&](const json& v) { s.tidyNamedFiles = boolean(v); });
        field("addFolderContext", [&](const json& v) { s.addFolderContext = boolean(v); });
        field("folders", [&](const json& v) { s.folders = strings(v); });
        field("excluded", [&](const json& v) { s.excluded = strings(v); });
        field("minAgeHours", [&](const json& v) { s.minAgeHours = integer(v); });
        field("schedule", [&](const json& v) { s.schedule = decodeSchedule(v); });
        field("useAI", [&](const json& v) { s.useAI = boolean(v); });
        field("logPath", [&](const json& v) { s.logPath = string(v); });
        field("welcomed", [&](const json& v) { s.welcomed = boolean(v); });
        field("modelsFolder", [&](const json& v) { s.modelsFolder = string(v); });
    } catch (const BadValue& bad) {
        return {std::nullopt, {"", 0, 0, "\"" + std::string(current) + "\" must be " + bad.mustBe}};
    }
    return {std::move(s), {}};
}

std::string Settings::encode() const {
    json j;  // an object keeps its keys sorted
    j["addDate"] = addDate;
    j["dateStyle"] = std::string(rawValue(dateStyle));
    j["datePosition"] = std::string(rawValue(datePosition));
    j["separator"] = std::string(rawValue(separator));
    j["dateSource"] = std::string(rawValue(dateSource));
    j["describeAutoNamed"] = describeAutoNamed;
    j["tidyNamedFiles"] = tidyNamedFiles;
    j["addFolderContext"] = addFolderContext;
    j["folders"] = folders;
    j["excluded"] = excluded;
    j["minAgeHours"] = minAgeHours;
    j["schedule"] = {{"days", schedule.days}, {"hour", schedule.hour}, {"minute", schedule.minute}};
    j["useAI"] = useAI;
    if (logPath) j["logPath"] = *logPath;
    j["welcomed"] = welcomed;
    if (!modelsFolder.empty()) j["modelsFolder"] = modelsFolder;
    // Strings that are not valid UTF-8 are written with replacement characters, never thrown on.
    return j.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

Settings::Loaded Settings::read() {
    const std::string path = file();
    const auto text = readSmallFile(path);
    if (!text) {
        // No file, also below a data folder that is not one (which is told apart).
        if (text.error() == std::errc::no_such_file_or_directory || text.error() == std::errc::not_a_directory)
            return {};
        return {Settings(), StoredFile::Problem{path, 0, 0, StoredFile::unreadable(text.error(), smallFileLimit)}};
    }
    if (StoredFile::blank(*text)) return {};
    Decoded decoded = decodeExplained(*text);
    if (!decoded.settings) {
        decoded.problem.file = path;
        return {Settings(), std::move(decoded.problem)};
    }
    return {std::move(*decoded.settings), std::nullopt};
}

Settings Settings::load() {
    Loaded loaded = read();
    if (loaded.problem)
        StoredFile::tell(*loaded.problem,
                         "the default settings are used until it is fixed; the file is never written over");
    return std::move(loaded.settings);
}

Result<void> Settings::saveReporting() const {
    // The user's own file is never written over, not even one that cannot be read.
    const auto kept = StoredFile::keepAside(
        file(), [](const std::string& text) { return decode(text).has_value(); }, smallFileLimit);
    if (!kept) return kept.error();
    return replaceFileAtomically(file(), encode());
}

void Settings::save() const {
    if (const auto saved = saveReporting(); !saved)
        Log::failure("could not save the settings to " + file(), saved.error());
}

std::string Settings::logURL() const {
    if (!logPath) return Paths::join(Paths::appSupport(), "Rename log.csv");
    if (!logPath->empty() && logPath->front() != '/') return Paths::join(Paths::appSupport(), *logPath);
    return *logPath;
}

std::string Settings::compose(TimePoint date, const std::string& base, const std::string& ext) const {
    if (!addDate) return base + ext;
    const std::string stamp = format(dateStyle, date);
    const std::string_view sep = rawValue(separator);
    if (datePosition == DatePosition::start) return stamp + std::string(sep) + base + ext;
    return base + std::string(sep) + stamp + ext;
}
