#pragma once
// Web addresses through libcurl's URL parser, libcurl's handles as owned objects, and the one
// rule for where a request of ours may go: HTTPS anywhere, plain HTTP only to this machine.
// Used by the remote description client and the model download alike.
#include <curl/curl.h>

#include <optional>
#include <string>

namespace Engine {

// libcurl set up once for the process; false when it could not be.
bool curlReady();

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
// A string libcurl allocated.
struct CurlText {
    char* text = nullptr;
    ~CurlText() { curl_free(text); }
};

struct WebAddress {
    std::string scheme;  // lower case
    std::string host;
};
// The scheme and host of `url`; nothing when it is malformed.
std::optional<WebAddress> webAddress(const std::string& url);

// Whether `host` (a URL's host part) names this machine: "localhost", an IPv4 address in
// 127.0.0.0/8, or the IPv6 loopback (bracketed or not, also as a mapped IPv4 one).
bool isLoopbackHost(std::string host);

// HTTPS anywhere, or plain HTTP to a loopback address.
bool mayRequest(const WebAddress& address);

// `path` under `base`: base's path without its trailing slashes, then `path` (which starts
// with "/"), base's query and fragment dropped. Nothing when `base` is malformed or may not be
// requested (mayRequest).
std::optional<std::string> addressUnder(const std::string& base, const std::string& path);

}  // namespace Engine
