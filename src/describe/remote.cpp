#include "describe/remote.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "base/fd.h"
#include "base/text.h"
#include "describe/context.h"
#include "describe/file_kinds.h"
#include "describe/models/web_address.h"
#include "describe/text/clean.h"
#include "describe/vision/jpeg.h"

namespace Engine {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

bool isImage(const std::string& path) { return extensionUsedFor(lower(ext(path)), ExtensionUse::analyzedImage); }

std::string upper(const std::string& s) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
    u.toUpper(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

// A key goes verbatim into a header line; one holding a line break or another control
// character could add headers of its own, so it is never sent.
bool fitsInHeader(const std::string& key) {
    for (const unsigned char c : key)
        if (c < 0x20 || c == 0x7f) return false;
    return !key.empty();
}

// The small JPEG copy of the picture at `path`, read through one descriptor: without
// following a link and only when it is the file `expected` names, when that is known.
std::optional<std::string> checkedJpeg(const std::string& path, FileId expected) {
    const auto fd = Fd::open(path, O_RDONLY | O_NONBLOCK | (expected.known() ? O_NOFOLLOW : 0));
    if (!fd) return std::nullopt;
    struct stat st {};
    std::optional<std::string> jpeg;
    if (::fstat(fd->get(), &st) == 0 && S_ISREG(st.st_mode) &&
        (!expected.known() || FileId{st.st_dev, st.st_ino} == expected))
        jpeg = jpegThumbnail("/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd->get()), 1024, 70);
    return jpeg;
}

// The first content block of the request: the picture, or the opening of the document.
std::optional<json> fileBlock(const Info& info, FileId expected) {
    if (isImage(info.path)) {
        const std::optional<std::string> jpeg = checkedJpeg(info.path, expected);
        if (!jpeg) return std::nullopt;
        gchar* base64 = g_base64_encode(reinterpret_cast<const guchar*>(jpeg->data()), jpeg->size());
        json block = {{"type", "image"},
                      {"source", {{"type", "base64"}, {"media_type", "image/jpeg"}, {"data", base64}}}};
        g_free(base64);
        return block;
    }
    if (!info.title && info.text.empty()) return std::nullopt;
    return json{{"type", "text"},
                {"text", "Document text (start):\n" + prefixChars(info.title.value_or("") + "\n" + info.text, 2500)}};
}

std::string requestBody(json file, const Info& info, const std::string& ctx) {
    std::string rules(aiRules);
    rules += "\nFolder hint: " + (ctx.empty() ? std::string("none") : ctx);
    rules += "\nOriginal file name: " + lastPathComponent(info.path);
    const json body = {
        {"model", "claude-haiku-5-5"},
        {"max_tokens", 80},
        {"messages",
         json::array(
             {{{"role", "user"}, {"content", json::array({std::move(file), {{"type", "text"}, {"text", rules}}})}}})}};
    return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The largest reply read: a real one is a few hundred bytes of JSON, so anything near this
// is not a reply of the service, and a reply that never ends must not fill the memory.
constexpr std::size_t replyLimit = 1 << 20;

// Takes the next piece of the reply; one that would pass replyLimit ends the transfer (a
// count other than the piece's size makes libcurl fail it).
size_t appendBody(char* data, size_t size, size_t count, void* target) {
    auto& response = *static_cast<std::string*>(target);
    const std::size_t n = size * count;
    if (n > replyLimit - response.size()) return 0;
    response.append(data, n);
    return n;
}

// What came back for one request.
struct Answer {
    long status = 0;
    std::string body;
    std::optional<std::string> retryAfter;  // the "retry-after" header, when there was one
};

// Ends a transfer once the stop check says so (any value but 0 aborts it).
int abortWhenStopped(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto& check = *static_cast<const std::function<bool()>*>(stop);
    return check && check() ? 1 : 0;
}

// The most any attempt waits, in milliseconds; 0 for no limit beyond the options' own.
std::atomic<std::int64_t> timeoutLimit{0};

// Whether a failed transfer means the service could not be heard: a time-out, or a connection
// that could not be made, or broke before an answer. An answer too long, or a stop, is not.
bool unheard(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR: return true;
        default: return false;
    }
}

// Posts `body` to `endpoint`; the answer, or nothing on a transport error, time-out or stop,
// with `unanswered` set when the service could not be heard (see unheard).
std::optional<Answer> post(const std::string& endpoint, bool loopback, const std::string& body, const std::string& key,
                           const RemoteOptions& options, bool& unanswered) {
    unanswered = false;
    if (!curlReady()) return std::nullopt;
    std::unique_ptr<CURL, EasyDeleter> h(curl_easy_init());
    if (!h) return std::nullopt;
    curl_slist* raw = nullptr;
    for (const std::string& header : {"x-api-key: " + key, std::string("anthropic-version: 2023-06-01"),
                                      std::string("content-type: application/json"), std::string("Expect:")}) {
        curl_slist* next = curl_slist_append(raw, header.c_str());
        if (!next) {
            curl_slist_free_all(raw);
            return std::nullopt;
        }
        raw = next;
    }
    std::unique_ptr<curl_slist, ListDeleter> headers(raw);
    Answer answer;
    CURL* c = h.get();
    curl_easy_setopt(c, CURLOPT_URL, endpoint.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    std::int64_t timeout = options.timeout.count();
    if (const std::int64_t limit = timeoutLimit.load(); limit > 0) timeout = std::min(timeout, limit);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Plain HTTP goes to this machine only, never through a proxy.
    if (loopback) curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(replyLimit));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer.body);
    if (options.stop) {
        // libcurl calls this at least about once a second, also while nothing arrives.
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, abortWhenStopped);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &options.stop);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    }
    if (const CURLcode done = curl_easy_perform(c); done != CURLE_OK) {
        unanswered = unheard(done);
        return std::nullopt;
    }
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
    curl_header* retryAfter = nullptr;
    if (curl_easy_header(c, "retry-after", 0, CURLH_HEADER, -1, &retryAfter) == CURLHE_OK)
        answer.retryAfter = retryAfter->value;
    return answer;
}

// "Too many requests" and "overloaded": the service asks to be asked again later.
bool busy(long status) { return status == 429 || status == 529; }

// How long to wait before retry number `retry` (0 for the first) after a busy answer;
// absent when the answer asks for longer than the options allow.
std::optional<std::chrono::milliseconds> waitBeforeRetry(const Answer& answer, int retry,
                                                         const RemoteOptions& options) {
    using std::chrono::milliseconds;
    if (answer.retryAfter)
        if (const auto asked = retryAfterWait(*answer.retryAfter, std::time(nullptr))) {
            if (*asked > options.longestRetryAfter) return std::nullopt;
            return *asked;
        }
    milliseconds wait = options.backoff;
    for (int i = 0; i < retry && wait < options.backoffCap; ++i) wait *= 2;
    wait = std::min(wait, options.backoffCap);
    thread_local std::minstd_rand jitter(std::random_device{}());
    return wait - milliseconds(std::uniform_int_distribution<std::int64_t>(0, wait.count() / 4)(jitter));
}

// Sleeps for `wait`, or less when the stop check says so; false when stopped.
bool pause(std::chrono::milliseconds wait, const std::function<bool()>& stop) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (true) {
        if (stop && stop()) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(until - now, 50ms));
    }
}

}  // namespace

std::optional<std::string> readReply(const std::string& body) {
    const json reply = json::parse(body, nullptr, false);
    if (!reply.is_object()) return std::nullopt;
    const auto content = reply.find("content");
    if (content == reply.end() || !content->is_array() || content->empty()) return std::nullopt;
    for (const auto& block : *content)
        if (!block.is_object()) return std::nullopt;
    const auto text = content->front().find("text");
    if (text == content->front().end() || !text->is_string()) return std::nullopt;
    const std::string cleaned = cleanDescription(text->get<std::string>());
    if (charCount(cleaned) < 4) return std::nullopt;
    if (upper(cleaned).starts_with("SKIP")) return std::nullopt;
    return prefixChars(cleaned, 100);
}

std::optional<std::string> messagesEndpoint(const std::string& baseUrl) {
    return addressUnder(baseUrl, "/v1/messages");
}

std::optional<std::string> describeAI(const Info& info, const std::string& ctx, const std::string& key) {
    return describeAI(info, ctx, key, RemoteOptions{});
}

std::optional<std::string> describeAI(const Info& info, const std::string& ctx, const std::string& key,
                                      const RemoteOptions& options) {
    return askAI(info, ctx, key, options).description;
}

RemoteAnswer askAI(const Info& info, const std::string& ctx, const std::string& key, const RemoteOptions& options) {
    std::string base = options.baseUrl;
    if (base.empty()) {
        const char* env = std::getenv("QUILLORY_API_URL");
        base = env && *env ? env : std::string(defaultApiUrl);
    }
    // Photos of people never leave the computer, whichever caller asks.
    if (isPrivatePhoto(info)) return {};
    const std::optional<std::string> endpoint = messagesEndpoint(base);
    if (!endpoint || !fitsInHeader(key)) return {};
    std::optional<json> file = fileBlock(info, options.expected);
    if (!file) return {};
    const bool loopback = lower(endpoint->substr(0, 5)) == "http:";
    const std::string body = requestBody(std::move(*file), info, ctx);
    for (int retry = 0;; ++retry) {
        if (options.stop && options.stop()) return {};
        bool unanswered = false;
        const std::optional<Answer> answer = post(*endpoint, loopback, body, key, options, unanswered);
        if (!answer) return {std::nullopt, unanswered ? Heard::unanswered : Heard::undecided};
        if (busy(answer->status) && retry < options.retries) {
            const auto wait = waitBeforeRetry(*answer, retry, options);
            if (!wait || !pause(*wait, options.stop)) return {std::nullopt, wait ? Heard::undecided : Heard::answered};
            continue;
        }
        return {readReply(answer->body), Heard::answered};
    }
}

void setRemoteTimeoutLimitForTesting(std::optional<std::chrono::milliseconds> limit) {
    timeoutLimit.store(limit ? std::max<std::int64_t>(1, limit->count()) : 0);
}

std::optional<std::chrono::milliseconds> retryAfterWait(const std::string& value, std::time_t now) {
    const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    const auto first = std::find_if_not(value.begin(), value.end(), space);
    const auto last = std::find_if_not(value.rbegin(), value.rend(), space).base();
    if (first >= last) return std::nullopt;
    const std::string v(first, last);
    if (std::all_of(v.begin(), v.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::chrono::seconds(v.size() > 9 ? 999999999 : std::stoll(v));  // longer: past any wait kept
    const std::time_t at = curl_getdate(v.c_str(), &now);
    if (at == -1) return std::nullopt;
    return std::chrono::seconds(std::max<std::time_t>(0, at - now));
}

}  // namespace Engine
