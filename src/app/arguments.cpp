#include "app/arguments.h"

namespace Cli {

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
