// The download of a hub model (model_store.h): libcurl into <dest>.part, resumed by HTTP Range,
// redirects followed here rather than by libcurl so that each one is checked, then the size
// and SHA-256 checked before the file is renamed into place.
#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "base/fd.h"
#include "base/text.h"
#include "describe/models/model_store.h"
#include "describe/models/model_store_files.h"
#include "describe/models/web_address.h"

namespace Engine {
namespace {

class FetchErrorCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "model download"; }
    std::string message(int code) const override {
        switch (static_cast<FetchError>(code)) {
            case FetchError::badAddress: return "the download address is not an HTTPS one";
            case FetchError::unreachable: return "the server could not be reached";
            case FetchError::refused: return "the server refused the download";
            case FetchError::interrupted: return "the download stopped part way";
            case FetchError::wrongFile: return "the download is not the expected file";
            case FetchError::prepareFailed: return "the downloaded file could not be prepared";
        }
        return "the download failed";
    }
};

// Without a byte for this long, or without a connection after it, a download gives up.
constexpr long stallSeconds = 30;
constexpr int mostRedirects = 10;

// HTTPS anywhere; plain HTTP only to a loopback address, and only when `httpToLoopback`.
bool allowed(const std::optional<WebAddress>& a, bool httpToLoopback) {
    return a && (a->scheme == "https" || (httpToLoopback && mayRequest(*a)));
}

std::string mb(std::uint64_t bytes) { return std::to_string(megabytes(bytes)) + " MB"; }

// One download into the .part, across its requests.
struct Transfer {
    CURL* handle = nullptr;
    const Fd* fd = nullptr;  // the .part's
    std::uint64_t offset = 0;  // bytes of the file in the .part
    std::uint64_t total = 0;
    const FetchProgress* progress = nullptr;
    // Of the response being read:
    bool started = false;                    // its first byte of the file was taken
    std::optional<std::uint64_t> rangeFrom;  // where its Content-Range starts
    // Why the body was refused, when it was:
    bool tooLarge = false;
    bool wrongRange = false;
    int writeError = 0;
};

size_t takeHeader(char* data, size_t size, size_t count, void* target) {
    auto& t = *static_cast<Transfer*>(target);
    const std::string line(data, size * count);
    if (line.starts_with("HTTP/")) {  // a new response (after a redirect or an interim one)
        t.started = false;
        t.rangeFrom.reset();
    } else if (lower(line.substr(0, 14)) == "content-range:") {
        const auto bytes = lower(line).find("bytes ");
        if (bytes != std::string::npos) {
            char* end = nullptr;
            const char* from = line.c_str() + bytes + 6;
            const unsigned long long start = std::strtoull(from, &end, 10);
            if (end != from && *end == '-') t.rangeFrom = start;
        }
    }
    return size * count;
}

size_t takeBody(char* data, size_t size, size_t count, void* target) {
    auto& t = *static_cast<Transfer*>(target);
    const std::size_t n = size * count;
    long status = 0;
    curl_easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200 && status != 206) return n;  // a redirect's or an error's page, not the file
    if (!t.started) {
        t.started = true;
        if (status == 200 && t.offset > 0) {
            // The server ignored the Range: this is the whole file from its first byte.
            if (const auto cut = t.fd->truncate(0); !cut) {
                t.writeError = cut.error().value();
                return 0;
            }
            t.offset = 0;
        }
        if (status == 206 && t.rangeFrom != t.offset) {
            t.wrongRange = true;
            return 0;
        }
    }
    if (n > t.total - t.offset) {
        t.tooLarge = true;
        return 0;
    }
    if (const auto written = t.fd->writeAllAt(t.offset, {data, n}); !written) {
        t.writeError = written.error().value();
        return 0;
    }
    t.offset += n;
    if (*t.progress) (*t.progress)(t.offset, t.total);
    return n;
}

// How one attempt at the file ended.
enum class Attempt { done, startAgain, failed };

struct Failure {
    std::error_code code;
    std::string message;
};

// Requests the rest of the file from `url`, following checked redirects, into `t`.
Attempt download(const std::string& url, bool httpToLoopback, Transfer& t, const std::string& part, Failure& failure) {
    std::unique_ptr<CURL, EasyDeleter> h(curl_easy_init());
    if (!h) {
        failure = {FetchError::unreachable, "could not start a download"};
        return Attempt::failed;
    }
    t.handle = h.get();
    char errors[CURL_ERROR_SIZE];
    std::string current = url;
    for (int hop = 0; hop <= mostRedirects; ++hop) {
        const auto where = webAddress(current);
        const std::string host = where ? where->host : "the server";
        CURL* c = h.get();
        errors[0] = '\0';
        curl_easy_setopt(c, CURLOPT_URL, current.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, httpToLoopback ? "http,https" : "https");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, stallSeconds);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, stallSeconds);
        curl_easy_setopt(c, CURLOPT_USERAGENT, "Quillory/" QUILLORY_VERSION);
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errors);
        // A test server on this machine is reached directly, whatever proxy the user set.
        curl_easy_setopt(c, CURLOPT_PROXY, where && isLoopbackHost(where->host) ? "" : nullptr);
        const std::string range = std::to_string(t.offset) + "-";
        curl_easy_setopt(c, CURLOPT_RANGE, t.offset > 0 ? range.c_str() : nullptr);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, takeHeader);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, takeBody);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
        const std::uint64_t before = t.offset;
        const CURLcode code = curl_easy_perform(c);
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        if (t.writeError) {
            failure = {lastError(t.writeError), "could not write " + part + ": " + std::strerror(t.writeError)};
            return Attempt::failed;
        }
        if (t.tooLarge) {
            failure = {FetchError::wrongFile, "the download is larger than the expected " + std::to_string(t.total) +
                                                  " bytes; nothing was kept"};
            ::unlink(part.c_str());
            return Attempt::failed;
        }
        if (t.wrongRange) return Attempt::startAgain;
        if (code != CURLE_OK) {
            const std::string reason = errors[0] ? errors : curl_easy_strerror(code);
            if (status == 0 && t.offset == before) {
                failure = {FetchError::unreachable, "could not reach " + host + ": " + reason};
            } else {
                failure = {FetchError::interrupted, "the download from " + host + " stopped after " + mb(t.offset) +
                                                        " of " + mb(t.total) + " (" + reason +
                                                        "); run it again to resume"};
            }
            return Attempt::failed;
        }
        if (status >= 300 && status < 400) {
            char* next = nullptr;
            if (curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &next) != CURLE_OK || !next) {
                failure = {FetchError::refused, host + " answered " + std::to_string(status) + " without an address"};
                return Attempt::failed;
            }
            if (!allowed(webAddress(next), httpToLoopback)) {
                failure = {FetchError::refused,
                           host + " sent the download to an address that is not HTTPS; nothing was downloaded"};
                return Attempt::failed;
            }
            current = next;
            continue;
        }
        if (status == 416) return Attempt::startAgain;
        if (status != 200 && status != 206) {
            failure = {FetchError::refused, host + " answered " + std::to_string(status) + " to the download"};
            return Attempt::failed;
        }
        return Attempt::done;
    }
    failure = {FetchError::refused,
               "the download was redirected more than " + std::to_string(mostRedirects) + " times"};
    return Attempt::failed;
}

Result<std::string> fail(std::string* why, std::error_code code, const std::string& message) {
    if (why) *why = message;
    return code;
}

Result<std::string> systemFailure(std::string* why, const std::string& what, int error) {
    return fail(why, lastError(error), what + ": " + std::strerror(error));
}

}  // namespace

const std::error_category& fetchErrorCategory() {
    static const FetchErrorCategory category;
    return category;
}

std::optional<std::string> hubModelUrl(const HubModel& model, const std::string& base) {
    return addressUnder(
        base, "/" + std::string(model.repo) + "/resolve/" + std::string(model.commit) + "/" + std::string(model.file));
}

std::optional<std::string> hubModelUrl(const HubModel& model) {
    const char* env = std::getenv("QUILLORY_MODELS_URL");
    return hubModelUrl(model, env && *env ? std::string(env) : std::string(defaultHubUrl));
}

Result<std::string> fetchHubModel(const HubModel& model, const FetchProgress& progress, std::string* why) {
    const auto url = hubModelUrl(model);
    if (!url)
        return fail(why, FetchError::badAddress,
                    "QUILLORY_MODELS_URL is not an HTTPS address (plain HTTP is used only to a loopback address)");
    const bool httpToLoopback = webAddress(*url)->scheme == "http";
    const std::string dest = hubModelDownloadPath(model);
    const std::string dir = std::filesystem::path(dest).parent_path().string();
    if (!ModelFiles::makePrivateFolders(dir)) return systemFailure(why, "could not make the folder " + dir, errno);

    // One fetch of this model at a time; the next one finds what the first left.
    const ModelFiles::FileLock lock(dest + ".lock");
    if (ModelFiles::usable(model, dest)) return dest;

    const std::string part = dest + ".part";
    auto fd = Fd::open(part, O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
    if (!fd) return systemFailure(why, "could not write " + part, fd.error().value());
    struct stat st {};
    if (::fstat(fd->get(), &st) != 0) return systemFailure(why, "could not read " + part, errno);
    Transfer t;
    t.fd = &*fd;
    t.total = model.size;
    t.progress = &progress;
    t.offset = static_cast<std::uint64_t>(st.st_size);
    const auto startAgain = [&] {
        t.offset = 0;
        return t.fd->truncate(0).has_value();
    };
    if (t.offset > t.total && !startAgain()) return systemFailure(why, "could not write " + part, errno);
    if (progress) progress(t.offset, t.total);

    // A second attempt only when the server would not continue the part (416, or another
    // range than the one asked for): then it starts from zero.
    for (int attempt = 0; t.offset < t.total; ++attempt) {
        Failure failure;
        const Attempt a = download(*url, httpToLoopback, t, part, failure);
        if (a == Attempt::failed) return fail(why, failure.code, failure.message);
        if (a == Attempt::done) {
            if (t.offset < t.total)
                return fail(
                    why, FetchError::interrupted,
                    "the download stopped after " + mb(t.offset) + " of " + mb(t.total) + "; run it again to resume");
            break;
        }
        if (attempt > 0 || !startAgain())
            return fail(why, FetchError::refused, "the server would not send the rest of the file");
    }
    if (const auto synced = t.fd->sync(); !synced)
        return systemFailure(why, "could not write " + part, synced.error().value());
    const auto sha = sha256OfFile(part);
    if (!sha) return systemFailure(why, "could not read " + part, errno ? errno : EIO);
    if (*sha != model.sha256) {
        ::unlink(part.c_str());
        return fail(why, FetchError::wrongFile,
                    "the download does not match its checksum; nothing was kept (expected sha256 " +
                        std::string(model.sha256) + ", got " + *sha + ")");
    }
    if (::rename(part.c_str(), dest.c_str()) != 0)
        return systemFailure(why, "could not move the download to " + dest, errno);
    if (auto folder = Fd::open(dir, O_RDONLY | O_DIRECTORY)) (void)folder->sync();
    if (model.prepare) {
        std::string error;
        if (!model.prepare(dest, error))
            return fail(why, FetchError::prepareFailed,
                        "downloaded to " + dest + ", but preparing it failed: " + error);
    }
    ModelFiles::recordStamp(model, dest, *sha);
    return dest;
}

}  // namespace Engine
