#include "describe/models/web_address.h"

#include <arpa/inet.h>

#include <memory>

#include "base/text.h"

namespace Engine {

bool curlReady() {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

std::optional<WebAddress> webAddress(const std::string& url) {
    if (!curlReady()) return std::nullopt;
    std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
    CurlText scheme, host;
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
        curl_url_get(u.get(), CURLUPART_SCHEME, &scheme.text, 0) != CURLUE_OK ||
        curl_url_get(u.get(), CURLUPART_HOST, &host.text, 0) != CURLUE_OK)
        return std::nullopt;
    return WebAddress{lower(scheme.text), host.text};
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

bool mayRequest(const WebAddress& address) {
    return address.scheme == "https" || (address.scheme == "http" && isLoopbackHost(address.host));
}

std::optional<std::string> addressUnder(const std::string& base, const std::string& path) {
    const auto where = webAddress(base);
    if (!where || !mayRequest(*where)) return std::nullopt;
    std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
    CurlText basePath, full;
    if (!u || curl_url_set(u.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return std::nullopt;
    std::string p = curl_url_get(u.get(), CURLUPART_PATH, &basePath.text, 0) == CURLUE_OK ? basePath.text : "";
    while (!p.empty() && p.back() == '/') p.pop_back();
    p += path;
    if (curl_url_set(u.get(), CURLUPART_PATH, p.c_str(), 0) != CURLUE_OK ||
        curl_url_set(u.get(), CURLUPART_QUERY, nullptr, 0) != CURLUE_OK ||
        curl_url_set(u.get(), CURLUPART_FRAGMENT, nullptr, 0) != CURLUE_OK ||
        curl_url_get(u.get(), CURLUPART_URL, &full.text, 0) != CURLUE_OK)
        return std::nullopt;
    return std::string(full.text);
}

}  // namespace Engine
