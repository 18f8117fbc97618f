#include "pipeline/DesktopGrabber.h"

#include <libyuv/convert_from_argb.h>
#include <libyuv/planar_functions.h>
#include <libyuv/scale_argb.h>

#include <algorithm>
#include <exception>
#include <vector>

#include <opencv2/core.hpp>

#include "app/LogFile.h"
#include "platform/x11/DesktopScreen.h"

namespace {

RectLTRB Intersect(const RectLTRB& a, const RectLTRB& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

bool IsEmpty(const RectLTRB& rect) { return rect.width() <= 0 || rect.height() <= 0; }

// Paints a rectangle of the canvas black.
void FillBlack(cv::Mat& canvas, const RectLTRB& area) {
    RectLTRB clipped = Intersect(area, {0, 0, canvas.cols, canvas.rows});
    if (IsEmpty(clipped)) return;
    canvas(cv::Rect(clipped.left, clipped.top, clipped.width(), clipped.height())).setTo(cv::Scalar::all(0));
}

// Everything but `kept` black: the bars around a picture that fills `kept` anew.
void FillOutside(cv::Mat& canvas, const RectLTRB& kept) {
    const int width = canvas.cols, height = canvas.rows;
    FillBlack(canvas, {0, 0, width, kept.top});
    FillBlack(canvas, {0, kept.bottom, width, height});
    FillBlack(canvas, {0, kept.top, kept.left, kept.bottom});
    FillBlack(canvas, {kept.right, kept.top, width, kept.bottom});
}

bool CursorLiesIn(const CursorSnapshot& cursor, const RectLTRB& area) {
    return cursor.x >= area.left && cursor.x <= area.right && cursor.y >= area.top && cursor.y <= area.bottom;
}

// Blends the cursor's premultiplied picture over the pixels read from `area`.
void DrawCursor(const BgrxImage& image, const CursorSnapshot& cursor, const RectLTRB& area) {
    const int originX = cursor.x - cursor.hotX - area.left;
    const int originY = cursor.y - cursor.hotY - area.top;
    for (int row = 0; row < cursor.height; ++row) {
        const int y = originY + row;
        if (y < 0 || y >= image.height) continue;
        uint8_t* line = image.data + static_cast<ptrdiff_t>(y) * image.stride;
        for (int column = 0; column < cursor.width; ++column) {
            const int x = originX + column;
            if (x < 0 || x >= image.width) continue;
            const uint32_t argb = cursor.argb[static_cast<size_t>(row) * cursor.width + column];
            const uint32_t alpha = argb >> 24;
            if (alpha == 0) continue;
            uint8_t* pixel = line + x * 4;
            for (int channel = 0; channel < 3; ++channel) {
                const uint32_t source = (argb >> (8 * channel)) & 0xFF;
                pixel[channel] = static_cast<uint8_t>(std::min<uint32_t>(255, source + (pixel[channel] * (255 - alpha) + 127) / 255));
            }
        }
    }
}

// Scales the B,G,R,X pixels into `destination` of the canvas, on the calling thread: a
// frame's worth of scaling costs less than waking other threads for it.
void StoreScaled(const BgrxImage& image, cv::Mat& canvas, const RectLTRB& destination) {
    uint8_t* target = canvas.ptr(destination.top) + static_cast<ptrdiff_t>(destination.left) * 4;
    const int stride = static_cast<int>(canvas.step);
    if (destination.width() == image.width && destination.height() == image.height)
        libyuv::ARGBCopy(image.data, image.stride, target, stride, image.width, image.height);
    else
        libyuv::ARGBScale(image.data, image.stride, image.width, image.height, target, stride, destination.width(),
                          destination.height(), libyuv::kFilterBilinear);
}

}  // namespace

CDesktopGrabber::CDesktopGrabber(Clock clock) : clock_(std::move(clock)) {
    SetCaptureRect({0, 0, 320, 240});
}

CDesktopGrabber::~CDesktopGrabber() = default;

bool CDesktopGrabber::SetOutputSize(int width, int height) {
    if (width < 1 || height < 1) return false;
    auto state = state_.lock();
    state->outputWidth = width;
    state->outputHeight = height;
    state->canvas.release();
    return true;
}

bool CDesktopGrabber::PrepareCanvas(State& state) {
    if (!state.canvas.empty() || state.outputWidth < 1) return !state.canvas.empty();
    try {
        state.canvas = cv::Mat::zeros(state.outputHeight, state.outputWidth, CV_8UC4);
    } catch (const std::exception&) {  // cv::Exception or std::bad_alloc
        g_LogFile.Print("CDesktopGrabber: no memory for a %dx%d output\n", state.outputWidth, state.outputHeight);
        state.canvas = cv::Mat();
        state.outputWidth = state.outputHeight = 0;
        return false;
    }
    return true;
}

bool CDesktopGrabber::CopyFrame(uint8_t* buffer, size_t byteSize) {
    auto state = state_.lock();
    const size_t expected = static_cast<size_t>(FrameStride(state->outputWidth)) * state->outputHeight;
    if (!buffer || byteSize != expected || !PrepareCanvas(*state)) return false;
    ReadIfDue(*state, clock_());
    const cv::Mat& canvas = state->canvas;
    return ConvertArea(canvas, {0, 0, canvas.cols, canvas.rows}, buffer, FrameStride(canvas.cols));
}

bool CDesktopGrabber::Refresh() {
    auto state = state_.lock();
    if (!PrepareCanvas(*state)) return false;
    ReadIfDue(*state, clock_());
    return true;
}

bool CDesktopGrabber::CopyArea(const OutputSize& size, const RectLTRB& area, uint8_t* target, int stride) {
    auto state = state_.lock();
    return state->outputWidth == size.width && state->outputHeight == size.height && PrepareCanvas(*state) &&
           ConvertArea(state->canvas, area, target, stride);
}

void CDesktopGrabber::ReadIfDue(State& state, uint32_t now) {
    if (static_cast<int64_t>(TickElapsed(state.lastCapture, now)) <= state.updateInterval) return;
    Grab(state);
    state.lastCapture = now;
}

bool CDesktopGrabber::ConvertArea(const cv::Mat& canvas, const RectLTRB& area, uint8_t* target, int stride) {
    if (!target || canvas.empty() || IsEmpty(area) || area.left < 0 || area.top < 0 || area.right > canvas.cols ||
        area.bottom > canvas.rows || stride < area.width() * 3)
        return false;
    // The canvas counts rows from the top: the area's memory rows [top, bottom) are its rows
    // [rows - bottom, rows - top). They are read in the canvas's order and written from the
    // target's last row up, which turns them over: writing backwards costs less than reading
    // backwards (a quarter of the conversion against half of it).
    const uint8_t* first = canvas.ptr(canvas.rows - area.bottom) + static_cast<ptrdiff_t>(area.left) * 4;
    uint8_t* last = target + static_cast<ptrdiff_t>(area.height() - 1) * stride;
    libyuv::ARGBToRGB24(first, static_cast<int>(canvas.step), last, -stride, area.width(), area.height());
    return true;
}

void CDesktopGrabber::SetCaptureMode(int mode) { state_.lock()->captureMode = mode; }

void CDesktopGrabber::SetCaptureRect(const RectLTRB& area) { state_.lock()->customArea = area; }

void CDesktopGrabber::SetUpdateInterval(int milliseconds) { state_.lock()->updateInterval = milliseconds; }

RectLTRB CDesktopGrabber::ShiftIntoScreen(RectLTRB area, const RectLTRB& screen) {
    auto shift = [&area](int dx, int dy) {
        area.left += dx;
        area.right += dx;
        area.top += dy;
        area.bottom += dy;
    };
    if (area.left < screen.left) shift(screen.left - area.left, 0);
    if (area.top < screen.top) shift(0, screen.top - area.top);
    if (area.right > screen.right) shift(screen.right - area.right, 0);
    if (area.bottom > screen.bottom) shift(0, screen.bottom - area.bottom);
    return area;
}

RectLTRB CDesktopGrabber::FitIntoOutput(int sourceWidth, int sourceHeight, int outputWidth, int outputHeight) {
    if (sourceWidth <= 0 || sourceHeight <= 0 || outputWidth <= 0 || outputHeight <= 0) return {};
    const float outputAspect = static_cast<float>(outputWidth) / static_cast<float>(outputHeight);
    const float sourceAspect = static_cast<float>(sourceWidth) / static_cast<float>(sourceHeight);
    int fittedWidth = outputWidth, fittedHeight = outputHeight;
    if (outputAspect < sourceAspect)
        fittedHeight = static_cast<int>(static_cast<double>(outputWidth) * sourceHeight / sourceWidth);
    else
        fittedWidth = static_cast<int>(static_cast<double>(outputHeight) * sourceWidth / sourceHeight);
    const int left = static_cast<int>(outputWidth / 2.0 - fittedWidth / 2);
    const int top = static_cast<int>(outputHeight / 2.0 - fittedHeight / 2);
    return {left, top, left + fittedWidth, top + fittedHeight};
}

void CDesktopGrabber::OpenScreen(State& state) {
    state.screenTried = true;
    auto screen = std::make_unique<DesktopScreen>();
    if (!screen->Open()) return;
    state.virtualScreen = screen->QueryVirtualScreen();
    state.screen = std::move(screen);
}

void CDesktopGrabber::Grab(State& state) {
    cv::Mat& canvas = state.canvas;
    if (!state.screenTried) OpenScreen(state);
    if (!state.screen) {
        FillBlack(canvas, {0, 0, canvas.cols, canvas.rows});
        return;
    }
    const CursorSnapshot cursor = state.screen->QueryCursor();
    const RectLTRB source = SourceRect(state, cursor);
    if (IsEmpty(source)) {
        FillBlack(canvas, {0, 0, canvas.cols, canvas.rows});
        return;
    }
    DrawMonitors(state, source, cursor);
}

RectLTRB CDesktopGrabber::SourceRect(State& state, const CursorSnapshot& cursor) {
    RectLTRB area = state.customArea;
    if (state.captureMode == kEntireDesktop) {
        area = state.screen->QueryVirtualScreen();
    } else if (state.captureMode == kAroundCursor) {
        const int halfWidth = state.canvas.cols / 2, halfHeight = state.canvas.rows / 2;
        area = {cursor.x - halfWidth, cursor.y - halfHeight, cursor.x + halfWidth, cursor.y + halfHeight};
    }
    return ShiftIntoScreen(area, state.virtualScreen);
}

void CDesktopGrabber::DrawMonitors(State& state, const RectLTRB& source, const CursorSnapshot& cursor) {
    cv::Mat& canvas = state.canvas;
    const int width = canvas.cols, height = canvas.rows;
    const RectLTRB fitted = FitIntoOutput(source.width(), source.height(), width, height);
    const float scaleX = static_cast<float>(fitted.width()) / static_cast<float>(source.width());
    const float scaleY = static_cast<float>(fitted.height()) / static_cast<float>(source.height());

    struct Part {
        size_t monitor;
        RectLTRB area;         // what is read, in root coordinates
        RectLTRB destination;  // where it goes, top-down in the output
    };
    std::vector<Part> parts;
    int overlapping = 0;
    const std::vector<RectLTRB>& monitors = state.screen->Monitors();
    for (size_t index = 0; index < monitors.size(); ++index) {
        const RectLTRB area = Intersect(monitors[index], source);
        if (IsEmpty(area)) continue;
        ++overlapping;
        const int left = static_cast<int>(width / 2.0 - fitted.width() / 2 + (area.left - source.left) * scaleX);
        const int top = static_cast<int>(height / 2.0 - fitted.height() / 2 + (area.top - source.top) * scaleY);
        RectLTRB destination{left, top, left + static_cast<int>(area.width() * scaleX),
                             top + static_cast<int>(area.height() * scaleY)};
        destination = Intersect(destination, {0, 0, width, height});
        if (!IsEmpty(destination)) parts.push_back({index, area, destination});
    }

    // One monitor showing all of the source repaints its part anyway: only the bars need black.
    if (parts.size() == 1 && parts.front().area == source)
        FillOutside(canvas, parts.front().destination);
    else
        FillBlack(canvas, {0, 0, width, height});

    bool allRead = true;
    for (const Part& part : parts) {
        std::optional<BgrxImage> image = state.screen->ReadArea(part.monitor, part.area);
        if (!image) {
            allRead = false;
            if (!state.readFailureLogged)
                g_LogFile.Print("CDesktopGrabber: the X server refused to read %dx%d at %d, %d (monitor layout changed?); "
                                "that part stays black\n",
                                part.area.width(), part.area.height(), part.area.left, part.area.top);
            state.readFailureLogged = true;
            FillBlack(canvas, part.destination);
            continue;
        }
        if (!cursor.argb.empty() && CursorLiesIn(cursor, part.area)) DrawCursor(*image, cursor, part.area);
        StoreScaled(*image, canvas, part.destination);
    }
    if (allRead) state.readFailureLogged = false;
    if (overlapping == 0 && state.captureMode == kCustomArea) MoveLostCustomArea(state);
}

void CDesktopGrabber::MoveLostCustomArea(State& state) {
    const RectLTRB& home = state.screen->Monitors()[state.screen->PrimaryMonitor()];
    RectLTRB& area = state.customArea;
    g_LogFile.Print("CDesktopGrabber: the capture area %d, %d, %dx%d lies on no monitor; moved to %d, %d\n", area.left,
                    area.top, area.width(), area.height(), home.left, home.top);
    area = {home.left, home.top, home.left + area.width(), home.top + area.height()};
}
