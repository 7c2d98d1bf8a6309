#include "support/http_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <stdexcept>
#include <thread>

namespace TestSupport {

struct HttpServer::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<Request> requests;
};

HttpServer::HttpServer() : impl_(std::make_unique<Impl>()) {
    impl_->server.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
        Request r{req.method, req.path, {}, req.body};
        for (const auto& [name, value] : req.headers) {
            std::string lowered = name;
            for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            r.headers[lowered] = value;
        }
        std::lock_guard lock(impl_->mutex);
        impl_->requests.push_back(std::move(r));
        res.status = impl_->status;
        res.set_content(impl_->body, impl_->contentType.c_str());
    });
    impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
    if (impl_->port <= 0) throw std::runtime_error("cannot bind a loopback port");
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
    // The port already listens; wait until the loop runs so that stop() reaches it.
    for (int i = 0; i < 5000 && !impl_->server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpServer::~HttpServer() {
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
