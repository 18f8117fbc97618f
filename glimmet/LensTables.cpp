#include "glimmet/LensTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "glimmet/Stripes.h"

namespace glimmet {
namespace {

// Truncation toward zero of a value known to be finite and small.
int Trunc(double value) { return static_cast<int>(value); }

int WarpSquareSide(int width, int height) { return std::min(width, height); }

}  // namespace

LensPoint LensSourcePoint(double x, double y, int kind) {
    double r = std::sqrt(x * x + y * y);
    double phi = std::atan2(y, x);
    double rho = 0;
    switch (kind) {
        case 3: rho = std::sqrt(r) * std::exp(r / 2) * 0.5; break;
        case 4: rho = r * r; break;
        case 5: rho = r * std::exp(std::sqrt(r)) * 0.25; break;
        case 7: rho = r + r * std::exp(-4 * r * r); break;
        case 6: return {x * std::fabs(x), y * std::fabs(y)};
        default: return {x, y};
    }
    return {rho * std::cos(phi), rho * std::sin(phi)};
}

void CLensTables::Release() {
    warpSize_ = 0;
    warpTable_ = {};
    lensMap_ = {};
    scratch_ = {};
}

// The square is as high as the frame when the frame is wider than high; a frame narrower
// than high gets a square as wide as the frame, centred vertically, so the swirl never
// reaches outside the picture.
void CLensTables::BuildWarpTable(int width, int height) {
    Release();
    const int n = WarpSquareSide(width, height);
    const int half = n / 2;
    const int firstRow = (height - n) / 2, firstColumn = (width - n) / 2;
    warpSize_ = n;
    warpTable_.assign(static_cast<size_t>(n) * n, 0);
    scratch_.resize(static_cast<size_t>(width) * height * 3);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            double a = static_cast<double>(j) / n - 0.5;
            double b = static_cast<double>(i) / n - 0.5;
            double r = std::sqrt(a * a + b * b);
            if (r >= 0.5) continue;
            double theta = std::numbers::pi * std::pow(1 - 2 * r, 6);
            double rowFromCentre = j - half, columnFromCentre = i - half;
            int dRow = Trunc(rowFromCentre * std::cos(theta) + columnFromCentre * std::sin(theta) + half - j);
            int dColumn = Trunc(columnFromCentre * std::cos(theta) - rowFromCentre * std::sin(theta) + half - i);
            // With an odd side the circle reaches half a pixel past the square's centre
            // line, so a source may lie one pixel outside the square: keep it in the frame.
            dRow = std::clamp(j + dRow, -firstRow, height - firstRow - 1) - j;
            dColumn = std::clamp(i + dColumn, -firstColumn, width - firstColumn - 1) - i;
            warpTable_[static_cast<size_t>(j) * n + i] = 3 * (dRow * width + dColumn);
        }
    }
}

void CLensTables::ApplyWarp(uint8_t* frame, int width, int height) {
    const int n = warpSize_;
    if (n == 0 || n > std::min(width, height)) return;
    std::memcpy(scratch_.data(), frame, static_cast<size_t>(width) * height * 3);
    const int firstRow = (height - n) / 2;
    const int firstColumn = (width - n) / 2;
    ForEachStripe(n, kStripePixels / n + 1, [&](int beginRow, int endRow) {
        for (int j = beginRow; j < endRow; ++j) {
            const int32_t* offsets = &warpTable_[static_cast<size_t>(j) * n];
            size_t rowStart = (static_cast<size_t>(firstRow + j) * width + firstColumn) * 3;
            uint8_t* target = frame + rowStart;
            const uint8_t* source = scratch_.data() + rowStart;
            for (int i = 0; i < n; ++i, target += 3, source += 3) {
                if (offsets[i] == 0) continue;
                const uint8_t* from = source + offsets[i];
                target[0] = from[0];
                target[1] = from[1];
                target[2] = from[2];
            }
        }
    });
}

void CLensTables::BuildLensMap(int width, int height, int kind) {
    Release();
    lensMap_.assign(static_cast<size_t>(width) * height, -1);
    scratch_.resize(static_cast<size_t>(width) * height * 3);
    const double halfWidth = width / 2, halfHeight = height / 2;
    // A frame one pixel wide or high has no centre to distort around.
    if (halfWidth == 0 || halfHeight == 0) return;
    for (int j = 0; j < height; ++j) {
        for (int k = 0; k < width; ++k) {
            LensPoint source = LensSourcePoint(k / halfWidth - 1, j / halfHeight - 1, kind);
            double sx = std::trunc((source.x + 1) * halfWidth);
            double sy = std::trunc((source.y + 1) * halfHeight);
            if (sx >= 0 && sx < width && sy >= 0 && sy < height) {
                lensMap_[static_cast<size_t>(j) * width + k] = 3 * (static_cast<int>(sy) * width + static_cast<int>(sx));
            }
        }
    }
}

const uint8_t* CLensTables::GatherLensMap(const uint8_t* frame, int pixelCount) {
    if (lensMap_.size() != static_cast<size_t>(pixelCount)) return nullptr;
    ForEachStripe(pixelCount, kStripePixels, [&](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            const int32_t offset = lensMap_[i];
            const uint8_t* from = frame + (offset < 0 ? static_cast<size_t>(i) * 3 : static_cast<size_t>(offset));
            uint8_t* target = scratch_.data() + static_cast<size_t>(i) * 3;
            target[0] = from[0];
            target[1] = from[1];
            target[2] = from[2];
        }
    });
    return scratch_.data();
}

}  // namespace glimmet
