// The desktop grabber against a real X server (Xvfb, 1280 x 1024): windows of known colours
// at known places, the pointer moved through XTEST, RandR monitors defined by the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/LogFile.h"
#include "pipeline/DesktopGrabber.h"
#include "tests/common/TestSupport.h"
#include "tests/pipeline/sources/SourcesTestSupport.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>

namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

constexpr unsigned long kWhite = 0xFFFFFF, kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

// 'K' black, 'W' white, 'R' red, 'G' green, 'B' blue, 'Y' yellow (the test cursor), '?' other.
char ColourAt(const Frame& frame, int x, int y) {
    const sourcestest::Bgr p = sourcestest::PixelFromTop(frame.view(), x, y);
    auto on = [](int v) { return v > 220; };
    auto off = [](int v) { return v < 35; };
    if (off(p.r) && off(p.g) && off(p.b)) return 'K';
    if (on(p.r) && on(p.g) && on(p.b)) return 'W';
    if (on(p.r) && off(p.g) && off(p.b)) return 'R';
    if (off(p.r) && on(p.g) && off(p.b)) return 'G';
    if (off(p.r) && off(p.g) && on(p.b)) return 'B';
    if (on(p.r) && on(p.g) && off(p.b)) return 'Y';
    return '?';
}

struct Probe {
    int x, y;  // in the frame, counted from its top-left corner
    char colour;
};

void ExpectProbes(const Frame& frame, const std::vector<Probe>& probes, const std::string& what) {
    for (const Probe& probe : probes)
        EXPECT_EQ(ColourAt(frame, probe.x, probe.y), probe.colour) << what << " at " << probe.x << ", " << probe.y;
}

// The test's own connection: override-redirect windows painted by their background colour,
// cursors, the pointer, and RandR monitors. Everything it made is removed again.
class XDesktop {
public:
    XDesktop() : display_(XOpenDisplay(nullptr)) {}
    ~XDesktop() {
        if (!display_) return;
        for (Window window : windows_) XDestroyWindow(display_, window);
        for (Atom monitor : monitors_) XRRDeleteMonitor(display_, DefaultRootWindow(display_), monitor);
        for (Cursor cursor : cursors_) XFreeCursor(display_, cursor);
        XSync(display_, False);
        XCloseDisplay(display_);
    }
    XDesktop(const XDesktop&) = delete;
    XDesktop& operator=(const XDesktop&) = delete;

    Display* display() const { return display_; }

    // A window over `area` filled with `rgb`, showing `cursor` (the test cursor unless told).
    Window AddWindow(const RectLTRB& area, unsigned long rgb, Cursor cursor = 0) {
        XSetWindowAttributes attributes{};
        attributes.background_pixel = rgb;
        attributes.override_redirect = True;
        attributes.cursor = cursor ? cursor : TestCursor();
        Window window = XCreateWindow(display_, DefaultRootWindow(display_), area.left, area.top, area.width(),
                                      area.height(), 0, CopyFromParent, InputOutput, CopyFromParent,
                                      CWBackPixel | CWOverrideRedirect | CWCursor, &attributes);
        windows_.push_back(window);
        XMapRaised(display_, window);
        XSync(display_, False);
        return window;
    }

    void Recolour(Window window, unsigned long rgb) {
        XSetWindowBackground(display_, window, rgb);
        XClearWindow(display_, window);
        XSync(display_, False);
    }

    // A 16 x 16 yellow square with its hot spot at (4, 4).
    Cursor TestCursor() {
        if (!testCursor_) testCursor_ = MakeCursor(true);
        return testCursor_;
    }
    Cursor InvisibleCursor() { return MakeCursor(false); }

    void MovePointer(int x, int y) {
        XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
        XSync(display_, False);
    }

    // Defines monitors. With `firstTakesOutput` the first one takes over the screen's output
    // and so replaces the server's own monitor; the others stand beside it.
    void SetMonitors(const std::vector<RectLTRB>& rects, bool firstTakesOutput = true) {
        Window root = DefaultRootWindow(display_);
        XRRScreenResources* resources = XRRGetScreenResources(display_, root);
        for (size_t i = 0; i < rects.size(); ++i) {
            const bool withOutput = firstTakesOutput && i == 0 && resources && resources->noutput > 0;
            XRRMonitorInfo* monitor = XRRAllocateMonitor(display_, withOutput ? 1 : 0);
            const std::string name = "PZTEST" + std::to_string(i);
            monitor->name = XInternAtom(display_, name.c_str(), False);
            monitor->x = rects[i].left;
            monitor->y = rects[i].top;
            monitor->width = rects[i].width();
            monitor->height = rects[i].height();
            monitor->mwidth = rects[i].width() / 4;
            monitor->mheight = rects[i].height() / 4;
            if (withOutput) monitor->outputs[0] = resources->outputs[0];
            XRRSetMonitor(display_, root, monitor);
            monitors_.push_back(monitor->name);
            XFree(monitor);
        }
        if (resources) XRRFreeScreenResources(resources);
        XSync(display_, False);
    }

private:
    Cursor MakeCursor(bool visible) {
        Window root = DefaultRootWindow(display_);
        Pixmap shape = XCreatePixmap(display_, root, 16, 16, 1);
        GC gc = XCreateGC(display_, shape, 0, nullptr);
        XSetForeground(display_, gc, 1);
        XFillRectangle(display_, shape, gc, 0, 0, 16, 16);
        Pixmap mask = XCreatePixmap(display_, root, 16, 16, 1);
        XSetForeground(display_, gc, visible ? 1 : 0);
        XFillRectangle(display_, mask, gc, 0, 0, 16, 16);
        XColor yellow{}, black{};
        yellow.red = yellow.green = 0xFFFF;
        yellow.flags = black.flags = DoRed | DoGreen | DoBlue;
        Cursor cursor = XCreatePixmapCursor(display_, shape, mask, &yellow, &black, 4, 4);
        XFreeGC(display_, gc);
        XFreePixmap(display_, shape);
        XFreePixmap(display_, mask);
        cursors_.push_back(cursor);
        return cursor;
    }

    Display* display_;
    std::vector<Window> windows_;
    std::vector<Atom> monitors_;
    std::vector<Cursor> cursors_;
    Cursor testCursor_ = 0;
};

// A clock the test moves by hand.
struct ManualClock {
    uint32_t now = 1000;
};

class DesktopGrabberTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(desktop_.display(), nullptr) << "needs an X server";
        ASSERT_EQ(DisplayWidth(desktop_.display(), 0), kScreenWidth);
        ASSERT_EQ(DisplayHeight(desktop_.display(), 0), kScreenHeight);
        ASSERT_TRUE(g_LogFile.Open(logFolder_.file("error.log"), "w"));
        desktop_.AddWindow({0, 0, kScreenWidth, kScreenHeight}, kWhite);
    }
    void TearDown() override { g_LogFile.Close(); }

    std::string Log() const { return testsupport::ReadFile(logFolder_.file("error.log")); }

    // A grabber on the manual clock, with its output size set.
    std::unique_ptr<CDesktopGrabber> MakeGrabber(int width, int height, int mode) {
        auto grabber = std::make_unique<CDesktopGrabber>([this] { return clock_.now; });
        EXPECT_TRUE(grabber->SetOutputSize(width, height));
        grabber->SetCaptureMode(mode);
        return grabber;
    }

    // The next frame, read after the refresh interval has passed.
    Frame Capture(CDesktopGrabber& grabber, int width, int height) {
        clock_.now += 10000;
        Frame frame(width, height);
        frame.fill(100, 100, 100);  // neither black nor any test colour
        EXPECT_TRUE(grabber.CopyFrame(frame.data(), frame.byteSize()));
        return frame;
    }

    XDesktop desktop_;
    testsupport::TempFolder logFolder_;
    ManualClock clock_;
};

TEST_F(DesktopGrabberTest, RefusesBadSizesAndBuffers) {
    CDesktopGrabber grabber;
    Frame frame(321, 240);  // rows of 963 bytes padded to 964
    frame.fill(100, 100, 100);
    EXPECT_FALSE(grabber.CopyFrame(frame.data(), frame.byteSize())) << "no output yet";
    for (auto [width, height] : {std::pair{0, 240}, {320, 0}, {-5, -5}})
        EXPECT_FALSE(grabber.SetOutputSize(width, height)) << width << "x" << height;

    ASSERT_TRUE(grabber.SetOutputSize(321, 240));
    for (size_t size : {frame.byteSize() - 1, frame.byteSize() + 1, size_t{321 * 3 * 240}})
        EXPECT_FALSE(grabber.CopyFrame(frame.data(), size)) << size;
    EXPECT_FALSE(grabber.CopyFrame(nullptr, frame.byteSize()));
    EXPECT_EQ(ColourAt(frame, 0, 0), '?') << "a refused buffer is left alone";
    EXPECT_TRUE(grabber.CopyFrame(frame.data(), frame.byteSize()));
}

// A part of the picture handed straight to another frame (a layer's place in the output) holds
// the same bytes as that part of the whole frame, and reading it never reads the screen.
TEST_F(DesktopGrabberTest, AnAreaOfThePictureMatchesTheWholeFrame) {
    desktop_.AddWindow({100, 100, 500, 400}, kRed);
    desktop_.AddWindow({700, 500, 1100, 900}, kBlue);
    auto grabber = MakeGrabber(320, 240, CDesktopGrabber::kEntireDesktop);
    const Frame whole = Capture(*grabber, 320, 240);
    desktop_.AddWindow({0, 0, 1280, 1024}, kGreen);  // not seen until the next read
    Frame target(200, 150);
    target.fill(100, 100, 100);
    // Memory rows 30..129 and columns 50..169 of the picture, placed at (7, 11) of the target.
    const RectLTRB area{50, 30, 170, 130};
    ASSERT_TRUE(grabber->CopyArea({320, 240}, area, target.view().pixel(7, 11), target.stride()));
    for (int y = 0; y < area.height(); ++y)
        ASSERT_EQ(std::memcmp(target.view().pixel(7, 11 + y), whole.view().pixel(area.left, area.top + y),
                              size_t(area.width()) * 3), 0)
            << "memory row " << area.top + y;
    EXPECT_EQ(target.view().pixel(6, 11)[0], 100) << "nothing written beside the area";

    for (const RectLTRB& outside : {RectLTRB{-1, 0, 10, 10}, RectLTRB{0, 0, 321, 10}, RectLTRB{0, 230, 10, 241},
                                    RectLTRB{5, 5, 5, 10}})
        EXPECT_FALSE(grabber->CopyArea({320, 240}, outside, target.data(), target.stride())) << outside.left;
    EXPECT_FALSE(grabber->CopyArea({321, 240}, area, target.data(), target.stride())) << "another size";
    EXPECT_FALSE(grabber->CopyArea({320, 240}, area, target.data(), 100)) << "stride shorter than a row";
}

TEST(DesktopGrabberGeometry, FitsAndShifts) {
    struct Fit {
        int sourceWidth, sourceHeight, outputWidth, outputHeight;
        RectLTRB placed;
    };
    for (const Fit& c : {Fit{1920, 1080, 320, 240, {0, 30, 320, 210}}, Fit{1024, 1280, 320, 240, {64, 0, 256, 240}},
                         Fit{320, 240, 320, 240, {0, 0, 320, 240}}, Fit{1280, 1024, 320, 240, {10, 0, 310, 240}}}) {
        const RectLTRB placed = CDesktopGrabber::FitIntoOutput(c.sourceWidth, c.sourceHeight, c.outputWidth, c.outputHeight);
        EXPECT_EQ(placed, c.placed) << c.sourceWidth << "x" << c.sourceHeight << " into " << c.outputWidth << "x"
                                    << c.outputHeight;
    }

    const RectLTRB screen{0, 0, 1920, 1080};
    struct Shift {
        RectLTRB area, shifted;
    };
    for (const Shift& c : {Shift{{-160, -120, 160, 120}, {0, 0, 320, 240}},          // around the corner cursor
                           Shift{{0, 0, 4000, 3000}, {-2080, -1920, 1920, 1080}},    // larger than the screen
                           Shift{{1800, 1000, 2120, 1240}, {1600, 840, 1920, 1080}}, // past the far corner
                           Shift{{100, 100, 420, 340}, {100, 100, 420, 340}}}) {
        const RectLTRB shifted = CDesktopGrabber::ShiftIntoScreen(c.area, screen);
        EXPECT_EQ(shifted, c.shifted) << c.area.left << ", " << c.area.top;
    }
}

TEST_F(DesktopGrabberTest, WholeDesktopIsFittedWithBlackBars) {
    desktop_.AddWindow({100, 100, 500, 400}, kRed);
    auto grabber = MakeGrabber(320, 240, CDesktopGrabber::kEntireDesktop);
    // 1280 x 1024 fits as 300 x 240 at x = 10; the red window lands on 33..127 x 23..93.
    ExpectProbes(Capture(*grabber, 320, 240),
                 {{0, 120, 'K'}, {9, 239, 'K'}, {310, 0, 'K'}, {319, 120, 'K'}, {10, 0, 'W'}, {309, 239, 'W'},
                  {80, 58, 'R'}, {35, 25, 'R'}, {125, 91, 'R'}, {80, 100, 'W'}, {200, 58, 'W'}},
                 "5:4 screen");

    // A 16:9 desktop of one monitor: 320 x 180 at y = 30, black rows 0-29 and 210-239.
    desktop_.SetMonitors({{0, 0, 1280, 720}});
    auto wide = MakeGrabber(320, 240, CDesktopGrabber::kEntireDesktop);
    ExpectProbes(Capture(*wide, 320, 240),
                 {{160, 0, 'K'}, {160, 29, 'K'}, {160, 30, 'W'}, {160, 209, 'W'}, {160, 210, 'K'}, {0, 239, 'K'},
                  {50, 60, 'R'}},
                 "16:9 desktop");
}

TEST_F(DesktopGrabberTest, CustomAreaIsCopiedOrScaled) {
    desktop_.AddWindow({200, 200, 400, 300}, kRed);
    desktop_.AddWindow({400, 200, 600, 300}, kGreen);
    struct Case {
        RectLTRB area;
        int width, height;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        // 1:1, the border between the windows exactly in the middle
        {{300, 220, 500, 300}, 200, 80, {{0, 0, 'R'}, {99, 79, 'R'}, {100, 0, 'G'}, {199, 79, 'G'}}},
        // halved
        {{300, 220, 500, 300}, 100, 40, {{0, 0, 'R'}, {48, 39, 'R'}, {51, 0, 'G'}, {99, 39, 'G'}}},
        // taller than the screen: shifted up by 256 rows, which lie on no monitor and stay
        // black; fitted as 192 x 240 at x = 64 with black columns on both sides
        {{0, 0, 1024, 1280}, 320, 240,
         {{63, 120, 'K'}, {256, 120, 'K'}, {64, 0, 'K'}, {200, 46, 'K'}, {200, 49, 'W'}, {64, 239, 'W'},
          {255, 239, 'W'}, {120, 95, 'R'}}},
        // an empty area has no aspect ratio to fit: black, not a division by zero
        {{300, 220, 300, 300}, 100, 40, {{0, 0, 'K'}, {50, 20, 'K'}, {99, 39, 'K'}}},
    };
    for (const Case& c : cases) {
        auto grabber = MakeGrabber(c.width, c.height, CDesktopGrabber::kCustomArea);
        grabber->SetCaptureRect(c.area);
        ExpectProbes(Capture(*grabber, c.width, c.height), c.probes,
                     std::to_string(c.area.width()) + "x" + std::to_string(c.area.height()) + " into " +
                         std::to_string(c.width) + "x" + std::to_string(c.height));
    }
}

TEST_F(DesktopGrabberTest, AreaAroundCursorFollowsThePointerAndShowsIt) {
    desktop_.AddWindow({480, 392, 520, 432}, kRed);
    desktop_.AddWindow({100, 100, 120, 120}, kGreen);
    struct Case {
        int pointerX, pointerY;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        // source 480,392 - 800,632; the cursor square (hot spot 4, 4) covers 156..171 x 116..131
        {640, 512, {{0, 0, 'R'}, {39, 39, 'R'}, {40, 40, 'W'}, {156, 116, 'Y'}, {171, 131, 'Y'}, {155, 116, 'W'},
                    {172, 131, 'W'}, {160, 132, 'W'}}},
        // at the corner the box starts at the origin and is copied 1:1; the cursor is cut
        {0, 0, {{0, 0, 'Y'}, {11, 11, 'Y'}, {12, 12, 'W'}, {100, 100, 'G'}, {119, 119, 'G'}, {120, 120, 'W'}}},
    };
    auto grabber = MakeGrabber(320, 240, CDesktopGrabber::kAroundCursor);
    for (const Case& c : cases) {
        desktop_.MovePointer(c.pointerX, c.pointerY);
        ExpectProbes(Capture(*grabber, 320, 240), c.probes,
                     "pointer at " + std::to_string(c.pointerX) + ", " + std::to_string(c.pointerY));
    }
}

TEST_F(DesktopGrabberTest, HiddenCursorIsNotDrawn) {
    desktop_.AddWindow({600, 400, 700, 500}, kBlue, desktop_.InvisibleCursor());
    desktop_.MovePointer(650, 450);
    auto grabber = MakeGrabber(320, 240, CDesktopGrabber::kAroundCursor);
    const Frame frame = Capture(*grabber, 320, 240);
    for (int y = 110; y < 136; ++y)
        for (int x = 150; x < 176; ++x) ASSERT_EQ(ColourAt(frame, x, y), 'B') << x << ", " << y;
}

TEST_F(DesktopGrabberTest, AreaAcrossTwoMonitorsIsJoined) {
    desktop_.SetMonitors({{0, 0, 640, 512}, {640, 256, 1280, 768}});
    desktop_.AddWindow({0, 0, 640, 1024}, kRed);
    desktop_.AddWindow({640, 0, 1280, 1024}, kGreen);
    // The cursor's hot spot lies on the left monitor, its square (635..650) reaches over the
    // border at 640: only the left monitor's part shows it.
    desktop_.MovePointer(639, 320);
    auto grabber = MakeGrabber(80, 40, CDesktopGrabber::kCustomArea);
    grabber->SetCaptureRect({600, 300, 680, 340});
    ExpectProbes(Capture(*grabber, 80, 40),
                 {{0, 0, 'R'}, {34, 16, 'R'}, {40, 39, 'G'}, {79, 0, 'G'}, {35, 16, 'Y'}, {39, 31, 'Y'},
                  {40, 16, 'G'}, {50, 31, 'G'}, {35, 32, 'R'}},
                 "straddling area");
}

TEST_F(DesktopGrabberTest, CustomAreaOnNoMonitorIsMovedHome) {
    desktop_.SetMonitors({{0, 0, 640, 512}, {640, 256, 1280, 768}});
    desktop_.AddWindow({0, 0, 200, 200}, kRed);
    auto grabber = MakeGrabber(160, 100, CDesktopGrabber::kCustomArea);
    grabber->SetCaptureRect({0, 600, 160, 700});  // below the left monitor, left of the right one

    const Frame lost = Capture(*grabber, 160, 100);
    for (int y = 0; y < 100; y += 9)
        for (int x = 0; x < 160; x += 9) ASSERT_EQ(ColourAt(lost, x, y), 'K') << x << ", " << y;
    EXPECT_NE(Log().find("lies on no monitor; moved to 0, 0"), std::string::npos) << Log();

    ExpectProbes(Capture(*grabber, 160, 100), {{0, 0, 'R'}, {159, 99, 'R'}}, "moved home");
}

TEST_F(DesktopGrabberTest, ReadsTheScreenOnlyAfterTheIntervalHasPassed) {
    Window window = desktop_.AddWindow({0, 0, 400, 400}, kRed);
    auto grabber = MakeGrabber(100, 100, CDesktopGrabber::kCustomArea);
    grabber->SetCaptureRect({100, 100, 200, 200});
    grabber->SetUpdateInterval(200);
    Frame frame(100, 100);
    const uint32_t first = clock_.now;
    ASSERT_TRUE(grabber->CopyFrame(frame.data(), frame.byteSize()));
    EXPECT_EQ(ColourAt(frame, 50, 50), 'R');

    desktop_.Recolour(window, kBlue);
    for (uint32_t elapsed = 40; elapsed <= 240; elapsed += 40) {
        clock_.now = first + elapsed;
        ASSERT_TRUE(grabber->CopyFrame(frame.data(), frame.byteSize()));
        EXPECT_EQ(ColourAt(frame, 50, 50), elapsed > 200 ? 'B' : 'R') << elapsed << " ms after the first read";
    }
}

TEST_F(DesktopGrabberTest, XErrorsDoNotEndTheProgram) {
    // A monitor reaching past the root window, as after the screen shrank: reading it fails.
    desktop_.SetMonitors({{1000, 0, 2000, 600}}, false);
    // Xlib's own handler, which ends the process on any error (the toolkit's may not).
    XErrorHandler toolkitHandler = XSetErrorHandler(nullptr);
    auto grabber = MakeGrabber(200, 200, CDesktopGrabber::kEntireDesktop);
    for (int round = 0; round < 2; ++round) {
        const Frame frame = Capture(*grabber, 200, 200);
        // 2000 x 1024 fits as 200 x 102 at y = 49: the screen's own part is white, what only
        // the broken monitor covers is black.
        ExpectProbes(frame, {{10, 100, 'W'}, {190, 60, 'K'}, {100, 10, 'K'}}, "round " + std::to_string(round));
    }
    EXPECT_NE(Log().find("refused to read"), std::string::npos) << Log();
    XSetErrorHandler(toolkitHandler);
}

TEST_F(DesktopGrabberTest, WithoutDisplayFramesStayBlack) {
    const std::string display = std::getenv("DISPLAY");
    setenv("DISPLAY", ":4095", 1);
    auto grabber = MakeGrabber(64, 48, CDesktopGrabber::kEntireDesktop);
    const Frame frame = Capture(*grabber, 64, 48);  // the display is opened at the first read
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_EQ(ColourAt(frame, 0, 0), 'K');
    EXPECT_EQ(ColourAt(frame, 63, 47), 'K');
    EXPECT_NE(Log().find("cannot open the X display \":4095\""), std::string::npos) << Log();
}

}  // namespace
