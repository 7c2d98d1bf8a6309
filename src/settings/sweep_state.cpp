#include "settings/sweep_state.h"

#include <cctype>
#include <ctime>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/log.h"
#include "base/paths.h"
#include "settings/stored_file.h"

using nlohmann::json;

std::string SweepState::file() { return Paths::join(Paths::appSupport(), "state.json"); }

namespace {

// The seen list grows with every file skipped for safety: room for some hundred thousand
// paths, while a file that never ends (a link to /dev/zero) is still not read for ever.
constexpr std::size_t stateLimit = 64 << 20;

}  // namespace

std::optional<SweepState> SweepState::decode(const std::string& text) { return decodeExplained(text).state; }

SweepState::Decoded SweepState::decodeExplained(const std::string& text) {
    StoredFile::Parsed parsed = StoredFile::decodeJson(text);
    if (!parsed.value) return {std::nullopt, std::move(parsed.problem)};
    const json& j = *parsed.value;
    const auto wrong = [](std::string reason) { return Decoded{std::nullopt, {"", 0, 0, std::move(reason)}}; };
    if (!j.is_object()) return wrong("not a JSON object");
    const auto seen = j.find("seen");
    if (seen == j.end() || !seen->is_array()) return wrong("\"seen\" must be a list of strings");
    SweepState s;
    s.seen.reserve(seen->size());
    for (const auto& e : *seen) {
        if (!e.is_string()) return wrong("\"seen\" must be a list of strings");
        s.seen.push_back(e.get<std::string>());
    }
    for (auto [key, field] : {std::pair{"lastRun", &s.lastRun}, std::pair{"lastResult", &s.lastResult}}) {
        const auto it = j.find(key);
        if (it == j.end() || it->is_null()) continue;
        if (!it->is_string()) return wrong("\"" + std::string(key) + "\" must be a string");
        *field = it->get<std::string>();
    }
    return {std::move(s), {}};
}

std::string SweepState::encode() const {
    json j = json::object();
    j["seen"] = seen;
    if (lastRun) j["lastRun"] = *lastRun;
    if (lastResult) j["lastResult"] = *lastResult;
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

SweepState::Loaded SweepState::read() {
    const std::string path = file();
    const auto text = readSmallFile(path, stateLimit);
    if (!text) {
        // No file, also below a data folder that is not one (which is told apart).
        if (text.error() == std::errc::no_such_file_or_directory || text.error() == std::errc::not_a_directory)
            return {};
        return {SweepState(), StoredFile::Problem{path, 0, 0, StoredFile::unreadable(text.error(), stateLimit)}};
    }
    if (StoredFile::blank(*text)) return {};
    Decoded decoded = decodeExplained(*text);
    if (!decoded.state) {
        decoded.problem.file = path;
        return {SweepState(), std::move(decoded.problem)};
    }
    return {std::move(*decoded.state), std::nullopt};
}

SweepState SweepState::load() {
    Loaded loaded = read();
    if (loaded.problem)
        StoredFile::tell(*loaded.problem,
                         "sweeps start afresh (no last sweep, nothing set aside) until it is replaced, and it is "
                         "kept beside the new one");
    return std::move(loaded.state);
}

void SweepState::save() const {
    // A file that cannot be used is the user's record too: it is kept, never written over.
    const auto kept = StoredFile::keepAside(
        file(), [](const std::string& text) { return decode(text).has_value(); }, stateLimit);
    if (!kept) return;  // keepAside said why
    if (const auto saved = replaceFileAtomically(file(), encode()); !saved)
        Log::failure("could not save the sweep state to " + file(), saved.error());
}

namespace Iso8601 {

std::string format(TimePoint t) {
    const std::time_t secs = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(t));
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[32];
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return std::string(buf, n);
}

std::optional<TimePoint> parse(std::string_view s) {
    // yyyy-MM-ddTHH:mm:ss then Z or +hh:mm / -hh:mm
    auto digits = [&](std::size_t pos, std::size_t count) -> std::optional<int> {
        if (pos + count > s.size()) return std::nullopt;
        int v = 0;
        for (std::size_t i = pos; i < pos + count; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
            v = v * 10 + (s[i] - '0');
        }
        return v;
    };
    auto is = [&](std::size_t pos, char c) { return pos < s.size() && s[pos] == c; };
    const auto year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
    const auto hour = digits(11, 2), minute = digits(14, 2), second = digits(17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    if (!is(4, '-') || !is(7, '-') || !is(10, 'T') || !is(13, ':') || !is(16, ':')) return std::nullopt;
    const std::chrono::year_month_day ymd{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                          std::chrono::day(static_cast<unsigned>(*day))};
    if (!ymd.ok() || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
    int offsetMinutes = 0;
    if (s.size() == 20 && s[19] == 'Z') {
        offsetMinutes = 0;
    } else if (s.size() == 25 && (s[19] == '+' || s[19] == '-') && is(22, ':')) {
        const auto oh = digits(20, 2), om = digits(23, 2);
        if (!oh || !om || *oh > 23 || *om > 59) return std::nullopt;
        offsetMinutes = (*oh * 60 + *om) * (s[19] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    const auto local = std::chrono::sys_days(ymd) + std::chrono::hours(*hour) + std::chrono::minutes(*minute) +
                       std::chrono::seconds(*second);
    const std::chrono::sys_seconds utc = local - std::chrono::minutes(offsetMinutes);
    // A TimePoint counts nanoseconds and so spans only the years 1677 to 2262; a time outside
    // would overflow.
    static const std::chrono::sys_seconds earliest = std::chrono::ceil<std::chrono::seconds>(TimePoint::min());
    static const std::chrono::sys_seconds latest = std::chrono::floor<std::chrono::seconds>(TimePoint::max());
    if (utc < earliest || utc > latest) return std::nullopt;
    return TimePoint(utc);
}

}  // namespace Iso8601
