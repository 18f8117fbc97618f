#include "effects/CylAux.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <opencv2/imgproc.hpp>

#include "effects/FaceFinder.h"

namespace {

// The detector's box of a face a few pixels wide moves by a pixel or two between frames (its
// size steps by a tenth, its place rounds), more than a tenth of such a face: a face an eighth
// of a picture's height, 15 pixels wide in the 176 x 144 frame, was never steady five times in
// a row while its speaker swayed. So a box also holds still within kSteadyPixels.
constexpr int kSteadyPixels = 2;

// |moved| < size / 10, exactly, or |moved| <= kSteadyPixels.
bool WithinTenth(int moved, int size) { return 10 * std::abs(moved) < size || std::abs(moved) <= kSteadyPixels; }

// The detector's work: the frame grey, shrunk kShrink times and its histogram equalised.
constexpr float kShrink = 1.3f;
// The box a face is given: the detection shrunk by kTrim of its size on each side.
constexpr float kTrim = 0.1f;

bool ValidInput(AuxMemStorage* storage, CFaceFinder* finder, const cv::Mat* frame, CylRect* face,
                const char* function) {
    if (storage && finder && frame && !frame->empty() && frame->type() == CV_8UC3 && face) return true;
    cvCylReportError(kCylBadInput, function, "Invalid input data", "cylaux");
    return false;
}

void PrepareSmall(AuxMemStorage* storage, const cv::Mat& frame) {
    cv::cvtColor(frame, storage->grey, cv::COLOR_BGR2GRAY);
    const cv::Size size(CylNearest(float(frame.cols) / kShrink), CylNearest(float(frame.rows) / kShrink));
    cv::resize(storage->grey, storage->small, size, 0, 0, cv::INTER_LINEAR_EXACT);
    cv::equalizeHist(storage->small, storage->small);
    storage->faces.clear();
}

// The detector scans each of its scales on a grid of its own, from the searched part's corner:
// the box of the same face moves by a pixel or two with that corner. A part that followed the
// model pixel by pixel would move the box of a still face from look to look, so the part's
// edges lie on a grid of kPartGrid pixels of the small picture, and a face moving a little is
// looked for in the same part.
constexpr int kPartGrid = 16;

// `edge` on the grid, moved outward (down, or up for `far` edges).
int Snapped(float edge, bool far = false) {
    const float cells = edge / float(kPartGrid);
    return kPartGrid * int(far ? std::ceil(cells) : std::floor(cells));
}

// The first face found, a box of the small picture, as the frame's face box.
int TakeFirstFace(AuxMemStorage* storage, cv::Point origin, CylRect* face) {
    if (storage->faces.empty()) return 0;
    const cv::Rect r = storage->faces.front() + origin;
    const float dx = kTrim * float(r.width), dy = kTrim * float(r.height);
    face->x = CylNearest(float(CylNearest(kShrink * float(r.x))) + dx);
    face->y = CylNearest(kShrink * float(r.y) + dy);
    face->width = CylNearest(kShrink * float(r.width) - 2 * dx);
    face->height = CylNearest(kShrink * float(r.height) - 2 * dy);
    storage->faces.clear();
    return 1;
}

}  // namespace

int auxDetectFace(AuxMemStorage* storage, CFaceFinder* finder, const cv::Mat* frame, CylRect* face, int minSide) {
    if (!ValidInput(storage, finder, frame, face, "auxDetectFace")) return 0;
    PrepareSmall(storage, *frame);
    finder->Detect(storage->small, 1.1, 2, cv::Size(minSide, minSide), storage->faces);
    return TakeFirstFace(storage, {}, face);
}

int auxDetectFaceNear(AuxMemStorage* storage, CFaceFinder* finder, const cv::Mat* frame, const cv::Rect& area,
                      int minHeight, int maxHeight, CylRect* face, int minSide) {
    if (!ValidInput(storage, finder, frame, face, "auxDetectFaceNear")) return 0;
    PrepareSmall(storage, *frame);
    // A detection of side s is given a box (kShrink - 2 kTrim) s high.
    const float boxPerSide = kShrink - 2 * kTrim;
    const int smallest = std::max(minSide, int(std::floor(float(minHeight) / boxPerSide)));
    const int largest = int(std::ceil(float(maxHeight) / boxPerSide));
    const int left = Snapped(std::floor(float(area.x) / kShrink)), top = Snapped(std::floor(float(area.y) / kShrink));
    const int right = Snapped(std::ceil(float(area.x + area.width) / kShrink), true);
    const int bottom = Snapped(std::ceil(float(area.y + area.height) / kShrink), true);
    const cv::Rect part = cv::Rect(left, top, right - left, bottom - top) & cv::Rect({}, storage->small.size());
    if (largest < smallest || part.width < smallest || part.height < smallest) return 0;
    finder->Detect(storage->small(part), 1.1, 2, cv::Size(smallest, smallest), storage->faces,
                   cv::Size(largest, largest));
    return TakeFirstFace(storage, part.tl(), face);
}

bool auxStabilizeFaceRect(CylRect* kept, int x, int y, int width, int height, bool reset) {
    if (!kept) return false;
    if (reset) {
        *kept = {x, y, width, height};
        return true;
    }
    if (!(WithinTenth(x - kept->x, kept->width) && WithinTenth(y - kept->y, kept->height) &&
          WithinTenth(width - kept->width, kept->width) && WithinTenth(height - kept->height, kept->height)))
        return false;
    *kept = {(kept->x + x) / 2, (kept->y + y) / 2, (kept->width + width) / 2, (kept->height + height) / 2};
    return true;
}
