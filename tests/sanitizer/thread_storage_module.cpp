// A loaded module with thread-local storage: each thread that calls `hold` gets a block of
// its own, allocated by glibc when the thread first touches it, and keeps a heap pointer in it.
#include <cstdlib>

namespace {
thread_local void* held = nullptr;
}

extern "C" void hold() { held = std::malloc(100); }
