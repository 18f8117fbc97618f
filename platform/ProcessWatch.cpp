#include "platform/ProcessWatch.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ProcWalker.h"

namespace platform {
namespace {

int OpenProcess(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

bool DescriptorSaysEnded(int descriptor) {
    pollfd waiting{descriptor, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&waiting, 1, 0);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

}  // namespace

ProcessWatch::~ProcessWatch() {
    for (const auto& [pid, descriptor] : descriptors_) ::close(descriptor);
}

bool ProcessWatch::hasEnded(pid_t pid) {
    if (pid <= 0) return true;
    std::lock_guard held(mutex_);
    auto found = descriptors_.find(pid);
    if (found == descriptors_.end()) {
        const int descriptor = OpenProcess(pid);
        if (descriptor < 0) return errno == ESRCH ? true : ProcWalker().hasEnded(pid);
        found = descriptors_.emplace(pid, descriptor).first;
    }
    return DescriptorSaysEnded(found->second);
}

void ProcessWatch::Keep(const std::set<pid_t>& pids) {
    std::lock_guard held(mutex_);
    for (auto it = descriptors_.begin(); it != descriptors_.end();) {
        if (pids.count(it->first)) {
            ++it;
            continue;
        }
        ::close(it->second);
        it = descriptors_.erase(it);
    }
}

size_t ProcessWatch::watched() {
    std::lock_guard held(mutex_);
    return descriptors_.size();
}

}  // namespace platform
