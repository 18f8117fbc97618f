#include "effects/CylAux.h"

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

}  // namespace

int auxDetectFace(AuxMemStorage* storage, CFaceFinder* finder, const cv::Mat* frame, CylRect* face, int minSide) {
    if (!storage || !finder || !frame || frame->empty() || frame->type() != CV_8UC3 || !face) {
        cvCylReportError(kCylBadInput, "auxDetectFace", "Invalid input data", "cylaux");
        return 0;
    }
    cv::cvtColor(*frame, storage->grey, cv::COLOR_BGR2GRAY);
    const cv::Size size(CylNearest(float(frame->cols) / 1.3f), CylNearest(float(frame->rows) / 1.3f));
    cv::resize(storage->grey, storage->small, size, 0, 0, cv::INTER_LINEAR_EXACT);
    cv::equalizeHist(storage->small, storage->small);
    storage->faces.clear();
    finder->Detect(storage->small, 1.1, 2, cv::Size(minSide, minSide), storage->faces);
    if (storage->faces.empty()) return 0;
    const cv::Rect r = storage->faces.front();
    const float dx = 0.1f * float(r.width), dy = 0.1f * float(r.height);
    face->x = CylNearest(float(CylNearest(1.3f * float(r.x))) + dx);
    face->y = CylNearest(1.3f * float(r.y) + dy);
    face->width = CylNearest(1.3f * float(r.width) - 2 * dx);
    face->height = CylNearest(1.3f * float(r.height) - 2 * dy);
    storage->faces.clear();
    return 1;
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
