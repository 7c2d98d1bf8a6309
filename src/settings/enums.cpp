#include "settings/enums.h"

#include "settings/date_style.h"

std::string_view rawValue(DateStyle v) {
    switch (v) {
        case DateStyle::iso: return "yyyy-MM-dd";
        case DateStyle::compact: return "yyyyMMdd";
        case DateStyle::month: return "yyyy-MM";
        case DateStyle::shortYear: return "yy-MM-dd";
        case DateStyle::us: return "MM-dd-yyyy";
    }
    return "yyyy-MM-dd";
}

std::string_view rawValue(DatePosition v) { return v == DatePosition::end ? "end" : "start"; }

std::string_view rawValue(Separator v) {
    switch (v) {
        case Separator::space: return " ";
        case Separator::dash: return " - ";
        case Separator::underscore: return "_";
    }
    return " ";
}

std::string_view rawValue(DateSource v) { return v == DateSource::saved ? "saved" : "original"; }

std::string label(DateStyle v) {
    std::string s = format(v, sampleDate());
    if (v == DateStyle::iso) s += "  (sorts best)";
    return s;
}

std::string label(DatePosition v) { return v == DatePosition::end ? "At the end" : "At the start"; }

std::string label(Separator v) {
    switch (v) {
        case Separator::space: return "Space";
        case Separator::dash: return "Space, dash, space";
        case Separator::underscore: return "Underscore";
    }
    return "Space";
}

std::string label(DateSource v) { return v == DateSource::saved ? "Date last saved" : "Original date"; }
