#pragma once
// The secrets module's entry points, looked up by name (see programs.h): libsecret and GLib
// load with it, not with every program start. The key travels as bytes with their length.
#include <cstddef>

namespace Keychain {

inline constexpr const char* kServiceName = "io.quillory.Quillory";

inline constexpr const char* kLookupEntry = "quillory_secret_lookup";
inline constexpr const char* kFreeEntry = "quillory_secret_free";
inline constexpr const char* kStoreEntry = "quillory_secret_store";
inline constexpr const char* kReachableEntry = "quillory_secret_reachable";
inline constexpr const char* kAbandonEntry = "quillory_secret_abandon";

// The stored secret (NUL-terminated, `*length` bytes), to be released with the free entry;
// null when there is none or the store cannot be reached.
using LookupFn = char* (*)(std::size_t* length);
using FreeFn = void (*)(char* secret);
// Removes the stored secret, then stores `key` unless `length` is 0. Returns 0, or the errno
// value that best says why the store did not take it: ECANCELED when the waits were
// abandoned, ETIMEDOUT past the time limit, EIO when the store answered with an error.
using StoreFn = int (*)(const char* key, std::size_t length);
// 1 when the store answers, else 0.
using ReachableFn = int (*)();
// Ends every wait for the store at once, the present ones and those to come.
using AbandonFn = void (*)();

}  // namespace Keychain
