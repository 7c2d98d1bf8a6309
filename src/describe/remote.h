#pragma once
// Remote descriptions by the Anthropic Messages API: one request per file (a shrunken JPEG
// copy of a picture, or the opening of a document's text, with the folder hint and the file
// name), answered by a short description for a file name, or by nothing.
//
// A private photo (see isPrivatePhoto) is never sent: the client answers nothing for it. The
// key goes only into the request's "x-api-key" header: it is never logged, printed or put
// into any text this client returns.
#include <chrono>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "describe/info.h"

namespace Engine {

// The instructions sent with every request.
inline constexpr std::string_view aiRules =
    "You name files for an archive. Reply with ONE short plain-English description (max 90 characters) of what "
    "this file is, for use in a file name. No file extension, no quotes, no date. Examples: 'Checkout screen "
    "prototype screenshot', 'Quarterly budget spreadsheet', 'Hand-drawn sitemap on paper photo'. Describe the "
    "screen, document or object itself. Add a project or company prefix only when the folder hint or content "
    "makes it clear. NEVER include personal names, emails, phone numbers, account, order, ID or case numbers, "
    "passwords, or health details, even if visible. If you cannot tell what it is, reply exactly SKIP.";

// The service's published address, used when QUILLORY_API_URL is not set.
inline constexpr std::string_view defaultApiUrl = "https://api.anthropic.com";

struct RemoteOptions {
    // Base address of the service; empty means $QUILLORY_API_URL, else defaultApiUrl.
    std::string baseUrl;
    // Bound on each attempt: connecting, sending and receiving.
    std::chrono::milliseconds timeout{60000};
    // The file the scan found at `info.path`, when known: the picture is then read without
    // following a link, and only when it is still that file, so a picture swapped in after
    // the scan is never sent.
    FileId expected{};
    // The service's answers "429 too many requests" and "529 overloaded" are asked again, at
    // most `retries` times. Before each new attempt the client waits what the answer's
    // "retry-after" says (seconds or an HTTP date), else `backoff`, doubled for every earlier
    // retry and capped at `backoffCap`, less up to a quarter at random so that requests sent
    // together do not come back together. An answer that asks for a wait past
    // `longestRetryAfter` is given up at once. After the last retry the answer is read like
    // any other (a busy answer carries no description).
    int retries = 2;
    std::chrono::milliseconds backoff{500};
    std::chrono::milliseconds backoffCap{8000};
    std::chrono::milliseconds longestRetryAfter{60000};
    // Asked while a request is sent or waited for, and during the waits between attempts:
    // once it answers true, the request is abandoned within about a second and gives nothing.
    std::function<bool()> stop{};
};

// The messages endpoint under `baseUrl` (its path followed by "/v1/messages"), or nothing
// when the address is malformed or neither HTTPS nor plain HTTP to a loopback address
// (addressUnder, web_address.h).
std::optional<std::string> messagesEndpoint(const std::string& baseUrl);

// The wait a "retry-after" header value asks for: whole seconds, or an HTTP date (a date
// already past asks for none), counted from `now`. Absent when the value is neither.
std::optional<std::chrono::milliseconds> retryAfterWait(const std::string& value, std::time_t now);

// The description in the body of a reply of the messages endpoint: the text of its first
// content block, cleaned for a file name and cut to 100 characters. Absent when the body is
// not a JSON object whose "content" is a non-empty list of objects, the first holding a
// string "text", or when the cleaned text is shorter than 4 characters or starts with "SKIP"
// in any case.
std::optional<std::string> readReply(const std::string& body);

// The description of the file `info` describes, at most 100 characters and cleaned for a
// file name; `ctx` is its folder hint (may be empty), `key` the API key. Blocks until the
// reply has arrived or the request has failed, retrying a busy service (see RemoteOptions).
// Absent for a private photo, on every failure (unreadable picture, a document with neither
// title nor text, a refused address, transport error, time-out, error status, a service still
// busy after the last retry, malformed or too short reply, a reply over 1 MiB, which is never
// read further), when stopped, and when the service answers "SKIP". Safe to call from several
// threads at once.
std::optional<std::string> describeAI(const Info& info, const std::string& ctx, const std::string& key);
std::optional<std::string> describeAI(const Info& info, const std::string& ctx, const std::string& key,
                                      const RemoteOptions& options);

// Whether the service was heard from for one file.
enum class Heard {
    answered,    // an HTTP answer came back (an error status about this file too)
    unanswered,  // the last attempt timed out, or no connection could be made or kept
    // Neither: nothing was sent (a private photo, a refused address or file), the request was
    // stopped, or it failed in another way (a reply over 1 MiB, a refused certificate).
    undecided,
};

// A description as describeAI gives it, and whether the service answered.
struct RemoteAnswer {
    std::optional<std::string> description;
    Heard heard = Heard::undecided;
};
RemoteAnswer askAI(const Info& info, const std::string& ctx, const std::string& key, const RemoteOptions& options);

// Test seam: each attempt gets at most `limit` (nothing: what its options say), so that a
// test of a service that never answers waits a moment instead of a minute per request.
void setRemoteTimeoutLimitForTesting(std::optional<std::chrono::milliseconds> limit);

}  // namespace Engine
