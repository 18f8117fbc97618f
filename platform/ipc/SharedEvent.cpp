#include "platform/ipc/SharedEvent.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>

namespace platform {
namespace {

constexpr uint32_t kEventMagic = 0x54564550;  // "PEVT"

struct EventBlock {
    std::atomic<uint32_t> magic;
    std::atomic<uint32_t> manual;
    std::atomic<uint32_t> signaled;  // the futex word
};
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));

EventBlock* Block(void* data) { return static_cast<EventBlock*>(data); }

long Futex(std::atomic<uint32_t>* word, int operation, uint32_t value, const timespec* timeout) {
    return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), operation, value, timeout, nullptr, 0);
}

timespec Remaining(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) left = std::chrono::nanoseconds(0);
    return timespec{static_cast<time_t>(left.count() / 1000000000), static_cast<long>(left.count() % 1000000000)};
}

}  // namespace

bool SharedEvent::Open(const std::string& name, Reset reset, IpcScope scope) {
    const uint32_t manual = reset == Reset::Manual ? 1 : 0;
    return memory_.Open(
        name, sizeof(EventBlock),
        [manual](void* data, size_t) {
            EventBlock* block = Block(data);
            if (block->magic.load(std::memory_order_acquire) == kEventMagic) return;
            block->manual.store(manual);
            block->signaled.store(0);
            block->magic.store(kEventMagic, std::memory_order_release);
        },
        scope);
}

void SharedEvent::set() {
    if (!memory_.isOpen()) return;
    EventBlock* block = Block(memory_.data());
    block->signaled.store(1, std::memory_order_release);
    Futex(&block->signaled, FUTEX_WAKE, block->manual.load() ? INT_MAX : 1, nullptr);
}

void SharedEvent::reset() {
    if (memory_.isOpen()) Block(memory_.data())->signaled.store(0, std::memory_order_release);
}

bool SharedEvent::isSet() const {
    return memory_.isOpen() && Block(memory_.data())->signaled.load(std::memory_order_acquire) != 0;
}

bool SharedEvent::wait(std::chrono::milliseconds timeout) {
    if (!memory_.isOpen()) return false;
    EventBlock* block = Block(memory_.data());
    const bool manual = block->manual.load() != 0;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (manual) {
            if (block->signaled.load(std::memory_order_acquire)) return true;
        } else {
            uint32_t expected = 1;
            if (block->signaled.compare_exchange_strong(expected, 0, std::memory_order_acq_rel)) return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        timespec left = Remaining(deadline);
        Futex(&block->signaled, FUTEX_WAIT, 0, &left);
    }
}

}  // namespace platform
