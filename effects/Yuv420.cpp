#include "effects/Yuv420.h"

#include <algorithm>

namespace {

int BlueDifference(int b, int g, int r) { return ((28 * b - 18 * g - 9 * r + 32) >> 6) + 128; }
int RedDifference(int b, int g, int r) { return ((28 * r - 23 * g - 4 * b + 32) >> 6) + 128; }

uint8_t Clamp(int value) { return uint8_t(std::clamp(value, 0, 255)); }

void StorePixel(uint8_t* p, int y, int u, int v) {
    const int luma = 74 * (y - 16);
    p[0] = Clamp((luma + 129 * (u - 128)) >> 6);
    p[1] = Clamp((luma - (25 * (u - 128) + 52 * (v - 128))) >> 6);
    p[2] = Clamp((luma + 102 * (v - 128)) >> 6);
}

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
        for (int j = 0; j < width - 1; j += 2) {
            int uSum = 0, vSum = 0;
            for (int row = i; row < i + 2; ++row) {
                const uint8_t* p = source + ptrdiff_t(row) * sourceStride + j * 3;
                for (int column = j; column < j + 2; ++column, p += 3) {
                    planes.y[ptrdiff_t(row) * yStride + column] = uint8_t(LumaOf(p[0], p[1], p[2]));
                    uSum += BlueDifference(p[0], p[1], p[2]);
                    vSum += RedDifference(p[0], p[1], p[2]);
                }
            }
            const ptrdiff_t chroma = ptrdiff_t(i / 2) * uvStride + j / 2;
            planes.u[chroma] = uint8_t(uSum / 4);
            planes.v[chroma] = uint8_t(vSum / 4);
        }
    }
}

void ConvertYUV420ToBGR(const uint8_t* yuv, uint8_t* destination, int width, int height, int yStride, int uvStride,
                        int destinationStride) {
    const Planes planes = PlanesOf(const_cast<uint8_t*>(yuv), height, yStride, uvStride);
    for (int i = 0; i < height - 1; i += 2) {
        for (int j = 0; j < width - 1; j += 2) {
            const ptrdiff_t chroma = ptrdiff_t(i / 2) * uvStride + j / 2;
            const int u = planes.u[chroma], v = planes.v[chroma];
            for (int row = i; row < i + 2; ++row) {
                uint8_t* p = destination + ptrdiff_t(row) * destinationStride + j * 3;
                StorePixel(p, planes.y[ptrdiff_t(row) * yStride + j], u, v);
                StorePixel(p + 3, planes.y[ptrdiff_t(row) * yStride + j + 1], u, v);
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
        StorePixel(destination + ptrdiff_t(row) * destinationStride + column * 3,
                   planes.y[ptrdiff_t(row) * yStride + column], u, v);
    });
}
