#pragma once
// One writer at a time per data directory. A sweep holds this lock from before it reads the
// sweep state until it has written it back, undo while it moves files back, and every append
// to the rename log while it writes; so two sweeps (the app's scheduled one and a scripted
// `quillory sweep`, say) never plan from the same state or write the log at once.
//
// The lock is an exclusive flock on the data directory itself, so it needs no file of its own
// (a read-only data directory can still be locked) and is given up when its process ends,
// however it ends. Each thread takes it on its own: two threads of one process exclude each
// other like two processes; a thread that holds it may take it again (nested scopes share the
// outermost one).
#include <cstdint>
#include <functional>
#include <stop_token>

#include "base/fd.h"

namespace Engine {

class DataLock {
public:
    enum class Mode {
        wait,     // wait until the lock is free (or a stop is requested through `stop`)
        tryOnly,  // take it only when it is free now
    };

    // Takes the lock. With Mode::wait, `waiting` is called once when another holder makes
    // this one wait, and a stop requested through `stop` ends the wait without the lock.
    explicit DataLock(Mode mode, const std::function<void()>& waiting = {}, std::stop_token stop = {});
    ~DataLock();
    DataLock(const DataLock&) = delete;
    DataLock& operator=(const DataLock&) = delete;

    // True when this thread now holds the lock. False only when another holder has it (with
    // Mode::tryOnly, or Mode::wait ended by a stop request). A data directory that cannot be
    // opened or locked cannot be shared either: the lock then counts as held, and the failure
    // is logged (base/log.h); a missing one is not, as nobody else uses it.
    bool held() const { return held_; }

    // The calling thread's current holding: a number that changes with every outermost
    // acquisition, 0 while the thread holds none. Lets a holder remember what it learnt
    // under the lock (the log's tail) for exactly as long as nobody else can change it.
    static std::uint64_t holding();

private:
    Fd fd_;
    bool held_ = false;
    bool outermost_ = false;
};

}  // namespace Engine
