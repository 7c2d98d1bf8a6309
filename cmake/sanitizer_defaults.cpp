// Built into every program of a build with AddressSanitizer: the runtime's defaults, which
// ASAN_OPTIONS still overrides.
//
// intercept_tls_get_addr=0: the runtime of GCC 12 tracks the thread-local storage of loaded
// modules through __tls_get_addr and, for a block at 16 bytes past a page boundary, reads a
// header that the glibc allocator of old once put there. Since glibc 2.25 that block is an
// ordinary malloc'd chunk, so the "header" is whatever lies before it, and the leak check at
// exit scans a range starting at a garbage address: "Tracer caught signal 11", then
// "LeakSanitizer has encountered a fatal error", after every test passed. Where a block lands
// depends on the allocations before it, so a program either always or never crashes on a
// given machine and environment. Without the interception the blocks are still scanned, as
// heap chunks reachable from each thread's own storage, so no leak goes unseen and none is
// made up (the runtime's own fix since LLVM 17 does the same check through the allocator).
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
