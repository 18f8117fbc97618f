#include "recorder/gif/CISWorkerPool.h"

namespace ImgSource {

CISWorkerPool& CISWorkerPool::Instance() {
    static CISWorkerPool pool;
    return pool;
}

CISWorkerPool::~CISWorkerPool() { Stop(); }

void CISWorkerPool::Start() { Start(Settings()); }

void CISWorkerPool::Start(const Settings& settings) {
    std::lock_guard lock(mutex_);
    if (started_) return;
    started_ = true;
    settings_ = settings;
    work_ = std::make_unique<Event>(Event::Reset::Manual);
    stop_ = std::make_unique<Event>(Event::Reset::Manual);
    for (uint32_t i = 0; i < settings.workerCount; ++i) {
        auto worker = std::make_unique<Worker>();
        worker->idle = std::make_unique<Event>(Event::Reset::Manual, true);
        worker->exited = std::make_unique<Event>(Event::Reset::Manual);
        workers_.push_back(std::move(worker));
    }
    for (auto& worker : workers_) worker->thread = std::thread([this, w = worker.get()] { Run(*w); });
}

void CISWorkerPool::Run(Worker& worker) {
    for (;;) {
        worker.idle->set();
        // Work and stop are both manual-reset events: wake on either, stop first.
        while (!stop_->isSet() && !work_->wait(std::chrono::milliseconds(100))) {
        }
        worker.idle->reset();
        if (stop_->isSet()) break;
        Queued taken{nullptr, {}};
        {
            std::lock_guard lock(mutex_);
            if (!queue_.empty()) {
                taken = queue_.front();
                queue_.pop_front();
            }
            if (queue_.empty()) work_->reset();
        }
        if (!taken.job) continue;
        taken.done->reset();
        taken.job->result = taken.job->function(*taken.job);
        taken.done->set();
    }
    worker.exited->set();
}

void CISWorkerPool::Stop() {
    std::vector<std::unique_ptr<Worker>> workers;
    {
        std::lock_guard lock(mutex_);
        if (!started_) return;
        stop_->set();
        workers.swap(workers_);
    }
    for (auto& worker : workers) {
        if (worker->exited->wait(std::chrono::milliseconds(2000)))
            worker->thread.join();
        else
            worker->thread.detach();  // a job that ignores its cancel flag; the process is ending
    }
    std::lock_guard lock(mutex_);
    started_ = false;
    queue_.clear();
}

size_t CISWorkerPool::workerCount() const {
    std::lock_guard lock(mutex_);
    return workers_.size();
}

bool CISWorkerPool::WaitForAll(std::vector<std::shared_ptr<Event>>& done, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (auto& event : done) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!event->wait(std::max(left, std::chrono::milliseconds(0)))) return false;
    }
    return true;
}

uint32_t CISWorkerPool::Submit(std::vector<Job*>& jobs, const std::function<int(uint32_t percent)>& progress) {
    std::vector<std::shared_ptr<Event>> done;
    {
        std::lock_guard lock(mutex_);
        if (workers_.empty() || !work_ || !stop_) return kNoWorkers;
        for (Job* job : jobs) {
            done.push_back(std::make_shared<Event>(Event::Reset::Manual));
            queue_.push_back({job, done.back()});
        }
        work_->set();
    }
    auto cancelAll = [&] {
        for (Job* job : jobs) job->cancel = true;
    };
    if (progress) {
        auto deadline = std::chrono::steady_clock::now() + settings_.waitTimeout;
        while (!WaitForAll(done, settings_.pollInterval)) {
            uint32_t sum = 0;
            for (Job* job : jobs) sum += job->progressPercent;
            if (progress(jobs.empty() ? 100 : sum / uint32_t(jobs.size())) == 0) {
                cancelAll();
                WaitForAll(done, settings_.waitTimeout);
                return kCancelled;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                cancelAll();
                WaitForAll(done, settings_.waitTimeout);
                return kTimedOut;
            }
        }
    } else if (!WaitForAll(done, settings_.waitTimeout)) {
        cancelAll();
        WaitForAll(done, settings_.waitTimeout);  // the jobs refer to the caller's records
        return kTimedOut;
    }
    for (Job* job : jobs)
        if (job->result != 0) return job->result;
    return 0;
}

}  // namespace ImgSource
