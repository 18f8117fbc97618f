#include "app/HeapGiveBack.h"

#include <condition_variable>
#include <optional>
#include <system_error>

#include "app/LogFile.h"
#include "app/Guarded.h"

namespace {

using Clock = std::chrono::steady_clock;

void GiveBackAndLog() {
    const long long before = HeapPages::Resident();
    const auto started = Clock::now();
    HeapPages::GiveBackFree();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    g_LogFile.PrintLevel(0, "Gave the heaps' free pages back: %lld MB resident, %lld MB before (%lld ms).\n",
                         HeapPages::Resident() >> 20, before >> 20, static_cast<long long>(took.count()));
}

}  // namespace

struct HeapGiveBack::Shared {
    struct State {
        bool started = false;
        bool stop = false;
        bool running = false;
        std::optional<Clock::time_point> due;  // the next give-back's time
        int done = 0;
    };

    Shared(std::chrono::milliseconds delay, Work work) : delay(delay), work(std::move(work)) {}

    const std::chrono::milliseconds delay;
    const Work work;
    Guarded<State> state;
    std::condition_variable changed;  // on any change of the state, waited on with its lock
};

HeapGiveBack::HeapGiveBack(std::chrono::milliseconds delay, Work work)
    : shared_(std::make_shared<Shared>(delay, work ? std::move(work) : Work(GiveBackAndLog))) {}

HeapGiveBack::~HeapGiveBack() { Destroy(); }

bool HeapGiveBack::Init() {
    if (thread_.joinable()) return true;
    // After a Destroy, a thread it let go may still hold the old state.
    if (shared_->state.lock()->stop) shared_ = std::make_shared<Shared>(shared_->delay, shared_->work);
    shared_->state.lock()->started = true;  // before the thread can run
    try {
        thread_ = std::thread(Run, shared_);
    } catch (const std::system_error& error) {
        shared_->state.lock()->started = false;
        g_LogFile.PrintLevel(0, "No thread for giving the heaps' free pages back: %s\n", error.what());
        return false;
    }
    return true;
}

void HeapGiveBack::Schedule() {
    {
        auto state = shared_->state.lock();
        if (!state->started || state->stop) return;
        state->due = Clock::now() + shared_->delay;
    }
    shared_->changed.notify_all();
}

bool HeapGiveBack::Destroy(std::chrono::milliseconds wait) {
    if (!thread_.joinable()) return true;
    bool ended = false;
    {
        auto state = shared_->state.lock();
        state->stop = true;
        state->due.reset();
        shared_->changed.notify_all();
        ended = shared_->changed.wait_for(state.lock(), wait, [&] { return !state->running; });
    }
    if (ended) {
        thread_.join();
        return true;
    }
    g_LogFile.PrintLevel(0, "The give-back of the heaps' free pages did not end in %lld ms; it is left to end.\n",
                         static_cast<long long>(wait.count()));
    thread_.detach();
    return false;
}

int HeapGiveBack::Done() const { return shared_->state.lock()->done; }

void HeapGiveBack::Run(const std::shared_ptr<Shared>& shared) {
    auto state = shared->state.lock();
    while (!state->stop) {
        if (!state->due) {
            shared->changed.wait(state.lock());
        } else if (Clock::now() < *state->due) {
            shared->changed.wait_until(state.lock(), *state->due);
        } else {
            state->due.reset();
            state->running = true;
            state.lock().unlock();
            shared->work();
            state.lock().lock();
            state->running = false;
            ++state->done;
            shared->changed.notify_all();
        }
    }
}
