#pragma once
// SIGINT and SIGTERM, delivered to the main thread. The handler only writes a byte to a
// socket pair; a notifier on the event loop reads it and runs the callback there, where it
// may do anything. The socket pair is the process's only mutable global: a signal handler
// has no other way to reach it.
#include <functional>

class QObject;

namespace StopSignals {

// Catches SIGINT and SIGTERM from now on and runs `stop` on `owner`'s event loop each time
// one arrives (the notifier belongs to `owner`). False, with nothing changed, when the socket
// pair cannot be made. Once per process.
bool install(QObject& owner, std::function<void()> stop);

}  // namespace StopSignals
