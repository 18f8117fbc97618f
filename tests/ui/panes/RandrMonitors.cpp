#include "tests/ui/panes/RandrMonitors.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace {

Display* Dpy(void* display) { return static_cast<Display*>(display); }

}  // namespace

RandrMonitors::RandrMonitors(const std::vector<RectLTRB>& monitors) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    display_ = display;
    const Window root = DefaultRootWindow(display);
    // The first monitor takes the server's output, so that the output's own monitor is not
    // listed beside the test's.
    XRRScreenResources* resources = XRRGetScreenResources(display, root);
    const int outputs = resources ? resources->noutput : 0;
    for (const RectLTRB& rect : monitors) {
        const bool first = names_.empty();
        names_.push_back("PZ-TEST-" + std::to_string(names_.size()));
        XRRMonitorInfo* monitor = XRRAllocateMonitor(display, first ? outputs : 0);
        for (int i = 0; first && i < outputs; ++i) monitor->outputs[i] = resources->outputs[i];
        monitor->name = XInternAtom(display, names_.back().c_str(), False);
        monitor->x = rect.left;
        monitor->y = rect.top;
        monitor->width = rect.width();
        monitor->height = rect.height();
        monitor->mwidth = rect.width() / 4;
        monitor->mheight = rect.height() / 4;
        XRRSetMonitor(display, root, monitor);
        XRRFreeMonitors(monitor);
    }
    if (resources) XRRFreeScreenResources(resources);
    XSync(display, False);
}

RandrMonitors::~RandrMonitors() {
    if (!display_) return;
    Display* display = Dpy(display_);
    for (const std::string& name : names_) XRRDeleteMonitor(display, DefaultRootWindow(display), XInternAtom(display, name.c_str(), False));
    XSync(display, False);
    XCloseDisplay(display);
}

std::string RandrMonitors::Reported() const {
    if (!display_) return {};
    int count = 0;
    XRRMonitorInfo* listed = XRRGetMonitors(Dpy(display_), DefaultRootWindow(Dpy(display_)), True, &count);
    std::string reported;
    for (int i = 0; i < count; ++i)
        reported += (i ? " " : "") + std::to_string(listed[i].width) + "x" + std::to_string(listed[i].height) + "+" +
                    std::to_string(listed[i].x) + "+" + std::to_string(listed[i].y);
    XRRFreeMonitors(listed);
    return reported;
}
