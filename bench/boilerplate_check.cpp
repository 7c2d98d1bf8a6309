// Which lines the descriptions pass over as boilerplate, one line of standard input at a time.
//
//   quillory_boilerplate_check [--all] < LINES
//
// Prints each line taken as boilerplate that the line test accepts (with --all: every such
// line), after the kind: "heading", "labels" or "notice"; then, on standard error, how many
// lines were read, how many of them pass the line test, how many of those are taken, and how
// many the clue would still take as a recognised line (Engine::usableLine).
#include <cstring>
#include <iostream>
#include <string>

#include "describe/local.h"
#include "describe/text/boilerplate.h"

int main(int argc, char** argv) {
    const bool every = argc > 1 && std::strcmp(argv[1], "--all") == 0;
    std::size_t read = 0, passing = 0, taken = 0, usable = 0;
    std::string line;
    while (std::getline(std::cin, line)) {
        ++read;
        const bool ok = Engine::lineOK(line);
        passing += ok;
        const char* kind = Engine::genericHeading(line)  ? "heading"
                           : Engine::fieldLabels(line)   ? "labels"
                           : Engine::noticeWording(line) ? "notice"
                                                         : nullptr;
        if (kind && ok) ++taken;
        usable += Engine::usableLine(line);
        if (kind && (ok || every)) std::cout << kind << '\t' << line << '\n';
    }
    std::cerr << read << " lines, " << passing << " pass the line test, " << taken << " of them boilerplate, " << usable
              << " usable as a recognised line\n";
}
