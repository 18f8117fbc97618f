#pragma once
// Device arrival and removal for the model's helper window: while started, every video
// capture device that comes or goes is posted to the window as WM_DEVICECHANGE, with
// DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE as wParam and a DeviceBroadcast as payload.
// The devices come from GStreamer's device monitor, which watches them on threads of its own.
//
// Start and Stop: the GUI thread. StartAhead and DiscardAhead: any thread.
#include <atomic>
#include <string>

#include "app/Messages.h"
#include "platform/ui/MessageTarget.h"

typedef struct _GstDeviceMonitor GstDeviceMonitor;

constexpr MessageId WM_DEVICECHANGE = 0x0219;
constexpr WParam DBT_DEVICEARRIVAL = 0x8000;
constexpr WParam DBT_DEVICEREMOVECOMPLETE = 0x8004;

// What a device notice says about the device.
struct DeviceBroadcast {
    static constexpr int kDeviceInterface = 5;
    int deviceType = kDeviceInterface;
    // The device's classes, '/'-separated as GStreamer gives them ("Video/Source").
    std::string deviceClass;
    std::string name;

    // A video capture device: the only kind that changes the camera list.
    bool IsVideoCapture() const;
};

class CDeviceNotifier {
public:
    CDeviceNotifier() = default;
    ~CDeviceNotifier();
    CDeviceNotifier(const CDeviceNotifier&) = delete;
    CDeviceNotifier& operator=(const CDeviceNotifier&) = delete;

    // False when no device provider could be started. Takes over the monitor StartAhead
    // started (waiting for it while it starts), or starts one.
    bool Start(WindowHandle window);
    void Stop();

    // Starts the process's first monitor before any notifier exists, so that the providers'
    // slow start (loading their plug-ins, connecting to the media server) runs beside the
    // window system's instead of inside the model's start. No effect once a Start has run.
    static void StartAhead();
    // Stops the monitor StartAhead started if no notifier took it over.
    static void DiscardAhead();

private:
    static GstDeviceMonitor* NewStartedMonitor();
    static GstDeviceMonitor* TakeMonitorStartedAhead();
    void Listen();
    static int OnBusMessage(void* bus, void* message, void* self);

    GstDeviceMonitor* monitor_ = nullptr;
    std::atomic<WindowHandle> window_{0};
};
