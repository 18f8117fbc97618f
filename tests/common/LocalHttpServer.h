#pragma once
// A small HTTP server on 127.0.0.1 for the download tests: each path has its status and
// body ("*" answers every path not served otherwise); a path marked silent is accepted and
// never answered (until the server goes). It keeps the requests and counts the connections
// it accepted.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LocalHttpServer {
public:
    LocalHttpServer();
    ~LocalHttpServer();

    void Serve(const std::string& path, std::string body, std::string status = "200 OK");
    void ServeNothing(const std::string& path);
    std::string Url(const std::string& path) const;
    // "127.0.0.1:<port>", for callers that take a host and port.
    std::string Address() const;
    int Connections() const { return connections_.load(); }
    std::vector<std::string> Requests();

private:
    struct Answer {
        std::string status;
        std::string body;
        bool silent = false;
    };
    void Run();
    void Handle(int client);

    int listener_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
    std::atomic<int> connections_{0};
    std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::vector<std::string> requests_;
    std::vector<int> held_;
    std::thread thread_;
};
