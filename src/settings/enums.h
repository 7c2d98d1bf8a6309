#pragma once
// The four enumerations of Settings, each stored by a string raw value. Declaration order is
// the order the settings pickers list them in.
#include <array>
#include <optional>
#include <string>
#include <string_view>

// `shortYear` is the value called "short" in the settings file ("short" is a C++ keyword).
enum class DateStyle { iso, compact, month, shortYear, us };
enum class DatePosition { start, end };
enum class Separator { space, dash, underscore };
enum class DateSource { original, saved };

// All values in declaration order.
template <class E> constexpr auto allCases();
template <> constexpr auto allCases<DateStyle>() {
    return std::array{DateStyle::iso, DateStyle::compact, DateStyle::month, DateStyle::shortYear, DateStyle::us};
}
template <> constexpr auto allCases<DatePosition>() { return std::array{DatePosition::start, DatePosition::end}; }
template <> constexpr auto allCases<Separator>() {
    return std::array{Separator::space, Separator::dash, Separator::underscore};
}
template <> constexpr auto allCases<DateSource>() { return std::array{DateSource::original, DateSource::saved}; }

// Raw values: a DateStyle's is its date pattern, a Separator's the text put between stamp
// and name.
std::string_view rawValue(DateStyle v);
std::string_view rawValue(DatePosition v);
std::string_view rawValue(Separator v);
std::string_view rawValue(DateSource v);

// The value whose raw value is `raw`, if any.
template <class E> std::optional<E> fromRaw(std::string_view raw) {
    for (E v : allCases<E>())
        if (rawValue(v) == raw) return v;
    return std::nullopt;
}

// Labels as the settings pickers show them. A DateStyle's label is the sample date in that
// style (the iso one followed by "  (sorts best)"), computed afresh each time.
std::string label(DateStyle v);
std::string label(DatePosition v);
std::string label(Separator v);
std::string label(DateSource v);
