#include "pipeline/YuvPlanes.h"

#include <gtest/gtest.h>
#include <libyuv/convert_argb.h>

#include <random>
#include <vector>

namespace {

constexpr uint8_t kUntouched = 0xEE;

struct Placement {
    int width, height;  // the picture
    int left, bottom;   // where it goes in a target two pixels wider and three rows taller
};

struct Colours {
    YuvPlanes::Matrix matrix;
    bool fullRange;
    const libyuv::YuvConstants* constants;  // libyuv's for them
};

// The picture converted by libyuv in one call, top row last in memory: what the target must hold.
std::vector<uint8_t> Reference(const YuvPlanes& planes, const libyuv::YuvConstants* constants) {
    std::vector<uint8_t> bgr(static_cast<size_t>(planes.width) * 3 * planes.height);
    libyuv::I420ToRGB24Matrix(planes.y, planes.strideY, planes.u, planes.strideU, planes.v, planes.strideV, bgr.data(),
                              planes.width * 3, constants, planes.width, -planes.height);
    return bgr;
}

}  // namespace

// Odd sizes and places, every matrix: every row lands upright in its place with its own
// chroma row and libyuv's samples to the last bit, and nothing around the picture is written
// (widths of whole blocks of 16, with a last single pixel, with longer remainders).
TEST(YuvPlanes, ConvertsUprightIntoItsPlaceAndNowhereElse) {
    std::mt19937 random(5);
    const Colours colours[] = {{YuvPlanes::Matrix::kBt601, false, &libyuv::kYuvI601Constants},
                               {YuvPlanes::Matrix::kBt709, true, &libyuv::kYuvF709Constants},
                               {YuvPlanes::Matrix::kBt2020, false, &libyuv::kYuv2020Constants}};
    for (const Colours& colour : colours) {
        for (const Placement& place : {Placement{7, 5, 1, 2}, Placement{2, 1, 0, 0}, Placement{64, 3, 2, 3},
                                       Placement{33, 8, 1, 1}, Placement{17, 4, 2, 0}, Placement{1280, 9, 0, 1},
                                       Placement{1283, 2, 2, 1}}) {
            SCOPED_TRACE(testing::Message() << place.width << "x" << place.height << ", matrix " << int(colour.matrix));
            const int chromaWidth = (place.width + 1) / 2, chromaHeight = (place.height + 1) / 2;
            // Rows padded as a decoder's buffers are.
            YuvPlanes planes;
            planes.width = place.width;
            planes.height = place.height;
            planes.strideY = place.width + 16;
            planes.strideU = planes.strideV = chromaWidth + 8;
            std::vector<uint8_t> y(static_cast<size_t>(planes.strideY) * place.height),
                u(static_cast<size_t>(planes.strideU) * chromaHeight), v(u.size());
            for (auto* plane : {&y, &u, &v})
                for (uint8_t& sample : *plane) sample = static_cast<uint8_t>(random());
            planes.y = y.data();
            planes.u = u.data();
            planes.v = v.data();
            planes.matrix = colour.matrix;
            planes.fullRange = colour.fullRange;

            Frame target(place.width + 2, place.height + 3);
            std::memset(target.data(), kUntouched, target.byteSize());
            planes.ConvertInto(target.view(), place.left, place.bottom);

            const std::vector<uint8_t> expected = Reference(planes, colour.constants);
            const size_t rowBytes = static_cast<size_t>(place.width) * 3;
            for (int row = 0; row < target.height(); ++row) {
                const uint8_t* line = target.view().row(row);
                for (int x = 0; x < target.width() * 3; ++x) {
                    const int column = x / 3 - place.left;
                    const int pictureRow = row - place.bottom;
                    const bool inside = column >= 0 && column < place.width && pictureRow >= 0 && pictureRow < place.height;
                    const uint8_t want = inside ? expected[pictureRow * rowBytes + column * 3 + x % 3] : kUntouched;
                    ASSERT_EQ(line[x], want) << "memory row " << row << ", byte " << x;
                }
            }
        }
    }
}
