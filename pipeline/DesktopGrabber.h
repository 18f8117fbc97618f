#pragma once
// Turns a rectangle of the desktop into bottom-up BGR frames of a fixed output size. The
// rectangle is the whole desktop, an output-sized box around the mouse cursor, or a custom
// area; it is read monitor by monitor, the cursor is drawn in, and the picture is scaled to
// fit the output with its aspect ratio kept and black bars around it. The screen is read at
// most once per refresh interval; in between the previous picture is handed out.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/Frame.h"
#include "app/Guarded.h"
#include "app/Tick.h"
#include "app/Utilities.h"
#include "pipeline/IFrameComposer.h"

class DesktopScreen;
struct CursorSnapshot;

class CDesktopGrabber {
public:
    static constexpr int kEntireDesktop = 0;
    static constexpr int kAroundCursor = 1;
    static constexpr int kCustomArea = 2;

    // Where "now" comes from when deciding whether to read the screen again.
    using Clock = std::function<uint32_t()>;

    explicit CDesktopGrabber(Clock clock = TickCount);
    ~CDesktopGrabber();
    CDesktopGrabber(const CDesktopGrabber&) = delete;
    CDesktopGrabber& operator=(const CDesktopGrabber&) = delete;

    // False when either is below 1. Otherwise the output becomes black at this size; its
    // memory is taken at the first read (most layers never show the desktop), and without it
    // the reads are false with one log line. Any thread.
    bool SetOutputSize(int width, int height);
    // Writes the latest picture into `buffer`, reading the screen first when more than the
    // refresh interval has passed since the last read. False, copying nothing, when there is
    // no output yet or `byteSize` is not FrameStride(width) × height. The frame-pump thread.
    bool CopyFrame(uint8_t* buffer, size_t byteSize);
    // Reads the screen when more than the refresh interval has passed since the last read;
    // the picture stays here (CopyArea). False when there is no output yet. The frame pump.
    bool Refresh();
    // Converts `area` of the latest picture (x from the left, y in memory rows counted from
    // the bottom, as the frames count them) into B,G,R rows at `target`, which is the area's
    // bottom row, the rows above it `stride` bytes apart. Reads nothing from the screen.
    // False, writing nothing, when the output is not `size` or the area is empty or not
    // inside it. The frame pump.
    bool CopyArea(const OutputSize& size, const RectLTRB& area, uint8_t* target, int stride);
    // kEntireDesktop, kAroundCursor or kCustomArea. Any thread; waits for a read in progress.
    void SetCaptureMode(int mode);
    // The custom area in root-window coordinates. Any thread.
    void SetCaptureRect(const RectLTRB& area);
    // Milliseconds between screen reads. Any thread.
    void SetUpdateInterval(int milliseconds);

    // The rectangle moved, keeping its size, to lie inside `screen`: left and top edges
    // first, then right and bottom, so one larger than the screen ends flush right and bottom.
    static RectLTRB ShiftIntoScreen(RectLTRB area, const RectLTRB& screen);
    // Where a source of sourceWidth × sourceHeight lands in the output: scaled by one factor
    // to fit, centred.
    static RectLTRB FitIntoOutput(int sourceWidth, int sourceHeight, int outputWidth, int outputHeight);

private:
    struct State {
        // Opened at the first screen read (most layers never show the desktop); null when
        // no display could be opened.
        std::unique_ptr<DesktopScreen> screen;
        bool screenTried = false;
        int captureMode = kAroundCursor;
        RectLTRB virtualScreen;
        RectLTRB customArea{0, 0, 320, 240};
        // The output size; 0 × 0 until the first SetOutputSize.
        int outputWidth = 0;
        int outputHeight = 0;
        // The latest picture at the output size, B,G,R,X with rows top-down; the monitors'
        // parts are scaled straight into it. Made black at the first read after a new size.
        cv::Mat canvas;
        uint32_t lastCapture = 0;
        int updateInterval = 200;
        bool readFailureLogged = false;
    };
    // Makes the black picture when there is a size but no picture yet; false without one.
    static bool PrepareCanvas(State& state);
    static void ReadIfDue(State& state, uint32_t now);
    static bool ConvertArea(const cv::Mat& canvas, const RectLTRB& area, uint8_t* target, int stride);
    static void OpenScreen(State& state);
    static void Grab(State& state);
    static RectLTRB SourceRect(State& state, const CursorSnapshot& cursor);
    static void DrawMonitors(State& state, const RectLTRB& source, const CursorSnapshot& cursor);
    static void MoveLostCustomArea(State& state);

    Clock clock_;
    Guarded<State> state_;
};
