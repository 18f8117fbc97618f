#include "pipeline/DesktopGrabber.h"

#include <libyuv/convert_from_argb.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "app/LogFile.h"
#include "platform/x11/DesktopScreen.h"

namespace {

RectLTRB Intersect(const RectLTRB& a, const RectLTRB& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

bool IsEmpty(const RectLTRB& rect) { return rect.width() <= 0 || rect.height() <= 0; }

// Paints a rectangle, given top-down, of the bottom-up output black.
void FillBlack(const FrameView& output, const RectLTRB& area) {
    RectLTRB clipped = Intersect(area, {0, 0, output.width(), output.height()});
    if (IsEmpty(clipped)) return;
    cv::Rect rows(clipped.left, output.height() - clipped.bottom, clipped.width(), clipped.height());
    output.mat()(rows).setTo(cv::Scalar::all(0));
}

// Everything but `kept` black: the bars around a picture that fills `kept` anew.
void FillOutside(const FrameView& output, const RectLTRB& kept) {
    const int width = output.width(), height = output.height();
    FillBlack(output, {0, 0, width, kept.top});
    FillBlack(output, {0, kept.bottom, width, height});
    FillBlack(output, {0, kept.top, kept.left, kept.bottom});
    FillBlack(output, {kept.right, kept.top, width, kept.bottom});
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

// Runs `work` over [0, rows) in bands on OpenCV's threads when the picture is large enough
// for a full-screen capture to pay for them; memory bandwidth of one core is the limit here.
void InBands(int rows, size_t bytesPerRow, const std::function<void(int, int)>& work) {
    constexpr size_t kBandBytes = 1 << 20;
    const int bands = static_cast<int>(std::clamp<size_t>(rows * bytesPerRow / kBandBytes, 1, 8));
    if (bands == 1) return work(0, rows);
    cv::parallel_for_(cv::Range(0, bands), [&](const cv::Range& range) {
        for (int band = range.start; band < range.end; ++band)
            work(rows * band / bands, rows * (band + 1) / bands);
    });
}

// Scales the B,G,R,X pixels into `destination` (top-down) of the bottom-up output; the
// conversion to B,G,R turns the rows over on the way.
void StoreScaled(const BgrxImage& image, const FrameView& output, const RectLTRB& destination, cv::Mat& scaled) {
    const int width = destination.width(), height = destination.height();
    const uint8_t* pixels = image.data;
    int stride = image.stride;
    if (width != image.width || height != image.height) {
        cv::Mat source(image.height, image.width, CV_8UC4, image.data, static_cast<size_t>(image.stride));
        cv::resize(source, scaled, cv::Size(width, height), 0, 0, cv::INTER_LINEAR_EXACT);
        pixels = scaled.data;
        stride = static_cast<int>(scaled.step);
    }
    // Source rows [first, last) land, turned over, on output rows counted from the bottom.
    const int outputRowBelow = output.height() - destination.top;
    InBands(height, static_cast<size_t>(width) * 4, [&](int first, int last) {
        uint8_t* target = output.row(outputRowBelow - last) + destination.left * 3;
        libyuv::ARGBToRGB24(pixels + static_cast<ptrdiff_t>(first) * stride, stride, target, output.stride(), width,
                            -(last - first));
    });
}

}  // namespace

CDesktopGrabber::CDesktopGrabber(Clock clock) : clock_(std::move(clock)) {
    SetCaptureRect({0, 0, 320, 240});
}

CDesktopGrabber::~CDesktopGrabber() = default;

bool CDesktopGrabber::SetOutputSize(int width, int height) {
    if (width < 1 || height < 1) return false;
    auto state = state_.lock();
    try {
        state->output = Frame(width, height);
    } catch (const std::bad_alloc&) {
        g_LogFile.Print("CDesktopGrabber: no memory for a %dx%d output\n", width, height);
        state->output = Frame();
        return false;
    }
    return true;
}

bool CDesktopGrabber::CopyFrame(uint8_t* buffer, size_t byteSize) {
    auto state = state_.lock();
    if (!buffer || state->output.empty() || byteSize != state->output.byteSize()) return false;
    const uint32_t now = clock_();
    if (static_cast<int64_t>(TickElapsed(state->lastCapture, now)) > state->updateInterval) {
        Grab(*state);
        state->lastCapture = now;
    }
    const uint8_t* pixels = state->output.data();
    const size_t stride = static_cast<size_t>(state->output.stride());
    InBands(state->output.height(), stride, [&](int first, int last) {
        std::memcpy(buffer + first * stride, pixels + first * stride, (last - first) * stride);
    });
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
    FrameView output = state.output.view();
    if (!state.screenTried) OpenScreen(state);
    if (!state.screen) {
        FillBlack(output, {0, 0, output.width(), output.height()});
        return;
    }
    const CursorSnapshot cursor = state.screen->QueryCursor();
    const RectLTRB source = SourceRect(state, cursor);
    if (IsEmpty(source)) {
        FillBlack(output, {0, 0, output.width(), output.height()});
        return;
    }
    DrawMonitors(state, source, cursor);
}

RectLTRB CDesktopGrabber::SourceRect(State& state, const CursorSnapshot& cursor) {
    RectLTRB area = state.customArea;
    if (state.captureMode == kEntireDesktop) {
        area = state.screen->QueryVirtualScreen();
    } else if (state.captureMode == kAroundCursor) {
        const int halfWidth = state.output.width() / 2, halfHeight = state.output.height() / 2;
        area = {cursor.x - halfWidth, cursor.y - halfHeight, cursor.x + halfWidth, cursor.y + halfHeight};
    }
    return ShiftIntoScreen(area, state.virtualScreen);
}

void CDesktopGrabber::DrawMonitors(State& state, const RectLTRB& source, const CursorSnapshot& cursor) {
    FrameView output = state.output.view();
    const int width = output.width(), height = output.height();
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
        FillOutside(output, parts.front().destination);
    else
        FillBlack(output, {0, 0, width, height});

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
            FillBlack(output, part.destination);
            continue;
        }
        if (!cursor.argb.empty() && CursorLiesIn(cursor, part.area)) DrawCursor(*image, cursor, part.area);
        StoreScaled(*image, output, part.destination, state.scaled);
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
