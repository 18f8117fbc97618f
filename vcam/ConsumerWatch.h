#pragma once
// Tells whether a process other than this one has a file open (a video device, or any file
// in tests), by a scan of /proc/*/fd at most once an interval. The owning thread.
#include <chrono>
#include <string>

class ConsumerWatch {
public:
    explicit ConsumerWatch(std::string path, std::chrono::milliseconds interval = std::chrono::seconds(1));

    bool HasConsumer();

private:
    std::string path_;
    std::chrono::milliseconds interval_;
    std::chrono::steady_clock::time_point nextScan_{};
    bool hasConsumer_ = false;
};
