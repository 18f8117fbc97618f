#pragma once
// Gives the heaps' free pages back (HeapPages) on a thread of its own, a while after the last
// request: walking the heaps takes from a few to hundreds of milliseconds on a loaded machine,
// which on the window's thread held the preview back. Requests that come while one waits for
// its time make one give-back; a request while one runs is followed by one more, however many
// came meanwhile. Each give-back logs the resident size before and after it and its time.
//
// Threads: Init and Destroy on the owner's thread; Schedule and Done on any.
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "app/HeapPages.h"

class HeapGiveBack {
public:
    // What one give-back does; empty: give the free pages back and log it.
    using Work = std::function<void()>;

    // How long Destroy waits for a give-back that runs.
    static constexpr std::chrono::milliseconds kDestroyWait{2000};

    explicit HeapGiveBack(std::chrono::milliseconds delay = HeapPages::kGiveBackDelay, Work work = {});
    ~HeapGiveBack();
    HeapGiveBack(const HeapGiveBack&) = delete;
    HeapGiveBack& operator=(const HeapGiveBack&) = delete;

    // Starts the thread; false when it cannot be started (requests are then left unanswered).
    bool Init();
    // A give-back `delay` from now; a later request moves it later. Nothing before Init or
    // after Destroy.
    void Schedule();
    // Ends the thread: a give-back waiting for its time is dropped, one that runs is waited for
    // up to `wait`. False when it had not ended by then: the thread is let go to end by itself
    // (it holds nothing of this object but what it shares).
    bool Destroy(std::chrono::milliseconds wait = kDestroyWait);
    // How many give-backs have ended.
    int Done() const;

private:
    struct Shared;
    static void Run(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};
