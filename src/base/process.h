#pragma once
// Running a helper program: an argument vector (never a shell), standard input from /dev/null,
// standard error discarded, standard output captured up to a cap, and a time limit after which
// the program is killed.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace Engine {

struct Captured {
    std::string out;        // standard output, at most the cap
    bool complete = false;  // the program closed its output within the cap and the time limit
};

// The program that runs this program's other modes (the analysis worker): this program's own
// file. Test seam: test and benchmark programs, which have no such modes, name the built
// command line instead, before they start any work; an empty path restores the default.
std::string workerProgram();
void setWorkerProgramForTesting(std::string path);

// How many times their usual time limits the workers of this program get: 1. Test seam: test
// programs built with ThreadSanitizer, whose own analysis beside the workers runs several
// times slower, lengthen them before they start any work.
unsigned workerTimeScale();
void setWorkerTimeScaleForTesting(unsigned scale);

// Runs `argv[0]` (an absolute path) with `argv`. Nothing when it cannot be started.
std::optional<Captured> runCapture(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                                   std::size_t cap);

// Waits for the child `pid` to end and collects it, going on after interruptions.
void reapChild(pid_t pid);

}  // namespace Engine
