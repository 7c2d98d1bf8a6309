// Both clean-ups for file names, any name's and a description's, on any text: no character a
// name may not hold, no control character, no run of white space, no space, dot or hyphen at
// either end, and cleaning again changes nothing.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "base/text.h"
#include "describe/text/clean.h"
#include "fuzz_input.h"

namespace {

void check(const std::string& text, std::string (*cleanUp)(const std::string&)) {
    const std::string out = cleanUp(text);
    FUZZ_CHECK(cleanUp(out) == out);
    if (!out.empty()) {
        for (const char end : {out.front(), out.back()}) FUZZ_CHECK(end != ' ' && end != '.' && end != '-');
    }
    FUZZ_CHECK(out.find_first_of("\\/:*?\"<>|") == std::string::npos);
    if (!Engine::isValidUtf8(text)) return;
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    check(text, Engine::clean);
    check(text, Engine::cleanDescription);
    return 0;
}
