#pragma once
// The image library's worker threads. The recorder starts them at start-up and stops them at
// shut-down without ever giving them work; Submit is there for the library's own parallel
// jobs. Start, Stop and Submit may be called from any thread, Start and Stop not at once.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Event.h"

namespace ImgSource {

class CISWorkerPool {
public:
    static constexpr uint32_t kCancelled = 14;
    static constexpr uint32_t kTimedOut = 84;
    static constexpr uint32_t kNoWorkers = 89;

    struct Job;
    // A job's work: returns its result code; reports progress and watches for cancellation
    // through the job.
    using JobFunction = std::function<uint32_t(Job& job)>;
    struct Job {
        JobFunction function;
        std::atomic<uint32_t> progressPercent{0};
        std::atomic<bool> cancel{false};
        uint32_t result = 0;
        void ReportProgress(uint64_t done, uint64_t total) {
            progressPercent = total ? uint32_t(done * 100 / total) : 100;
        }
    };

    struct Settings {
        uint32_t workerCount = 8;
        std::chrono::milliseconds pollInterval{200};
        std::chrono::milliseconds waitTimeout{600000};  // bounded, where the library had none
    };

    static CISWorkerPool& Instance();
    ~CISWorkerPool();

    // Starts the workers once per process; later calls do nothing.
    void Start();
    void Start(const Settings& settings);
    // Stops the workers, waiting up to 2 s for each.
    void Stop();
    size_t workerCount() const;

    // Runs the jobs on the workers and waits for all of them. The result is the first
    // non-zero job result in list order, or kNoWorkers, kTimedOut, kCancelled.
    uint32_t Submit(std::vector<Job*>& jobs, const std::function<int(uint32_t percent)>& progress = nullptr);

private:
    struct Worker {
        std::thread thread;
        std::unique_ptr<Event> idle;
        std::unique_ptr<Event> exited;
    };
    struct Queued {
        Job* job;
        std::shared_ptr<Event> done;  // shared, so a job that outlives a time-out sets a live event
    };
    CISWorkerPool() = default;
    void Run(Worker& worker);
    bool WaitForAll(std::vector<std::shared_ptr<Event>>& done, std::chrono::milliseconds timeout);

    mutable std::mutex mutex_;
    bool started_ = false;
    Settings settings_;
    std::unique_ptr<Event> work_;
    std::unique_ptr<Event> stop_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::deque<Queued> queue_;
};

}  // namespace ImgSource
