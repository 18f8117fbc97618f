#pragma once
// Keeps pelzora-vcam's record in the program's client table fresh while the camera is
// registered, on a thread of its own: the program drops a client that has not read for half a
// second, and an output that blocks (a device or a file whose writes stall on a busy disk)
// would otherwise make the program fall back to its own size while the client still watches.
// Every 100 ms it reads slot 0 without copying anything, which is what refreshes the record.
//
// Threads: Keep from the session's thread; the refreshes on the keeper's own thread. One
// mutex orders them, so once Keep(false) returns no refresh runs or follows (a refresh after
// the session's disconnect would register the client again).
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class CFileMapping;

class RegistrationKeeper {
public:
    RegistrationKeeper(CFileMapping& channel, std::string clientName, int width, int height);
    ~RegistrationKeeper();  // ends the thread
    RegistrationKeeper(const RegistrationKeeper&) = delete;
    RegistrationKeeper& operator=(const RegistrationKeeper&) = delete;

    // Whether the record is kept fresh from now on.
    void Keep(bool keep);

private:
    void Run(std::stop_token stop);
    void Refresh();

    CFileMapping& channel_;
    const std::string clientName_;
    const int width_, height_;
    std::mutex mutex_;  // guards keep_ and every refresh
    std::condition_variable_any wake_;
    bool keep_ = false;
    std::jthread thread_;
};
