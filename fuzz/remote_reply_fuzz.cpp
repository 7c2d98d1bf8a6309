// The remote service's reply read from any body: it never fails, and a description it gives is
// 4 to 100 characters with nothing a file name may not hold and is never the service's "SKIP".
#include "base/text.h"
#include "describe/remote.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> description = Engine::readReply(body);
    if (!description) return 0;
    FUZZ_CHECK(Engine::isValidUtf8(*description));
    const std::size_t chars = Engine::charCount(*description);
    FUZZ_CHECK(chars >= 4 && chars <= 100);
    FUZZ_CHECK(description->find_first_of("\\/:*?\"<>|") == std::string::npos);
    FUZZ_CHECK(!Engine::lower(description->substr(0, 4)).starts_with("skip"));
    for (const unsigned char c : *description) FUZZ_CHECK(c >= 0x20 && c != 0x7f);
    return 0;
}
