#include "app/model/DeviceNotifier.h"

#include <gst/gst.h>

#include <memory>
#include <sstream>
#include <utility>

#include "app/Guarded.h"
#include "app/LogFile.h"
#include "app/Messages.h"

bool DeviceBroadcast::IsVideoCapture() const {
    if (deviceType != kDeviceInterface) return false;
    bool video = false, source = false;
    std::istringstream classes(deviceClass);
    for (std::string part; std::getline(classes, part, '/');) {
        video = video || part == "Video";
        source = source || part == "Source";
    }
    return video && source;
}

namespace {

struct MonitorAhead {
    GstDeviceMonitor* monitor = nullptr;
    bool taken = false;  // a notifier has started: no monitor is started ahead any more
};

Guarded<MonitorAhead>& Ahead() {
    static Guarded<MonitorAhead> ahead;
    return ahead;
}

struct MessageUnref {
    void operator()(GstMessage* message) const { gst_message_unref(message); }
};

void Release(GstDeviceMonitor* monitor) {
    gst_device_monitor_stop(monitor);
    gst_object_unref(monitor);
}

}  // namespace

CDeviceNotifier::~CDeviceNotifier() { Stop(); }

GstDeviceMonitor* CDeviceNotifier::NewStartedMonitor() {
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
    if (gst_device_monitor_start(monitor)) return monitor;
    gst_object_unref(monitor);
    return nullptr;
}

void CDeviceNotifier::StartAhead() {
    // Not gst_is_initialized(): it is true while another thread is still loading the plug-in
    // registry, and a monitor started then finds no provider. gst_init waits for that thread.
    // Both steps are logged with their times: the model's start waits for them.
    {
        CTraceScope trace(0, "GStreamer's initialisation ahead");
        gst_init(nullptr, nullptr);
    }
    // The lock is held while the providers start, so a notifier's Start waits for them
    // rather than starting a second set.
    auto ahead = Ahead().lock();
    if (ahead->taken || ahead->monitor) return;
    CTraceScope trace(0, "The device monitor's start ahead");
    ahead->monitor = NewStartedMonitor();
}

void CDeviceNotifier::DiscardAhead() {
    auto ahead = Ahead().lock();
    ahead->taken = true;
    if (ahead->monitor) Release(std::exchange(ahead->monitor, nullptr));
}

GstDeviceMonitor* CDeviceNotifier::TakeMonitorStartedAhead() {
    auto ahead = Ahead().lock();
    ahead->taken = true;
    return std::exchange(ahead->monitor, nullptr);
}

bool CDeviceNotifier::Start(WindowHandle window) {
    CTraceScope trace(0, "CDeviceNotifier::Start");
    Stop();
    gst_init(nullptr, nullptr);  // see StartAhead
    monitor_ = TakeMonitorStartedAhead();
    if (!monitor_) monitor_ = NewStartedMonitor();
    if (!monitor_) return false;
    Listen();
    // Set after the start: the devices present already are announced during it, and they
    // are no change.
    window_.store(window);
    return true;
}

// Notices are handled where the providers post them and handed on as window messages, so no
// GLib main loop is needed on the GUI thread. Those the start queued (the devices present
// already) are dropped.
void CDeviceNotifier::Listen() {
    GstBus* bus = gst_device_monitor_get_bus(monitor_);
    gst_bus_set_sync_handler(bus, reinterpret_cast<GstBusSyncHandler>(&CDeviceNotifier::OnBusMessage), this, nullptr);
    while (GstMessage* queued = gst_bus_pop(bus)) gst_message_unref(queued);
    gst_object_unref(bus);
}

void CDeviceNotifier::Stop() {
    window_.store(0);
    if (!monitor_) return;
    gst_device_monitor_stop(monitor_);
    GstBus* bus = gst_device_monitor_get_bus(monitor_);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(monitor_);
    monitor_ = nullptr;
}

// Every message is dropped here, and a dropped message is the handler's to release: it holds
// the device it tells of.
int CDeviceNotifier::OnBusMessage(void*, void* data, void* self) {
    auto* message = static_cast<GstMessage*>(data);
    const std::unique_ptr<GstMessage, MessageUnref> dropped(message);
    auto* notifier = static_cast<CDeviceNotifier*>(self);
    WindowHandle window = notifier->window_.load();
    GstMessageType type = GST_MESSAGE_TYPE(message);
    if (window == 0 || (type != GST_MESSAGE_DEVICE_ADDED && type != GST_MESSAGE_DEVICE_REMOVED)) return GST_BUS_DROP;
    GstDevice* device = nullptr;
    if (type == GST_MESSAGE_DEVICE_ADDED)
        gst_message_parse_device_added(message, &device);
    else
        gst_message_parse_device_removed(message, &device);
    DeviceBroadcast broadcast;
    gchar* deviceClass = gst_device_get_device_class(device);
    gchar* name = gst_device_get_display_name(device);
    broadcast.deviceClass = deviceClass ? deviceClass : "";
    broadcast.name = name ? name : "";
    g_free(deviceClass);
    g_free(name);
    gst_object_unref(device);
    g_LogFile.PrintLevel(1, "Device %s: %s (%s).\n", type == GST_MESSAGE_DEVICE_ADDED ? "arrived" : "removed",
                         broadcast.name.c_str(), broadcast.deviceClass.c_str());
    postMessage(window, WM_DEVICECHANGE, type == GST_MESSAGE_DEVICE_ADDED ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE,
                0, broadcast);
    return GST_BUS_DROP;
}
