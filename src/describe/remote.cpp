#include "describe/remote.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "describe/clean.h"
#include "describe/context.h"
#include "describe/jpeg.h"
#include "engine/text.h"

namespace Engine {
namespace {

using json = nlohmann::json;

bool isImage(const std::string& path) {
    static const std::unordered_set<std::string> images = {"png", "jpg", "jpeg", "heic", "webp", "gif", "tiff"};
    return images.count(lower(ext(path))) > 0;
}

bool isLoopbackHost(std::string host) {
    if (lower(host) == "localhost") return true;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
        return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
    }
    return false;
}

bool curlReady() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct CurlText {
    char* text = nullptr;
    ~CurlText() { curl_free(text); }
};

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
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (expected.known() ? O_NOFOLLOW : 0));
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> jpeg;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        (!expected.known() || FileId{st.st_dev, st.st_ino} == expected))
        jpeg = jpegThumbnail("/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd), 1024, 70);
    ::close(fd);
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

// Posts `body` to `endpoint`; the response body, or nothing on a transport error or time-out.
std::optional<std::string> post(const std::string& endpoint, bool loopback, const std::string& body,
                                const std::string& key, std::chrono::milliseconds timeout) {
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
    std::string response;
    CURL* c = h.get();
    curl_easy_setopt(c, CURLOPT_URL, endpoint.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Plain HTTP goes to this machine only, never through a proxy.
    if (loopback) curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(replyLimit));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &response);
    if (curl_easy_perform(c) != CURLE_OK) return std::nullopt;
    return response;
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
    if (!curlReady()) return std::nullopt;
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, baseUrl.c_str(), 0) != CURLUE_OK) return std::nullopt;
    CurlText scheme, host, path, full;
    if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme.text, 0) != CURLUE_OK ||
        curl_url_get(url.get(), CURLUPART_HOST, &host.text, 0) != CURLUE_OK)
        return std::nullopt;
    const std::string s = lower(scheme.text);
    if (s != "https" && !(s == "http" && isLoopbackHost(host.text))) return std::nullopt;
    std::string p = curl_url_get(url.get(), CURLUPART_PATH, &path.text, 0) == CURLUE_OK ? path.text : "";
    while (!p.empty() && p.back() == '/') p.pop_back();
    p += "/v1/messages";
    if (curl_url_set(url.get(), CURLUPART_PATH, p.c_str(), 0) != CURLUE_OK ||
        curl_url_get(url.get(), CURLUPART_URL, &full.text, 0) != CURLUE_OK)
        return std::nullopt;
    return std::string(full.text);
}

std::optional<std::string> describeAI(const Info& info, const std::string& ctx, const std::string& key) {
    return describeAI(info, ctx, key, RemoteOptions{});
}

std::optional<std::string> describeAI(const Info& info, const std::string& ctx, const std::string& key,
                                      const RemoteOptions& options) {
    std::string base = options.baseUrl;
    if (base.empty()) {
        const char* env = std::getenv("QUILLORY_API_URL");
        base = env && *env ? env : std::string(defaultApiUrl);
    }
    // Photos of people never leave the computer, whichever caller asks.
    if (isPrivatePhoto(info)) return std::nullopt;
    const std::optional<std::string> endpoint = messagesEndpoint(base);
    if (!endpoint || !fitsInHeader(key)) return std::nullopt;
    std::optional<json> file = fileBlock(info, options.expected);
    if (!file) return std::nullopt;
    const bool loopback = lower(endpoint->substr(0, 5)) == "http:";
    const std::optional<std::string> response =
        post(*endpoint, loopback, requestBody(std::move(*file), info, ctx), key, options.timeout);
    if (!response) return std::nullopt;
    return readReply(*response);
}

}  // namespace Engine
