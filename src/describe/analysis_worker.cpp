#include "describe/analysis_worker.h"

#include <malloc.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <nlohmann/json.hpp>

#include "base/fd.h"
#include "describe/analyze.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUILLORY_SHADOW_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUILLORY_SHADOW_MEMORY 1
#endif
#endif

namespace Engine {
namespace {

using json = nlohmann::json;
constexpr std::size_t kRequestCap = 1 << 16;

bool recvAll(int fd, char* data, std::size_t size, std::optional<std::chrono::steady_clock::time_point> deadline) {
    while (size > 0) {
        if (deadline) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
            const auto wait = std::chrono::milliseconds(std::clamp<long long>(left.count(), 0, 1000));
            const auto ready = waitReadable(fd, wait);
            if (!ready) return false;
            if (!*ready) {
                if (left.count() <= 0) return false;
                continue;
            }
        }
        const auto n = readSome(fd, {data, size});
        if (!n || *n == 0) return false;
        data += *n;
        size -= *n;
    }
    return true;
}

// The worker's limits: address space, no network, no life beyond its pool's, and signals
// meant for the pool's process group (an interrupt at the terminal, a service stop) left to
// the pool, which ends its workers itself.
void confine() {
#ifndef QUILLORY_SHADOW_MEMORY
    const rlimit limit{kWorkerAddressSpace, kWorkerAddressSpace};
    ::setrlimit(RLIMIT_AS, &limit);
#endif
    // Every thread's malloc arena reserves address space; a few are plenty for one file.
    ::mallopt(M_ARENA_MAX, 4);
    // A network namespace of its own has no interfaces but loopback. Root may make one
    // directly; other users where unprivileged user namespaces are allowed.
    if (::unshare(CLONE_NEWNET) != 0) ::unshare(CLONE_NEWUSER | CLONE_NEWNET);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(sig, SIG_IGN);
    // Workers run one per core; their libraries' own thread pools would oversubscribe them.
    analyzeOnOneThread();
}

}  // namespace

bool writeFrame(int fd, std::string_view bytes) {
    if (bytes.size() > 0xFFFFFFFFu) return false;
    const auto n = std::uint32_t(bytes.size());
    const unsigned char head[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                   static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
    return sendAll(fd, {reinterpret_cast<const char*>(head), 4}) && sendAll(fd, bytes);
}

std::optional<std::string> readFrame(int fd, std::size_t cap,
                                     std::optional<std::chrono::steady_clock::time_point> deadline) {
    unsigned char head[4];
    if (!recvAll(fd, reinterpret_cast<char*>(head), 4, deadline)) return std::nullopt;
    const std::size_t n =
        std::size_t(head[0]) | std::size_t(head[1]) << 8 | std::size_t(head[2]) << 16 | std::size_t(head[3]) << 24;
    if (n > cap) return std::nullopt;
    std::string bytes(n, '\0');
    if (!recvAll(fd, bytes.data(), n, deadline)) return std::nullopt;
    return bytes;
}

std::string encodeRequest(const std::string& path, FileId id) {
    if (!id.known()) return path;
    return path + '\0' + std::to_string(id.device) + ":" + std::to_string(id.inode);
}

std::optional<std::pair<std::string, FileId>> decodeRequest(std::string_view bytes) {
    const std::size_t nul = bytes.find('\0');
    if (nul == std::string_view::npos) return std::pair{std::string(bytes), FileId{}};
    const std::string_view rest = bytes.substr(nul + 1);
    FileId id;
    const char* end = rest.data() + rest.size();
    auto [colon, e1] = std::from_chars(rest.data(), end, id.device);
    if (e1 != std::errc() || colon == end || *colon != ':') return std::nullopt;
    auto [last, e2] = std::from_chars(colon + 1, end, id.inode);
    if (e2 != std::errc() || last != end || !id.known()) return std::nullopt;
    return std::pair{std::string(bytes.substr(0, nul)), id};
}

std::string encodeInfo(const Info& info) {
    json j = {{"ocr", info.ocr}, {"labels", info.labels}, {"text", info.text}};
    if (info.title) j["title"] = *info.title;
    if (info.heading) j["heading"] = *info.heading;
    if (info.dur) j["dur"] = *info.dur;
    if (!info.finished) j["unfinished"] = true;
    const std::vector<std::uint8_t> cbor = json::to_cbor(j);
    return std::string(cbor.begin(), cbor.end());
}

std::optional<Info> decodeInfo(std::string_view bytes, const std::string& path) {
    const json j = json::from_cbor(bytes.begin(), bytes.end(), true, false);
    if (!j.is_object()) return std::nullopt;
    try {
        Info info;
        info.path = path;
        info.ocr = j.at("ocr").get<std::string>();
        info.labels = j.at("labels").get<std::vector<std::string>>();
        info.text = j.at("text").get<std::string>();
        if (j.contains("title")) info.title = j.at("title").get<std::string>();
        if (j.contains("heading")) info.heading = j.at("heading").get<std::string>();
        if (j.contains("dur")) info.dur = j.at("dur").get<double>();
        info.finished = !j.value("unfinished", false);
        return info;
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

bool hasWorkerChannel() {
    struct stat st {};
    return ::fstat(kWorkerFd, &st) == 0 && S_ISSOCK(st.st_mode);
}

int serveAnalysis() {
    confine();
    while (auto bytes = readFrame(kWorkerFd, kRequestCap)) {
        const auto request = decodeRequest(*bytes);
        if (!request) break;  // not from our pool
        if (!writeFrame(kWorkerFd, encodeInfo(analyze(request->first, request->second)))) break;
    }
    return 0;
}

}  // namespace Engine
