#include "support/http_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

namespace TestSupport {

std::string refusingUrl() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
}

std::string messagesReply(const std::string& text) {
    return nlohmann::json{{"content", nlohmann::json::array({{{"type", "text"}, {"text", text}}})}}.dump();
}

struct HttpServer::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    std::condition_variable ending;
    bool closing = false;
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    Answer answer;
    std::vector<Request> requests;
    std::size_t inFlight = 0, mostInFlight = 0, answered = 0;
};

HttpServer::HttpServer() : impl_(std::make_unique<Impl>()) {
    impl_->server.new_task_queue = [] { return new httplib::ThreadPool(16); };
    const auto handle = [this](const httplib::Request& req, httplib::Response& res) {
        Request r{req.method, req.path, {}, req.body, std::chrono::steady_clock::now()};
        for (const auto& [name, value] : req.headers) {
            std::string lowered = name;
            for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            r.headers[lowered] = value;
        }
        std::unique_lock lock(impl_->mutex);
        const std::size_t number = impl_->requests.size();
        impl_->requests.push_back(r);
        impl_->mostInFlight = std::max(impl_->mostInFlight, ++impl_->inFlight);
        Reply reply{impl_->status, impl_->body, {{"Content-Type", impl_->contentType}}, {}};
        if (impl_->answer) {
            const Answer answer = impl_->answer;
            lock.unlock();
            reply = answer(r, number);
            lock.lock();
        }
        impl_->ending.wait_for(lock, reply.delay, [this] { return impl_->closing; });
        --impl_->inFlight;
        ++impl_->answered;
        res.status = reply.status;
        std::string type = "application/json";
        for (const auto& [name, value] : reply.headers)
            if (name == "Content-Type")
                type = value;
            else
                res.set_header(name.c_str(), value);
        // A 200 is left to httplib, which answers a Range with its part (206); in chunks it has
        // no length to take a part of, and a 200 stays one.
        if (reply.status == 200 && !reply.chunked) res.status = -1;
        if (reply.chunked) {
            res.set_chunked_content_provider(
                type, [body = std::move(reply.body)](std::size_t offset, httplib::DataSink& sink) {
                    if (offset < body.size())
                        return sink.write(body.data() + offset, std::min<std::size_t>(body.size() - offset, 1 << 16));
                    sink.done();
                    return true;
                });
        } else if (reply.cutAfter < reply.body.size()) {
            const std::size_t length = reply.body.size();  // before the body moves into the provider
            res.set_content_provider(length, type.c_str(),
                                     [body = std::move(reply.body), cut = reply.cutAfter](
                                         std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         if (offset >= cut) return false;  // drops the connection
                                         return sink.write(body.data() + offset, std::min(length, cut - offset));
                                     });
        } else {
            res.set_content(reply.body, type.c_str());
        }
    };
    impl_->server.Post(".*", handle);
    impl_->server.Get(".*", handle);
    impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
    if (impl_->port <= 0) throw std::runtime_error("cannot bind a loopback port");
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
    // The port already listens; wait until the loop runs so that stop() reaches it.
    for (int i = 0; i < 5000 && !impl_->server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpServer::~HttpServer() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->closing = true;
    }
    impl_->ending.notify_all();
    impl_->server.stop();
    impl_->thread.join();
}

std::string HttpServer::url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

void HttpServer::respond(int status, std::string body, std::string contentType) {
    std::lock_guard lock(impl_->mutex);
    impl_->status = status;
    impl_->body = std::move(body);
    impl_->contentType = std::move(contentType);
}

void HttpServer::answerWith(Answer answer) {
    std::lock_guard lock(impl_->mutex);
    impl_->answer = std::move(answer);
}

std::size_t HttpServer::mostInFlight() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->mostInFlight;
}

std::size_t HttpServer::answered() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->answered;
}

std::vector<HttpServer::Request> HttpServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

SilentServer::SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("cannot listen on a loopback port");
    port_ = ntohs(addr.sin_port);
}

SilentServer::~SilentServer() { ::close(fd_); }

std::string SilentServer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

}  // namespace TestSupport
