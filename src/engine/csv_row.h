#pragma once
// One row of CSV text at a time, its fields as views. The rename log is read this way: a row
// costs no allocation, because a field is a view into the text itself unless it had to be
// put together (a doubled quote, text on both sides of a quoted part).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

class CsvRow {
public:
    enum class Result {
        row,       // a row was read; `p` is past its line end
        needMore,  // the row does not end before `end`; `p` is unchanged
        none,      // nothing but an unclosed empty quote up to the end of the text; `p` is at `end`
    };

    // Reads the row that starts at `p` (outside quotes). With `final`, `end` is the end of the
    // text: a row without a line end ends there. Without it, a row that reaches `end` (or
    // might go on, as after a quote or a carriage return there) asks for more text. The
    // rules are those of Engine::parseCSV.
    Result read(const char*& p, const char* end, bool final);

    // The fields of the last row read, valid until the next read or until the text changes.
    std::size_t size() const { return fields_.size(); }
    std::string_view operator[](std::size_t i) const { return fields_[i]; }

private:
    // Reads on from `i`, the start of a field of the row that starts at `p`, by the full rules.
    Result readRest(const char*& p, const char* i, const char* end, bool final);

    struct Joined {  // a field put together in scratch_
        std::size_t field, offset, length;
    };
    std::vector<std::string_view> fields_;
    std::vector<Joined> joined_;
    std::string scratch_;
};

}  // namespace Engine
