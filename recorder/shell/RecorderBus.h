#pragma once
// The running-recorder protocol on the session bus. The recorder owns the name
// "Zorvex2.Application" (a "-newwin" copy queues for it) and serves the interface
// "Zorvex2.Control" at "/Control": Captions () → as, Command (u command, t lParam),
// ShowWindow (i), Stop () → s (answered once the take is in its file: empty, or why it could
// not be finished), Finishing () → b (a stopped take's file is being finished), Record () → s
// (answered once the take it starts has its first picture: empty, or why not), Play () → s
// (an idle recorder opens its file: empty, or why it cannot), Pause () → s (an idle recorder
// starts a take paused, a recording one pauses: empty, or why the take did not start). A second
// process finds the owner and talks to it through `DBusRunningRecorder`. Every call waits at
// most kCallTimeoutMs, Stop kStopWaitMs, Record kRecordWaitMs. Taking the
// name is what makes a copy the recorder: the bus gives it to one copy only, however many
// start at once.
// The user-interface thread (the bus connection is Qt's).
#include <functional>
#include <memory>
#include <string>

#include "recorder/shell/RunningRecorder.h"

class QDBusVirtualObject;

namespace recorderbus {
constexpr const char* kServiceName = "Zorvex2.Application";
constexpr const char* kControlPath = "/Control";
constexpr const char* kControlInterface = "Zorvex2.Control";
constexpr int kCallTimeoutMs = 5000;
// How long a second process waits for an owner that serves nothing yet (it is starting).
constexpr int kStartUpWaitMs = 20000;

bool SessionBusConnected();
// Registers the types of QtDBus's messages and errors, before the first call on the bus when
// no QApplication registered them while starting: QtDBus registers them on first use, and
// its own thread could look one up meanwhile (Qt's "invalid type" warning on standard error).
void RegisterBusTypes();
// Takes the name; `queue` waits in line behind an owner. False when the bus is missing or
// the name is held (and not queued).
bool OwnName(bool queue);
// Registers an object on the session bus connection; the object outlives the registration.
bool RegisterObject(const std::string& path, QDBusVirtualObject* object);
void UnregisterObject(const std::string& path);

// "-regonly": the activation file $XDG_DATA_HOME/dbus-1/services/Zorvex2.Application.service
// naming the program (quoted) with "-Embedding". False when it cannot be written.
bool WriteServiceFile(const std::string& programPath);
}  // namespace recorderbus

class DBusRunningRecorder : public RunningRecorder {
public:
    enum class Found { NotRunning, Running, NoAnswer };
    // Looks for the name's owner; `found` tells whether it answered in time. An owner whose
    // objects are unknown yet is starting: it is asked again every 50 ms for kStartUpWaitMs.
    static std::unique_ptr<DBusRunningRecorder> Find(Found& found);
    // The button captions the recorder answered Find with.
    const std::array<std::string, 2>& FoundCaptions() const { return foundCaptions_; }

    std::optional<std::array<std::string, 2>> Captions() override;
    bool Command(uint32_t command, uint64_t lParam, bool wait) override;
    bool ShowWindow(int showCommand) override;
    std::optional<std::string> Stop() override;
    std::optional<bool> Finishing() override;
    std::optional<std::string> Record() override;
    std::optional<std::string> Play() override;
    std::optional<std::string> Pause() override;

private:
    explicit DBusRunningRecorder(std::string owner) : owner_(std::move(owner)) {}
    std::string owner_;
    std::array<std::string, 2> foundCaptions_;
};

// The recorder's side of "Zorvex2.Control".
class ControlService {
public:
    struct Handlers {
        std::function<std::array<std::string, 2>()> captions;
        std::function<void(uint32_t command, uint64_t lParam)> command;
        std::function<void(int showCommand)> showWindow;
        // Stops; `finished` is called once the take is in its file (an empty text) or could
        // not be finished (why).
        std::function<void(std::function<void(const std::string& problem)> finished)> stop;
        std::function<bool()> finishing;
        // Starts a take (after the one being finished); `recording` is called once it has its
        // first picture (an empty text) or did not start or ended before it (why).
        std::function<void(std::function<void(const std::string& problem)> recording)> record;
        // Opens the file in the user's player: an empty text, or why it cannot.
        std::function<std::string()> play;
        // Pauses, or starts a take paused: an empty text, or why the take did not start.
        std::function<std::string()> pause;
    };
    explicit ControlService(Handlers handlers);
    ~ControlService();
    bool Register();

private:
    class Object;
    std::unique_ptr<Object> object_;
    bool registered_ = false;
};
