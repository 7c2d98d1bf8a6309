#pragma once
// Real servers on the loopback address for tests of network clients.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace TestSupport {

// An HTTP server on 127.0.0.1 (a free port) that answers every POST with the status and body
// it was given, and records each request it received.
class HttpServer {
public:
    struct Request {
        std::string method;
        std::string path;
        std::map<std::string, std::string> headers;  // names in lower case
        std::string body;
    };

    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // "http://127.0.0.1:PORT"
    std::string url() const;
    void respond(int status, std::string body, std::string contentType = "application/json");
    std::vector<Request> requests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A socket on 127.0.0.1 that takes connections into its backlog and never answers them.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    std::string url() const;

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace TestSupport
