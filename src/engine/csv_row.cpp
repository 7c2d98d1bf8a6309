#include "engine/csv_row.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Engine {
namespace {

bool structural(char c) { return c == '"' || c == ',' || c == '\n' || c == '\r'; }

// The first quote, comma, line feed or carriage return in [p, end), or `end`. Sixteen bytes
// at a time where the processor allows it: the log's fields are long runs of plain text.
const char* findStructural(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, comma)),
                                          _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
        if (const int mask = _mm_movemask_epi8(hits)) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end && !structural(*p)) ++p;
    return p;
}

}  // namespace

CsvRow::Result CsvRow::read(const char*& p, const char* const end, const bool final) {
    fields_.clear();
    joined_.clear();
    scratch_.clear();
    // Most fields are plain text, or one quoted part without doubled quotes, followed by a
    // comma or a line feed: such a field is a view of the text. Anything else is left to the
    // full reading below, from the start of its field.
    const char* i = p;
    while (i < end) {
        const char* from = i;
        const char* to;
        if (*i != '"') {
            to = findStructural(i, end);
            if (to == end || (*to != ',' && *to != '\n')) return readRest(p, i, end, final);
            i = to + 1;
        } else {
            to = static_cast<const char*>(std::memchr(i + 1, '"', static_cast<std::size_t>(end - i - 1)));
            if (to == nullptr || to + 1 == end || (to[1] != ',' && to[1] != '\n')) return readRest(p, i, end, final);
            ++from;
            i = to + 2;
        }
        fields_.emplace_back(from, static_cast<std::size_t>(to - from));
        if (i[-1] == '\n') {
            p = i;
            return Result::row;
        }
    }
    return readRest(p, i, end, final);
}

CsvRow::Result CsvRow::readRest(const char*& p, const char* i, const char* const end, const bool final) {
    // The field being read: empty, one piece of the text, or pieces joined in scratch_.
    const char* piece = nullptr;
    std::size_t pieceLength = 0;
    bool joined = false;
    std::size_t joinedStart = 0;
    const auto add = [&](const char* from, const char* to) {
        if (from == to) return;
        if (joined) {
            scratch_.append(from, to);
        } else if (piece == nullptr) {
            piece = from;
            pieceLength = static_cast<std::size_t>(to - from);
        } else if (piece + pieceLength == from) {
            pieceLength += static_cast<std::size_t>(to - from);
        } else {
            joined = true;
            joinedStart = scratch_.size();
            scratch_.append(piece, pieceLength);
            scratch_.append(from, to);
        }
    };
    const auto endField = [&] {
        if (joined) {
            joined_.push_back({fields_.size(), joinedStart, scratch_.size() - joinedStart});
            fields_.emplace_back();
        } else {
            fields_.emplace_back(piece, pieceLength);
        }
        piece = nullptr;
        pieceLength = 0;
        joined = false;
    };
    const auto finish = [&](const char* next) {
        endField();
        // Joined fields are put in place last: scratch_ may have moved while it grew.
        for (const Joined& j : joined_) fields_[j.field] = std::string_view(scratch_).substr(j.offset, j.length);
        p = next;
        return Result::row;
    };

    bool quoted = false;
    while (i < end) {
        if (quoted) {
            const auto* q = static_cast<const char*>(std::memchr(i, '"', static_cast<std::size_t>(end - i)));
            if (q == nullptr) {
                if (!final) return Result::needMore;
                add(i, end);
                i = end;
            } else if (q + 1 < end && q[1] == '"') {
                add(i, q + 1);  // the text and one quote
                i = q + 2;
            } else if (q + 1 == end && !final) {
                return Result::needMore;  // a doubled quote may follow
            } else {
                add(i, q);
                quoted = false;
                i = q + 1;
            }
            continue;
        }
        const char* j = findStructural(i, end);
        add(i, j);
        if (j == end) break;
        i = j + 1;
        switch (*j) {
            case '"':
                quoted = true;
                break;
            case ',':
                endField();
                break;
            case '\n':
                return finish(i);
            default:  // a carriage return: with a line feed it ends the row, alone it is text
                if (i < end && *i == '\n') return finish(i + 1);
                if (i == end && !final) return Result::needMore;
                add(j, i);
                break;
        }
    }
    if (!final) return Result::needMore;
    // The end of the text ends the last row, unless nothing at all was read for it.
    if (piece == nullptr && !joined && fields_.empty()) {
        p = end;
        return Result::none;
    }
    return finish(end);
}

}  // namespace Engine
