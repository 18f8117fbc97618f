#include "vcam/ConsumerWatch.h"

#include <unistd.h>

#include <algorithm>

#include "platform/ProcWalker.h"

ConsumerWatch::ConsumerWatch(std::string path, std::chrono::milliseconds interval)
    : path_(std::move(path)), interval_(interval) {}

bool ConsumerWatch::HasConsumer() {
    const auto now = std::chrono::steady_clock::now();
    if (now < nextScan_) return hasConsumer_;
    nextScan_ = now + interval_;
    const std::vector<pid_t> holders = platform::ProcWalker().processesWithOpenFile(path_);
    const pid_t self = getpid();
    hasConsumer_ = std::any_of(holders.begin(), holders.end(), [self](pid_t pid) { return pid != self; });
    return hasConsumer_;
}
