#include "vcam/RegistrationKeeper.h"

#include <chrono>

#include "pipeline/FileMapping.h"

namespace {

// Well inside the half second after which the program drops a client.
constexpr auto kRefreshInterval = std::chrono::milliseconds(100);

}  // namespace

RegistrationKeeper::RegistrationKeeper(CFileMapping& channel, std::string clientName, int width, int height)
    : channel_(channel), clientName_(std::move(clientName)), width_(width), height_(height),
      thread_([this](std::stop_token stop) { Run(stop); }) {}

RegistrationKeeper::~RegistrationKeeper() {
    thread_.request_stop();
    thread_.join();
}

void RegistrationKeeper::Keep(bool keep) {
    std::lock_guard held(mutex_);
    keep_ = keep;
}

void RegistrationKeeper::Run(std::stop_token stop) {
    std::unique_lock held(mutex_);
    while (!stop.stop_requested()) {
        if (keep_) Refresh();
        wake_.wait_for(held, stop, kRefreshInterval, [] { return false; });
    }
}

// A read of the slot as the session's own, without the copy: it refreshes the record (and
// registers the client again, with its size, should the program have dropped it meanwhile).
void RegistrationKeeper::Refresh() {
    MediaSampleDesc desc{};
    if (channel_.LockMediaSample(0, desc) != 0) return;
    if (desc.dataSize > 0)
        channel_.ReadMediaSampleData(0, static_cast<size_t>(desc.dataSize), clientName_, width_, height_,
                                     [](const uint8_t*) {});
    channel_.UnlockMediaSample(0);
}
