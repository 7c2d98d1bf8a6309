#include "app/arguments.h"

#include <cctype>

namespace Cli {

bool isOptionName(const std::string& arg) {
    if (arg == "-" || arg == "--") return true;
    const std::size_t dashes = arg.starts_with("--") ? 2 : arg.starts_with("-") ? 1 : 0;
    if (dashes == 0 || arg.size() == dashes || arg.size() > 32) return false;
    if (!std::isalpha(static_cast<unsigned char>(arg[dashes]))) return false;
    for (std::size_t i = dashes; i < arg.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(arg[i])) && arg[i] != '-') return false;
    return true;
}

Arguments readArguments(const std::vector<std::string>& args, Accepts accepts) {
    Arguments read;
    if (!accepts.json) {
        if (accepts.operands)
            read.operands = args;
        else if (!args.empty())
            read.unexpected = args.front();
        return read;
    }
    bool optionsDone = false;
    for (const auto& a : args) {
        if (!optionsDone && a == "--json") {
            read.json = true;
        } else if (accepts.operands && !optionsDone && a == "--") {
            optionsDone = true;
        } else if (accepts.operands && (optionsDone || !a.starts_with("-") || a == "-")) {
            read.operands.push_back(a);
        } else {
            read.unexpected = a;
            return read;
        }
    }
    return read;
}

}  // namespace Cli
