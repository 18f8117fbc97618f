// The YUV routines against the worked examples, the recursive blur against a plain one-line
// reading of the published recursion, and the cartoon filter against a plain reference of
// every step on small asymmetric frames.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FilterTestSupport.h"
#include "effects/CartoonizerEffect.h"
#include "effects/RecursiveGaussian.h"
#include "effects/Yuv420.h"

using namespace filtertest;

namespace {

struct Block {
    uint8_t y[4], u, v;
};

Block Convert(const Frame& frame) {
    std::vector<uint8_t> yuv(Yuv420BufferSize(frame.width(), frame.height()), 0xEE);
    ConvertBGRToYUV420(frame.data(), yuv.data(), frame.width(), frame.height(), frame.stride(), frame.width(),
                       frame.width() / 2);
    const size_t w = size_t(frame.width()), h = size_t(frame.height());
    return {{yuv[0], yuv[1], yuv[w], yuv[w + 1]}, yuv[w * h], yuv[w * h + h * (w / 2) / 2]};
}

TEST(Yuv420, WorkedExamplesAndTheWayBack) {
    struct Case {
        uint8_t b, g, r;
        int y, u, v;          // of a uniform 2 x 2 block
        uint8_t back[3];      // B, G, R after converting back
    } cases[] = {
        {255, 255, 255, 231, 132, 132, {255, 243, 254}},  // blue 256 clamps to 255
        {0, 0, 0, 16, 128, 128, {0, 0, 0}},
        // Negative terms shift down to the floor: u of pure red is (−2295 + 32) >> 6 = −36.
        {0, 0, 255, 80, 92, 240, {1, 0, 252}},
        {255, 0, 0, 40, 240, 112, {253, 0, 2}},
    };
    for (const Case& c : cases) {
        Frame frame = Uniform(2, 2, c.b, c.g, c.r);
        const Block block = Convert(frame);
        for (uint8_t y : block.y) EXPECT_EQ(y, c.y) << int(c.b) << " " << int(c.g) << " " << int(c.r);
        EXPECT_EQ(block.u, c.u);
        EXPECT_EQ(block.v, c.v);
        std::vector<uint8_t> yuv(Yuv420BufferSize(2, 2));
        ConvertBGRToYUV420(frame.data(), yuv.data(), 2, 2, frame.stride(), 2, 1);
        Frame back = Uniform(2, 2, 9, 9, 9);
        ConvertYUV420ToBGR(yuv.data(), back.data(), 2, 2, 2, 1, back.stride());
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 3; ++k) EXPECT_EQ(back.view().pixel(i % 2, i / 2)[k], c.back[k]) << i;
    }
}

TEST(Yuv420, OddEdgesAreLeftToTheEdgeRoutines) {
    Frame frame = Picture(5, 3);
    std::vector<uint8_t> yuv(Yuv420BufferSize(5, 3), 0xEE);
    ConvertBGRToYUV420(frame.data(), yuv.data(), 5, 3, frame.stride(), 5, 2);
    for (int x = 0; x < 5; ++x) EXPECT_EQ(yuv[2 * 5 + x], 0xEE) << x;  // the last row
    for (int row = 0; row < 3; ++row) EXPECT_EQ(yuv[row * 5 + 4], 0xEE) << row;  // the last column
    ConvertOddEdgeToY(frame.data(), yuv.data(), 5, 3, frame.stride(), 5);
    for (int row = 0; row < 3; ++row) {
        for (int x = 0; x < 5; ++x) {
            const uint8_t* p = frame.view().pixel(x, row);
            EXPECT_EQ(yuv[row * 5 + x], LumaOf(p[0], p[1], p[2])) << x << "," << row;
        }
    }
    // Back: the edge pixels take the chroma of the nearest block, never unwritten bytes.
    Frame back = Uniform(5, 3, 1, 2, 3);
    ConvertYUV420ToBGR(yuv.data(), back.data(), 5, 3, 5, 2, back.stride());
    ConvertOddEdgeToBGR(yuv.data(), back.data(), 5, 3, 5, 2, back.stride());
    EXPECT_TRUE(PaddingIntact(back));
    Frame oneColumn = Uniform(1, 3, 200, 100, 50);
    std::vector<uint8_t> single(Yuv420BufferSize(1, 3));
    ConvertOddEdgeToY(oneColumn.data(), single.data(), 1, 3, oneColumn.stride(), 1);
    ConvertOddEdgeToBGR(single.data(), oneColumn.data(), 1, 3, 1, 0, oneColumn.stride());
    const int grey = std::clamp((74 * (LumaOf(200, 100, 50) - 16)) >> 6, 0, 255);  // neutral chroma
    EXPECT_EQ(oneColumn.data()[0], grey);
}

TEST(Cartoon, Curves) {
    const std::pair<int, int> luma[] = {{0, 0}, {16, 0}, {25, 0}, {26, 24}, {27, 33}, {100, 165}, {224, 254}, {225, 255}, {255, 255}};
    for (auto [x, y] : luma) EXPECT_EQ(CCartoonizerEffect::LumaCurve(x), y) << x;
    const std::pair<int, int> outline[] = {{0, 0}, {215, 0}, {216, 13}, {221, 77}, {225, 128}, {234, 242}, {235, 255}};
    for (auto [x, y] : outline) EXPECT_EQ(CCartoonizerEffect::OutlineCurve(x), y) << x;
}

// ---- A plain reading of the outline step ----------------------------------------------------

// One line, accumulators cleared, taps before the start taken from the first value.
std::vector<uint8_t> ReferenceBlur(const std::vector<uint8_t>& line, const CRecursiveGaussian::Coefficients& c) {
    const int n = int(line.size());
    std::vector<double> vp(size_t(n), 0.0), vm(size_t(n), 0.0);
    const double initialP = line[0], initialM = line[size_t(n - 1)];
    for (int row = 0; row < n; ++row) {
        const int terms = row < 4 ? row : 4;
        const int p = row, m = n - 1 - row;
        int i;
        for (i = 0; i <= terms; ++i) {
            vp[size_t(p)] += c.n[i] * line[size_t(p - i)] - c.d[i] * vp[size_t(p - i)];
            vm[size_t(m)] += c.m[i] * line[size_t(m + i)] - c.d[i] * vm[size_t(m + i)];
        }
        for (int j = i; j <= 4; ++j) {
            vp[size_t(p)] += c.nEdge[j] * initialP;
            vm[size_t(m)] += c.mEdge[j] * initialM;
        }
    }
    std::vector<uint8_t> out(static_cast<size_t>(n), 0);
    for (int k = 0; k < n; ++k) out[size_t(k)] = uint8_t(std::clamp(vp[size_t(k)] + vm[size_t(k)], 0.0, 255.0));
    return out;
}

TEST(RecursiveGaussian, CoefficientsAndLanesMatchOneLineAtATime) {
    EXPECT_NEAR(CRecursiveGaussian::SigmaForRadius(2.0), 0.6008, 1e-4);
    EXPECT_NEAR(CRecursiveGaussian::SigmaForRadius(9.0), 2.7035, 1e-4);
    for (double sigma : {CRecursiveGaussian::SigmaForRadius(2.0), CRecursiveGaussian::SigmaForRadius(9.0)}) {
        const CRecursiveGaussian blur(sigma);
        const auto& c = blur.GetCoefficients();
        double sumN = 0, sumM = 0, sumD = 0;
        for (int i = 0; i <= 4; ++i) sumN += c.n[i], sumM += c.m[i], sumD += c.d[i];
        EXPECT_NEAR((sumN + sumM) / (1 + sumD), 1.0, 0.02);  // a Gaussian keeps a flat line flat
        EXPECT_EQ(c.n[4], 0.0);
        EXPECT_EQ(c.m[0], 0.0);
        for (int k = 1; k <= 4; ++k) EXPECT_EQ(c.m[k], c.n[k] - c.d[k] * c.n[0]);
        std::mt19937 random(11);
        for (int length : {1, 2, 3, 4, 5, 6, 9, 33}) {
            std::vector<std::vector<uint8_t>> lines(CRecursiveGaussian::kLanes);
            std::vector<double> input(size_t(length) * CRecursiveGaussian::kLanes);
            for (int lane = 0; lane < CRecursiveGaussian::kLanes; ++lane) {
                for (int k = 0; k < length; ++k) {
                    const uint8_t v = uint8_t(random() % 256);
                    lines[size_t(lane)].push_back(v);
                    input[size_t(k * CRecursiveGaussian::kLanes + lane)] = v;
                }
            }
            std::vector<uint8_t> output(input.size());
            std::vector<double> scratch(input.size() * 2);
            blur.FilterLanes(input.data(), output.data(), length, scratch.data());
            for (int lane = 0; lane < CRecursiveGaussian::kLanes; ++lane) {
                const std::vector<uint8_t> expected = ReferenceBlur(lines[size_t(lane)], c);
                for (int k = 0; k < length; ++k)
                    ASSERT_EQ(output[size_t(k * CRecursiveGaussian::kLanes + lane)], expected[size_t(k)])
                        << "sigma " << sigma << " length " << length << " lane " << lane << " at " << k;
            }
        }
    }
}

// Every step of the filter written out plainly, for even sizes.
Frame ReferenceCartoon(const Frame& input) {
    const int w = input.width(), h = input.height();
    std::vector<uint8_t> yuv(Yuv420BufferSize(w, h));
    ConvertBGRToYUV420(input.data(), yuv.data(), w, h, input.stride(), w, w / 2);
    std::vector<uint8_t> detail(size_t(w * h)), surround;
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = input.view().pixel(x, row);
            const int high = std::max({p[0], p[1], p[2]}), low = std::min({p[0], p[1], p[2]});
            detail[size_t(row * w + x)] = uint8_t(int((high + low) / 2.0 + 0.5));
        }
    surround = detail;
    const CRecursiveGaussian small(CRecursiveGaussian::SigmaForRadius(2.0)), wide(CRecursiveGaussian::SigmaForRadius(9.0));
    for (int x = 0; x < w; ++x) {
        std::vector<uint8_t> column;
        for (int row = 0; row < h; ++row) column.push_back(detail[size_t(row * w + x)]);
        const auto a = ReferenceBlur(column, small.GetCoefficients()), b = ReferenceBlur(column, wide.GetCoefficients());
        for (int row = 0; row < h; ++row) detail[size_t(row * w + x)] = a[size_t(row)], surround[size_t(row * w + x)] = b[size_t(row)];
    }
    for (int row = 0; row < h; ++row) {
        std::vector<uint8_t> d(detail.begin() + row * w, detail.begin() + (row + 1) * w);
        std::vector<uint8_t> s(surround.begin() + row * w, surround.begin() + (row + 1) * w);
        d = ReferenceBlur(d, small.GetCoefficients());
        s = ReferenceBlur(s, wide.GetCoefficients());
        std::copy(d.begin(), d.end(), detail.begin() + row * w);
        std::copy(s.begin(), s.end(), surround.begin() + row * w);
    }
    std::vector<int> histogram(2000, 0);
    int count = 0;
    for (size_t i = 0; i < detail.size(); ++i) {
        if (surround[i] == 0) continue;
        const double ratio = double(detail[i]) / double(surround[i]);
        if (ratio >= 0.75 && ratio < 2.0) ++histogram[size_t(int(ratio * 1000))], ++count;
    }
    double rampUp = 1.0;
    const double share = 1.0 - 0.8;
    if (count == 0) rampUp = 0.0;
    else
        for (int i = 0, sum = 0; i < 2000; ++i) {
            sum += histogram[size_t(i)];
            if (double(sum) / count > share) { rampUp = i / 1000.0 - 0.75; break; }
        }
    const double rampDown = 1.0;
    for (int i = 0; i < w * h; ++i) yuv[size_t(i)] = CCartoonizerEffect::LumaCurve(yuv[size_t(i)]);
    Frame output = input.clone();
    ConvertYUV420ToBGR(yuv.data(), output.data(), w, h, w, w / 2, output.stride());
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) {
            const double d = detail[size_t(row * w + x)], s = surround[size_t(row * w + x)];
            double value = 0;
            if (s > 2) {
                const double ratio = d / s;
                if (ratio < 0.75) value = d * ((rampDown - std::min(rampDown, 0.75 - ratio)) / rampDown);
                else value = 255 - (1.0 - (rampUp == 0.0 ? 1.0 : std::min(rampUp, ratio - 0.75) / rampUp)) * (255 - d);
            }
            const int outline = CCartoonizerEffect::OutlineCurve(uint8_t(std::clamp(value, 0.0, 255.0)));
            uint8_t* p = output.view().pixel(x, row);
            for (int c = 0; c < 3; ++c) p[c] = uint8_t(p[c] * outline / 255);
        }
    return output;
}

TEST(Cartoon, MatchesThePlainReference) {
    const Frame frames[] = {
        Picture(14, 10, 5),
        MakeFrame(16, 12, [](int x, int row, uint8_t* p) {  // a bright square on a dark ground
            const bool inside = x >= 4 && x < 11 && row >= 3 && row < 9;
            p[0] = inside ? 220 : 40, p[1] = inside ? 200 : 60, p[2] = inside ? 90 : 30;
        }),
        Uniform(12, 8, 128, 128, 128),
        Uniform(10, 6, 1, 1, 1),
        Picture(322, 20, 9),
    };
    for (const Frame& source : frames) {
        CCartoonizerEffect effect(nullptr, "Color", "Cartoonizer", "", 0);
        ASSERT_EQ(Insert(effect, source.width(), source.height()), 1);
        Frame frame = source.clone();
        EXPECT_EQ(effect.ProcessFrame(frame.view()), 1);
        const Frame expected = ReferenceCartoon(source);
        ASSERT_TRUE(SamePixels(frame, expected)) << source.width() << " x " << source.height();
        EXPECT_TRUE(PaddingIntact(frame));
    }
}

TEST(Cartoon, GreyIsOneFlatColourAndDarkIsBlack) {
    CCartoonizerEffect effect(nullptr, "Color", "Cartoonizer", "", 0);
    ASSERT_EQ(Insert(effect, 12, 8), 1);
    Frame grey = Uniform(12, 8, 128, 128, 128);
    effect.ProcessFrame(grey.view());
    for (int i = 0; i < 12 * 8; ++i)
        EXPECT_TRUE(std::equal(grey.data(), grey.data() + 3, grey.view().pixel(i % 12, i / 12))) << i;
    EXPECT_GT(grey.data()[1], 0);
    Frame dark = Uniform(12, 8, 2, 2, 2);  // surround 2 or less: outline black
    effect.ProcessFrame(dark.view());
    EXPECT_TRUE(SamePixels(dark, Uniform(12, 8, 0, 0, 0)));
}

TEST(Cartoon, SizesBuffersAndForeignFrames) {
    CCartoonizerEffect effect(nullptr, "Color", "Cartoonizer", "", 0);
    Frame before = Picture(8, 6);
    Frame frame = before.clone();
    EXPECT_EQ(effect.ProcessFrame(frame.view()), 1);  // never started: unchanged
    EXPECT_TRUE(SamePixels(frame, before));
    ASSERT_EQ(Insert(effect, 8, 6), 1);
    EXPECT_EQ(effect.SetFrameSize(8, 6, 0, 0), 1);  // keeps the buffers of 8 x 6
    Frame other = Picture(10, 6);
    const Frame otherBefore = other.clone();
    effect.ProcessFrame(other.view());
    EXPECT_TRUE(SamePixels(other, otherBefore));
    effect.ProcessFrame(frame.view());
    EXPECT_FALSE(SamePixels(frame, before));
    effect.Stop();
    frame = before.clone();
    effect.ProcessFrame(frame.view());
    EXPECT_TRUE(SamePixels(frame, before));
}

}  // namespace
