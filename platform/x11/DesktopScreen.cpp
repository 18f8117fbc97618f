#include "platform/x11/DesktopScreen.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdlib>

#include "platform/DiagnosticLog.h"
#include "platform/x11/X11ErrorTrap.h"

struct DesktopScreen::MonitorSurface {
    explicit MonitorSurface(Display* owner, const RectLTRB& area) : display(owner), rect(area) {}
    ~MonitorSurface() {
        if (shmAttached) XShmDetach(display, &shm);
        if (image) {
            image->data = nullptr;  // the pixels belong to the segment or to `plain`
            XDestroyImage(image);
        }
        if (shm.shmaddr) shmdt(shm.shmaddr);
    }
    MonitorSurface(const MonitorSurface&) = delete;
    MonitorSurface& operator=(const MonitorSurface&) = delete;

    Display* display;
    RectLTRB rect;
    XImage* image = nullptr;
    XShmSegmentInfo shm{};
    bool shmAttached = false;
    std::vector<uint8_t> plain;  // the pixels when the server cannot share memory with us
    std::vector<uint8_t> wide;   // the area's pixels widened to B,G,R,X, on a 16-bit screen
};

DesktopScreen::DesktopScreen() = default;

DesktopScreen::~DesktopScreen() {
    surfaces_.clear();
    if (display_) {
        XSync(display_, False);
        trap_.reset();
        XCloseDisplay(display_);
    }
}

bool DesktopScreen::Open() {
    display_ = XOpenDisplay(nullptr);
    if (!display_) {
        const char* name = std::getenv("DISPLAY");
        platform::LogLine(-1, "CDesktopGrabber: cannot open the X display \"%s\"; the desktop stays black\n",
                        name ? name : "");
        return false;
    }
    trap_ = std::make_unique<X11ErrorTrap>(display_);
    X11ErrorTrap::Install();
    root_ = DefaultRootWindow(display_);
    depth_ = DefaultDepth(display_, DefaultScreen(display_));
    useShm_ = XShmQueryExtension(display_);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // XFixes answers cursor requests only after the client said which version it speaks.
    hasXFixes_ = XFixesQueryExtension(display_, &eventBase, &errorBase) &&
                 XFixesQueryVersion(display_, &major, &minor) && major >= 1;

    hasMonitorList_ = XRRQueryExtension(display_, &eventBase, &errorBase) &&
                      XRRQueryVersion(display_, &major, &minor) && (major > 1 || (major == 1 && minor >= 5));
    MonitorLayout monitors = ListMonitors();
    monitorRects_ = monitors.rects;
    primary_ = monitors.primary;
    for (const RectLTRB& rect : monitorRects_) {
        std::unique_ptr<MonitorSurface> surface = MakeSurface(rect);
        if (!surface) {
            platform::LogLine(-1, "CDesktopGrabber: cannot make an image of %dx%d for a monitor\n", rect.width(), rect.height());
            surfaces_.clear();
            return false;
        }
        surfaces_.push_back(std::move(surface));
    }
    if (surfaces_.empty() || !HasSupportedFormat()) {
        platform::LogLine(-1, "CDesktopGrabber: the screen's pixels (depth %d) cannot be read; the desktop stays black\n",
                          depth_);
        surfaces_.clear();
        return false;
    }
    if (surfaces_.front()->image->bits_per_pixel == 16) MakeWideningTable();
    return true;
}

DesktopScreen::MonitorLayout DesktopScreen::ListMonitors() {
    MonitorLayout monitors;
    if (hasMonitorList_) {
        int count = 0;
        XRRMonitorInfo* info = XRRGetMonitors(display_, root_, True, &count);
        for (int i = 0; i < count; ++i) {
            if (info[i].width <= 0 || info[i].height <= 0) continue;
            if (info[i].primary) monitors.primary = monitors.rects.size();
            monitors.rects.push_back({info[i].x, info[i].y, info[i].x + info[i].width, info[i].y + info[i].height});
        }
        if (info) XRRFreeMonitors(info);
    }
    if (monitors.rects.empty()) {
        // Without RandR monitors the whole root window is the one monitor.
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display_, root_, &attributes))
            monitors.rects.push_back({0, 0, attributes.width, attributes.height});
    }
    return monitors;
}

RectLTRB DesktopScreen::QueryVirtualScreen() {
    if (!display_) return {};
    MonitorLayout monitors = ListMonitors();
    if (monitors.rects.empty()) return {};
    RectLTRB box = monitors.rects.front();
    for (const RectLTRB& rect : monitors.rects) {
        box.left = std::min(box.left, rect.left);
        box.top = std::min(box.top, rect.top);
        box.right = std::max(box.right, rect.right);
        box.bottom = std::max(box.bottom, rect.bottom);
    }
    return box;
}

std::unique_ptr<DesktopScreen::MonitorSurface> DesktopScreen::MakeSurface(const RectLTRB& rect) {
    auto surface = std::make_unique<MonitorSurface>(display_, rect);
    if (useShm_ && MakeSharedImage(*surface)) return surface;
    surface = std::make_unique<MonitorSurface>(display_, rect);
    if (MakePlainImage(*surface)) return surface;
    return nullptr;
}

bool DesktopScreen::MakeSharedImage(MonitorSurface& surface) {
    const int screen = DefaultScreen(display_);
    surface.image = XShmCreateImage(display_, DefaultVisual(display_, screen), DefaultDepth(display_, screen), ZPixmap,
                                    nullptr, &surface.shm, surface.rect.width(), surface.rect.height());
    if (!surface.image) return false;
    const size_t bytes = static_cast<size_t>(surface.image->bytes_per_line) * surface.image->height;
    surface.shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (surface.shm.shmid < 0) return false;
    void* address = shmat(surface.shm.shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(surface.shm.shmid, IPC_RMID, nullptr);
        return false;
    }
    surface.shm.shmaddr = surface.image->data = static_cast<char*>(address);
    surface.shm.readOnly = False;
    trap_->TakeError();
    X11ErrorTrap::Install();
    const bool attached = XShmAttach(display_, &surface.shm);
    XSync(display_, False);
    // Marked for removal now, the segment goes away with the last detach, even after a crash.
    shmctl(surface.shm.shmid, IPC_RMID, nullptr);
    surface.shmAttached = attached && trap_->TakeError() == 0;
    return surface.shmAttached;
}

bool DesktopScreen::MakePlainImage(MonitorSurface& surface) {
    const int screen = DefaultScreen(display_);
    surface.image = XCreateImage(display_, DefaultVisual(display_, screen), DefaultDepth(display_, screen), ZPixmap, 0,
                                 nullptr, surface.rect.width(), surface.rect.height(), 32, 0);
    if (!surface.image) return false;
    surface.plain.assign(static_cast<size_t>(surface.image->bytes_per_line) * surface.image->height, 0);
    surface.image->data = reinterpret_cast<char*>(surface.plain.data());
    return true;
}

bool DesktopScreen::HasSupportedFormat() const {
    const XImage* image = surfaces_.front()->image;
    if (image->byte_order != LSBFirst) return false;
    if (image->bits_per_pixel == 32)
        return image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
    const bool sixFiveFive = image->red_mask == 0xF800 && image->green_mask == 0x7E0;
    const bool fiveFiveFive = image->red_mask == 0x7C00 && image->green_mask == 0x3E0;
    return image->bits_per_pixel == 16 && image->blue_mask == 0x1F && (sixFiveFive || fiveFiveFive);
}

void DesktopScreen::MakeWideningTable() {
    const XImage* image = surfaces_.front()->image;
    // A channel of 5 or 6 bits to 8, its top bits repeated below it (so full stays full).
    auto channel = [](uint32_t pixel, unsigned long mask) {
        const int shift = __builtin_ctzl(mask), bits = __builtin_popcountl(mask);
        const uint32_t value = (pixel & uint32_t(mask)) >> shift;
        return value << (8 - bits) | value >> (2 * bits - 8);
    };
    widening_.resize(1u << 16);
    for (uint32_t pixel = 0; pixel < widening_.size(); ++pixel)
        widening_[pixel] = channel(pixel, image->red_mask) << 16 | channel(pixel, image->green_mask) << 8 |
                           channel(pixel, image->blue_mask);
}

BgrxImage DesktopScreen::Widen(MonitorSurface& surface, const RectLTRB& area, int stride) {
    const int width = area.width(), height = area.height();
    surface.wide.resize(size_t(width) * height * 4);
    const auto* in = reinterpret_cast<const uint8_t*>(surface.image->data);
    auto* out = reinterpret_cast<uint32_t*>(surface.wide.data());
    for (int row = 0; row < height; ++row, in += stride) {
        const auto* pixels = reinterpret_cast<const uint16_t*>(in);
        for (int column = 0; column < width; ++column) *out++ = widening_[pixels[column]];
    }
    return {surface.wide.data(), width, height, width * 4};
}

CursorSnapshot DesktopScreen::QueryCursor() {
    CursorSnapshot cursor;
    if (!display_) return cursor;
    X11ErrorTrap::Install();
    if (hasXFixes_) {
        if (XFixesCursorImage* image = XFixesGetCursorImage(display_)) {
            cursor.x = image->x;
            cursor.y = image->y;
            cursor.hotX = image->xhot;
            cursor.hotY = image->yhot;
            cursor.width = image->width;
            cursor.height = image->height;
            // Xlib hands each A,R,G,B word over in an unsigned long, 8 bytes here.
            const size_t count = static_cast<size_t>(image->width) * image->height;
            cursor.argb.assign(image->pixels, image->pixels + count);
            XFree(image);
            return cursor;
        }
    }
    Window rootReturn = 0, child = 0;
    int windowX = 0, windowY = 0;
    unsigned int buttons = 0;
    XQueryPointer(display_, root_, &rootReturn, &child, &cursor.x, &cursor.y, &windowX, &windowY, &buttons);
    trap_->TakeError();
    return cursor;
}

PointerState DesktopScreen::QueryPointer() {
    PointerState pointer;
    if (!display_) return pointer;
    X11ErrorTrap::Install();
    Window rootReturn = 0, child = 0;
    int windowX = 0, windowY = 0;
    unsigned int mask = 0;
    pointer.found = XQueryPointer(display_, root_, &rootReturn, &child, &pointer.x, &pointer.y, &windowX, &windowY,
                                  &mask) != 0 &&
                    trap_->TakeError() == 0;
    pointer.leftButton = mask & Button1Mask;
    pointer.rightButton = mask & Button3Mask;
    pointer.shift = mask & ShiftMask;
    pointer.control = mask & ControlMask;
    pointer.alt = mask & Mod1Mask;
    return pointer;
}

std::optional<BgrxImage> DesktopScreen::ReadArea(size_t index, const RectLTRB& area) {
    if (index >= surfaces_.size()) return std::nullopt;
    MonitorSurface& surface = *surfaces_[index];
    XImage* image = surface.image;
    X11ErrorTrap::Install();
    trap_->TakeError();
    BgrxImage result{reinterpret_cast<uint8_t*>(image->data), area.width(), area.height(), image->bytes_per_line};
    bool read = false;
    if (surface.shmAttached) {
        // The server writes the area's rows packed to its scan-line pad; lend it a header of
        // the area's size.
        const int width = image->width, height = image->height, stride = image->bytes_per_line;
        const int pad = image->bitmap_pad;
        image->width = area.width();
        image->height = area.height();
        image->bytes_per_line = (area.width() * image->bits_per_pixel + pad - 1) / pad * (pad / 8);
        read = XShmGetImage(display_, root_, image, area.left, area.top, AllPlanes);
        result.stride = image->bytes_per_line;
        image->width = width;
        image->height = height;
        image->bytes_per_line = stride;
    } else {
        read = XGetSubImage(display_, root_, area.left, area.top, area.width(), area.height(), AllPlanes, ZPixmap, image,
                            0, 0) != nullptr;
    }
    if (trap_->TakeError() != 0 || !read) return std::nullopt;
    if (!widening_.empty()) return Widen(surface, area, result.stride);
    return result;
}
