#pragma once
// Real servers on the loopback address for tests of network clients.
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace TestSupport {

// An http:// address on the loopback interface on which nothing listens (a connection to it
// is refused).
std::string refusingUrl();

// A Messages API answer whose one text block is `text`, as the service sends it.
std::string messagesReply(const std::string& text);

// An HTTP server on 127.0.0.1 (a free port) that answers every GET and POST with the status and
// body it was given, or with what a function of the request says, and records each request it
// received. It handles up to 16 requests at once. A GET with a Range header gets that part of
// the body (206), unless the reply is sent in chunks.
class HttpServer {
public:
    struct Request {
        std::string method;
        std::string path;
        std::map<std::string, std::string> headers;  // names in lower case
        std::string body;
        std::chrono::steady_clock::time_point arrived{};
    };
    struct Reply {
        int status = 200;
        std::string body;
        std::map<std::string, std::string> headers{};
        std::chrono::milliseconds delay{0};        // held this long before answering (cut short when the server ends)
        bool chunked = false;                      // sent in chunks without a length, the whole body whatever the Range
        std::size_t cutAfter = std::string::npos;  // the connection is dropped after this many bytes
    };
    // Called for each request with its number (0 for the first to arrive).
    using Answer = std::function<Reply(const Request&, std::size_t)>;

    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // "http://127.0.0.1:PORT"
    std::string url() const;
    void respond(int status, std::string body, std::string contentType = "application/json");
    // Answers each request with what `answer` says, in place of the reply respond() sets.
    void answerWith(Answer answer);
    std::vector<Request> requests() const;
    // The most requests handled at one moment, and how many were answered so far.
    std::size_t mostInFlight() const;
    std::size_t answered() const;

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
