// The settings file's decoder on any text: it never fails, and settings it accepts are
// written and read back unchanged.
#include "fuzz_input.h"
#include "settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<Settings> settings = Settings::decode(text);
    if (!settings) return 0;
    const std::string encoded = settings->encode();
    const std::optional<Settings> again = Settings::decode(encoded);
    FUZZ_CHECK(again && *again == *settings);
    FUZZ_CHECK(again->encode() == encoded);
    return 0;
}
