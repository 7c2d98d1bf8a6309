#include <nlohmann/json.hpp>

#include <ostream>

#include "app/commands.h"
#include "settings/sweep_state.h"

namespace Cli {

int status(const std::vector<std::string>& args, Io io) {
    bool asJson = false;
    for (const auto& a : args) {
        if (a == "--json") asJson = true;
        else return usage(io, "status: unexpected argument '" + a + "'");
    }
    const SweepState state = SweepState::load();
    // A lastRun in another form counts as no time at all.
    const auto lastRun = state.lastRun ? Iso8601::parse(*state.lastRun) : std::nullopt;
    if (asJson) {
        nlohmann::json j = nlohmann::json::object();
        j["lastRun"] = lastRun ? nlohmann::json(Iso8601::format(*lastRun)) : nlohmann::json(nullptr);
        j["lastResult"] = state.lastResult ? nlohmann::json(*state.lastResult) : nlohmann::json(nullptr);
        io.out << j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        return ok;
    }
    io.out << "Last sweep: " << (lastRun ? Iso8601::format(*lastRun) : "never") << "\n";
    io.out << "Last result: " << state.lastResult.value_or("none") << "\n";
    return ok;
}

}  // namespace Cli
