// The sweep state's decoder and the time stamps it keeps, on any text: neither fails, a state
// it accepts is written and read back unchanged, and a time it accepts is written in UTC and
// read back as the same moment.
#include "fuzz_input.h"
#include "settings/sweep_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const std::optional<TimePoint> t = Iso8601::parse(text)) {
        const std::string utc = Iso8601::format(*t);
        FUZZ_CHECK(Iso8601::parse(utc) == t);
        FUZZ_CHECK(Iso8601::format(*Iso8601::parse(utc)) == utc);
    }
    const std::optional<SweepState> state = SweepState::decode(text);
    if (!state) return 0;
    const std::string encoded = state->encode();
    const std::optional<SweepState> again = SweepState::decode(encoded);
    FUZZ_CHECK(again && *again == *state);
    FUZZ_CHECK(again->encode() == encoded);
    if (state->lastRun)
        if (const auto t = Iso8601::parse(*state->lastRun)) FUZZ_CHECK(Iso8601::parse(Iso8601::format(*t)) == t);
    return 0;
}
