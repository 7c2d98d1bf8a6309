// The clean-up for file names on any text: no character a name may not hold, no control
// character, no run of white space, no space, dot or hyphen at either end, and cleaning
// again changes nothing.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "describe/clean.h"
#include "engine/text.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string out = Engine::clean(text);
    FUZZ_CHECK(Engine::clean(out) == out);
    if (!out.empty()) {
        for (const char end : {out.front(), out.back()}) FUZZ_CHECK(end != ' ' && end != '.' && end != '-');
    }
    FUZZ_CHECK(out.find_first_of("\\/:*?\"<>|") == std::string::npos);
    if (!Engine::isValidUtf8(text)) return 0;
    FUZZ_CHECK(Engine::isValidUtf8(out));
    bool lastWhite = false;
    for (std::int32_t i = 0; i < std::int32_t(out.size());) {
        UChar32 c;
        U8_NEXT(out.data(), i, std::int32_t(out.size()), c);
        FUZZ_CHECK(u_charType(c) != U_CONTROL_CHAR);
        const bool white = u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
        FUZZ_CHECK(!(white && lastWhite));
        FUZZ_CHECK(!white || c == ' ');
        lastWhite = white;
    }
    return 0;
}
