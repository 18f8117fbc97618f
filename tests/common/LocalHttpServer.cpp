#include "tests/common/LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

LocalHttpServer::LocalHttpServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    listen(listener_, 16);
    (void)!pipe(wake_);
    thread_ = std::thread([this] { Run(); });
}

LocalHttpServer::~LocalHttpServer() {
    (void)!write(wake_[1], "x", 1);
    thread_.join();
    for (int fd : held_) close(fd);
    close(listener_);
    close(wake_[0]);
    close(wake_[1]);
}

void LocalHttpServer::Serve(const std::string& path, std::string body, std::string status) {
    std::lock_guard lock(mutex_);
    answers_[path] = Answer{std::move(status), std::move(body), false};
}

void LocalHttpServer::ServeNothing(const std::string& path) {
    std::lock_guard lock(mutex_);
    answers_[path] = Answer{"", "", true};
}

std::string LocalHttpServer::Url(const std::string& path) const { return "http://" + Address() + path; }

std::string LocalHttpServer::Address() const { return "127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> LocalHttpServer::Requests() {
    std::lock_guard lock(mutex_);
    return requests_;
}

void LocalHttpServer::Run() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(fds, 2, 1000) < 0 || (fds[1].revents & POLLIN)) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        ++connections_;
        Handle(client);
    }
}

void LocalHttpServer::Handle(int client) {
    std::string request;
    char buffer[2048];
    ssize_t n;
    while (request.find("\r\n\r\n") == std::string::npos && (n = read(client, buffer, sizeof buffer)) > 0)
        request.append(buffer, static_cast<size_t>(n));
    const size_t start = request.find(' ') + 1;
    const std::string path = request.substr(start, request.find(' ', start) - start);
    Answer answer{"404 Not Found", "missing", false};
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        if (auto found = answers_.find(path); found != answers_.end()) {
            answer = found->second;
        } else if (auto any = answers_.find("*"); any != answers_.end()) {
            answer = any->second;
        }
        if (answer.silent) {
            held_.push_back(client);
            return;
        }
    }
    const std::string reply = "HTTP/1.1 " + answer.status + "\r\nContent-Length: " +
                              std::to_string(answer.body.size()) + "\r\nConnection: close\r\n\r\n" + answer.body;
    (void)!send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
    close(client);
}
