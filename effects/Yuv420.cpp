#include "effects/Yuv420.h"

#include <algorithm>

namespace {

struct Planes {
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
};

Planes PlanesOf(uint8_t* yuv, int height, int yStride, int uvStride) {
    uint8_t* u = yuv + ptrdiff_t(height) * yStride;
    return {yuv, u, u + ptrdiff_t(height) * uvStride / 2};
}

// Calls `visit(row, column)` for every pixel of the odd last column and row.
template <typename Visit>
void ForOddEdge(int width, int height, Visit visit) {
    if (width % 2 == 1)
        for (int row = 0; row < height; ++row) visit(row, width - 1);
    if (height % 2 == 1)
        for (int column = 0; column < width - width % 2; ++column) visit(height - 1, column);
}

}  // namespace

size_t Yuv420BufferSize(int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    const size_t uvStride = size_t(width / 2);
    return size_t(width) * size_t(height) + size_t(height) * uvStride / 2 + size_t(height / 2) * uvStride;
}

void ConvertBGRToYUV420(const uint8_t* source, uint8_t* yuv, int width, int height, int sourceStride, int yStride,
                        int uvStride) {
    const Planes planes = PlanesOf(yuv, height, yStride, uvStride);
    for (int i = 0; i < height - 1; i += 2) {
        const uint8_t* top = source + ptrdiff_t(i) * sourceStride;
        const uint8_t* bottom = top + sourceStride;
        uint8_t* yTop = planes.y + ptrdiff_t(i) * yStride;
        uint8_t* yBottom = yTop + yStride;
        uint8_t* u = planes.u + ptrdiff_t(i / 2) * uvStride;
        uint8_t* v = planes.v + ptrdiff_t(i / 2) * uvStride;
        for (int j = 0; j < width - 1; j += 2) {
            const uint8_t* a = top + j * 3;
            const uint8_t* b = bottom + j * 3;
            yTop[j] = uint8_t(LumaOf(a[0], a[1], a[2]));
            yTop[j + 1] = uint8_t(LumaOf(a[3], a[4], a[5]));
            yBottom[j] = uint8_t(LumaOf(b[0], b[1], b[2]));
            yBottom[j + 1] = uint8_t(LumaOf(b[3], b[4], b[5]));
            u[j / 2] = uint8_t((BlueDifferenceOf(a[0], a[1], a[2]) + BlueDifferenceOf(a[3], a[4], a[5]) +
                                BlueDifferenceOf(b[0], b[1], b[2]) + BlueDifferenceOf(b[3], b[4], b[5])) / 4);
            v[j / 2] = uint8_t((RedDifferenceOf(a[0], a[1], a[2]) + RedDifferenceOf(a[3], a[4], a[5]) +
                                RedDifferenceOf(b[0], b[1], b[2]) + RedDifferenceOf(b[3], b[4], b[5])) / 4);
        }
    }
}

void ConvertYUV420ToBGR(const uint8_t* yuv, uint8_t* destination, int width, int height, int yStride, int uvStride,
                        int destinationStride) {
    const Planes planes = PlanesOf(const_cast<uint8_t*>(yuv), height, yStride, uvStride);
    for (int i = 0; i < height - 1; i += 2) {
        const uint8_t* u = planes.u + ptrdiff_t(i / 2) * uvStride;
        const uint8_t* v = planes.v + ptrdiff_t(i / 2) * uvStride;
        for (int row = i; row < i + 2; ++row) {
            const uint8_t* y = planes.y + ptrdiff_t(row) * yStride;
            uint8_t* p = destination + ptrdiff_t(row) * destinationStride;
            for (int j = 0; j < width - 1; j += 2) {
                YuvToBgr(y[j], u[j / 2], v[j / 2], p + j * 3);
                YuvToBgr(y[j + 1], u[j / 2], v[j / 2], p + j * 3 + 3);
            }
        }
    }
}

void ConvertOddEdgeToY(const uint8_t* source, uint8_t* yuv, int width, int height, int sourceStride, int yStride) {
    ForOddEdge(width, height, [&](int row, int column) {
        const uint8_t* p = source + ptrdiff_t(row) * sourceStride + column * 3;
        yuv[ptrdiff_t(row) * yStride + column] = uint8_t(LumaOf(p[0], p[1], p[2]));
    });
}

void ConvertOddEdgeToBGR(const uint8_t* yuv, uint8_t* destination, int width, int height, int yStride, int uvStride,
                         int destinationStride) {
    const Planes planes = PlanesOf(const_cast<uint8_t*>(yuv), height, yStride, uvStride);
    const int blockRows = height / 2, blockColumns = width / 2;
    ForOddEdge(width, height, [&](int row, int column) {
        int u = 128, v = 128;
        if (blockRows > 0 && blockColumns > 0) {
            const ptrdiff_t chroma =
                ptrdiff_t(std::min(row / 2, blockRows - 1)) * uvStride + std::min(column / 2, blockColumns - 1);
            u = planes.u[chroma];
            v = planes.v[chroma];
        }
        YuvToBgr(planes.y[ptrdiff_t(row) * yStride + column], u, v,
                 destination + ptrdiff_t(row) * destinationStride + column * 3);
    });
}
