#pragma once
// The API key store: one secret per user in the system's secret store (on Linux the Secret
// Service, through libsecret), addressed by the attributes service = "io.quillory.Quillory"
// and account = "anthropic-api-key". An empty key means there is none. Only a save reports a
// failure, to its caller, which tells the user; the key is never logged or shown.
//
// A secret store that does not answer (a keyring daemon waiting on something else) never
// holds a caller for long: each call gives up after `timeLimit`, or at once after
// `abandonWaits()`, and then behaves as when the store is unreachable.
#include <chrono>
#include <string>

#include "base/result.h"

namespace Keychain {

// The item's service attribute: the application identifier.
std::string service();
// The item's account attribute.
inline constexpr const char* account = "anthropic-api-key";

// The key to use: $QUILLORY_API_KEY when it is set and not empty, else the stored key, else
// "" (no item, no reachable store, or a secret that is not UTF-8).
std::string load();

// The stored key alone, whatever the environment holds.
std::string stored();

// Replaces the stored key, unchanged (no trimming); an empty key removes it. The error says
// why the store did not take it: ELIBACC when the secrets module cannot be loaded, ECANCELED
// after abandonWaits(), ETIMEDOUT past the time limit, EIO when the store refused (no secret
// service, no keyring to store into). A key that could not be stored reads back as "".
Result<void> save(const std::string& key);

// True when the secret store answers at all.
bool reachable();

// How long one call waits for the store in all (also while it asks the user to unlock the
// keyring).
inline constexpr std::chrono::seconds timeLimit{30};

// Ends every wait for the store, the present ones and those to come, at once: for a process
// that is quitting. Safe to call from any thread.
void abandonWaits();

}  // namespace Keychain
