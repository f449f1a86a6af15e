// A tiny HTTP server on 127.0.0.1 for tests: one thread accepts connections and hands
// each request (its head) to a handler that writes whatever response it likes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

// Serves HTTP on the loopback address from one background thread, one connection at a time. The
// thread reads a request up to its blank line, records it and passes it with the socket to the
// handler, which can answer through HttpResponse and SendAll. Tests read the count and the last
// request from their own thread, hence the atomics and the mutex.
inline void SendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        // send may take only part of the data, hence the loop; MSG_NOSIGNAL turns a client that
        // hung up into an error instead of a SIGPIPE that ends the process.
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

// Each line in headers must end with \r\n, because the blank line before the body follows
// directly.
inline std::string HttpResponse(int status, const std::string& body, const std::string& headers = "") {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

class LocalHttpServer {
public:
    using Handler = std::function<void(int fd, const std::string& request)>;

    explicit LocalHttpServer(Handler handler) : handler_(std::move(handler)) {
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        socklen_t len = sizeof(addr);
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        // The port was left 0 at bind, so the system picked a free one.
        port_ = ntohs(addr.sin_port);
        ::listen(listen_fd_, 8);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LocalHttpServer() {
        // Serve sees this within one 20 ms poll, or once a running handler returns; the socket
        // closes only after the join.
        stop_ = true;
        thread_.join();
        ::close(listen_fd_);
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int Connections() const { return connections_; }
    std::string LastRequest() const {
        std::lock_guard<std::mutex> hold(mutex_);
        return last_request_;
    }

private:
    void Serve() {
        while (!stop_) {
            pollfd p{listen_fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int fd = ::accept(listen_fd_, nullptr, nullptr);
            if (fd < 0) continue;
            ++connections_;
            std::string request;
            char buf[1024];
            // Body bytes that arrive with the head stay in request; a client that stops early
            // leaves it incomplete.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
                if (n <= 0) break;
                request.append(buf, static_cast<size_t>(n));
            }
            {
                // Released before the handler runs, so a handler may call LastRequest.
                std::lock_guard<std::mutex> hold(mutex_);
                last_request_ = request;
            }
            handler_(fd, request);
            ::close(fd);
        }
    }

    Handler handler_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::string last_request_;
};

}  // namespace testsupport
