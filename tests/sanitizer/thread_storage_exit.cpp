// The leak check at exit of a program whose threads use a loaded module's thread-local
// storage, as the content-date modules' readers do. Sixty-four threads are enough for some of
// their blocks to land 16 bytes past a page boundary, where the runtime's tracking of such
// storage, left on, crashes the check ("Tracer caught signal 11"). The threads are still
// running at exit, so what they hold only through that storage must count as reachable: the
// program passes only if the check runs to its end and reports nothing.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s MODULE\n", argv[0]);
        return 2;
    }
    void* module = ::dlopen(argv[1], RTLD_NOW);
    auto hold = module ? reinterpret_cast<void (*)()>(::dlsym(module, "hold")) : nullptr;
    if (!hold) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], ::dlerror());
        return 1;
    }
    constexpr int threads = 64;
    std::atomic<int> holding = 0;
    for (int i = 0; i < threads; ++i)
        std::thread([hold, &holding] {
            hold();
            ++holding;
            for (;;) ::pause();
        }).detach();
    hold();
    while (holding < threads) std::this_thread::yield();
    std::exit(0);
}
