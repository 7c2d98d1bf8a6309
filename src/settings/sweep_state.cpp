#include "settings/sweep_state.h"

#include <cctype>
#include <ctime>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/log.h"
#include "base/paths.h"

using nlohmann::json;

std::string SweepState::file() { return Paths::join(Paths::appSupport(), "state.json"); }

std::optional<SweepState> SweepState::decode(const std::string& text) {
    const json j = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!j.is_object()) return std::nullopt;
    const auto seen = j.find("seen");
    if (seen == j.end() || !seen->is_array()) return std::nullopt;
    SweepState s;
    s.seen.reserve(seen->size());
    for (const auto& e : *seen) {
        if (!e.is_string()) return std::nullopt;
        s.seen.push_back(e.get<std::string>());
    }
    for (auto [key, field] : {std::pair{"lastRun", &s.lastRun}, std::pair{"lastResult", &s.lastResult}}) {
        const auto it = j.find(key);
        if (it == j.end() || it->is_null()) continue;
        if (!it->is_string()) return std::nullopt;
        *field = it->get<std::string>();
    }
    return s;
}

std::string SweepState::encode() const {
    json j = json::object();
    j["seen"] = seen;
    if (lastRun) j["lastRun"] = *lastRun;
    if (lastResult) j["lastResult"] = *lastResult;
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

SweepState SweepState::load() {
    // The seen list grows with every file skipped for safety: room for some hundred thousand
    // paths, while a file that never ends (a link to /dev/zero) is still not read for ever.
    constexpr std::size_t stateLimit = 64 << 20;
    const auto text = readSmallFile(file(), stateLimit);
    if (!text) return SweepState();
    return decode(*text).value_or(SweepState());
}

void SweepState::save() const {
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
