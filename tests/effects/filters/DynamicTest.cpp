// The animated effects: the matrix grid and glyphs, the motion mask on a late clock and at a
// new output size, fire and water decaying on a still picture and calm through new sizes, the
// snow's re-entry limit, rest on bright edges and look through new sizes, and the flame's palette,
// in-place sweep and composition.
#include <gtest/gtest.h>

#include <fstream>

#include <opencv2/imgproc.hpp>

#include "FilterTestSupport.h"
#include "platform/Rand.h"
#include "app/CoverScale.h"
#include "effects/FireEffect.h"
#include "effects/FlameEffect.h"
#include "effects/MatrixEffect.h"
#include "effects/MotionHistory.h"
#include "effects/SnowEffect.h"
#include "effects/WaterEffect.h"
#include "pipeline/VideoProcessor.h"

using namespace filtertest;

namespace {

using Bgr = std::array<uint8_t, 3>;

Bgr At(const Frame& frame, int x, int row) {
    const uint8_t* p = frame.view().pixel(x, row);
    return {p[0], p[1], p[2]};
}

// A clock a test moves by hand.
struct ManualClock {
    std::shared_ptr<double> seconds = std::make_shared<double>(100000.0);
    std::shared_ptr<int64_t> wall = std::make_shared<int64_t>(1700000000);
    EffectClock Clock() const {
        auto s = seconds;
        auto w = wall;
        return {[s] { return *s; }, [w] { return *w; }};
    }
};

// A dark still picture with sharp stripes (grey 20 to 119): any misplaced copy of it differs
// from it by far more than the motion thresholds.
Frame Stripes(int width, int height) {
    return MakeFrame(width, height,
                     [](int x, int row, uint8_t* p) { p[0] = p[1] = p[2] = uint8_t(20 + (x * 7 + row * 13) % 100); });
}

// The picture as a layer shows it in an output of another size: fitted, centred, on black.
Frame Letterboxed(const Frame& picture, int width, int height) {
    Frame frame(width, height);
    CVideoProcessor::LetterboxInto(picture.view(), frame.view());
    return frame;
}

// The output sizes a 16:9 picture is shown at as clients come and go: filling, then
// letterboxed in 4:3, then filling again.
constexpr std::pair<int, int> kOutputSizes[] = {{128, 72}, {64, 48}, {128, 72}};

std::vector<uint8_t> Glyphs() {
    std::ifstream file(DataFolder() + CMatrixEffect::kGlyphFile, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

TEST(Matrix, GridGlyphsAndMotion) {
    EXPECT_EQ(CMatrixEffect::Columns(320), 30);
    EXPECT_EQ(CMatrixEffect::Rows(240), 18);
    ManualClock clock;
    CMatrixEffect effect(nullptr, "Dynamic", "Matrix", "", 0, DataFolder(), clock.Clock());
    const int w = 320, h = 30, columns = 30, rows = 3;
    ASSERT_EQ(Insert(effect, w, h), 1);
    // Seeded with the wall clock's seconds at Start, then filled row after row.
    Rand expected(uint32_t(*clock.wall));
    std::vector<uint8_t> grid(columns * rows);
    for (uint8_t& c : grid) c = CMatrixEffect::CharacterOf(expected());
    ASSERT_EQ(effect.GetGrid(), grid);
    for (uint8_t c : grid) EXPECT_TRUE((c >= '0' && c <= 'S') || (c >= 'a' && c <= 'y')) << int(c);

    const std::vector<uint8_t> glyphs = Glyphs();
    ASSERT_EQ(glyphs.size(), 94u * 154u);
    Frame white = Uniform(w, h, 255, 255, 255);
    effect.ProcessFrame(white.view());
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) {
            const int c = grid[size_t(row / 14 * columns + x / 11)];
            const uint8_t ink = glyphs[size_t((c - 33) * 154 + (row % 14) * 11 + x % 11)];
            ASSERT_EQ(At(white, x, row), (Bgr{0, ink, 0})) << x << "," << row;
        }
    EXPECT_TRUE(PaddingIntact(white));
    // The grid moved one row toward the start; a fresh row entered at the end.
    std::vector<uint8_t> moved(grid.begin() + columns, grid.end());
    for (int i = 0; i < columns; ++i) moved.push_back(CMatrixEffect::CharacterOf(expected()));
    EXPECT_EQ(effect.GetGrid(), moved);

    Frame black = Uniform(w, h, 0, 0, 0);
    effect.ProcessFrame(black.view());
    EXPECT_TRUE(SamePixels(black, Uniform(w, h, 0, 0, 0)));

    // Two starts in the same second fill the grid alike.
    effect.Start();
    const std::vector<uint8_t> first = effect.GetGrid();
    effect.Start();
    EXPECT_EQ(effect.GetGrid(), first);
    EXPECT_EQ(first, grid);
}

TEST(MotionHistory, MaskOnALateClock) {
    double now = 100000.0;
    CMotionHistory history([&] { return now; });
    const Frame still = Uniform(16, 12, 20, 20, 20);
    const Frame moved = MakeFrame(16, 12, [](int x, int row, uint8_t* p) {
        p[0] = p[1] = p[2] = x >= 4 && x < 8 && row >= 3 && row < 6 ? 220 : 20;
    });
    auto expectMask = [&](const cv::Mat& mask, uint8_t inside, uint8_t outside, const char* when) {
        for (int row = 0; row < 12; ++row)
            for (int x = 0; x < 16; ++x) {
                const bool in = x >= 4 && x < 8 && row >= 3 && row < 6;
                ASSERT_EQ(mask.at<uint8_t>(row, x), in ? inside : outside) << when << " " << x << "," << row;
            }
    };
    // The history starts from the first frame: nothing has moved yet.
    for (int i = 0; i < 3; ++i, now += 0.04) expectMask(history.Update(still.view(), 30), 0, 0, "still");
    for (int i = 0; i < 3; ++i, now += 0.04) expectMask(history.Update(moved.view(), 30), 255, 0, "moving");
    now += 0.25 - 0.04;  // a quarter second after the last motion
    expectMask(history.Update(moved.view(), 30), 191, 0, "a quarter second later");
    now += 1.0;
    expectMask(history.Update(moved.view(), 30), 0, 0, "over a second later");
    // Again across the time the history's stored times are moved on (every 1024 s).
    now = 101022.9;
    for (int i = 0; i < 3; ++i, now += 0.04) history.Update(still.view(), 30);
    for (int i = 0; i < 3; ++i, now += 0.04) expectMask(history.Update(moved.view(), 30), 255, 0, "moving later");
    now += 0.25 - 0.04;
    expectMask(history.Update(moved.view(), 30), 191, 0, "a quarter second later, later");
    now += 1.0e6;
    for (int i = 0; i < 3; ++i, now += 0.04) history.Update(still.view(), 30);
    for (int i = 0; i < 3; ++i, now += 0.04) expectMask(history.Update(moved.view(), 30), 255, 0, "days later");
}

// The history starts from the frame itself at the first frame and at every new size: the
// still picture, letterboxed elsewhere at another shape, is no motion; a block that appears
// then is, exactly where it is.
TEST(MotionHistory, StartsFromTheFrameAtEveryNewSize) {
    double now = 100.0;
    CMotionHistory history([&] { return now; });
    const Frame picture = Stripes(160, 90);
    for (const auto& [w, h] : kOutputSizes) {
        const Frame still = Letterboxed(picture, w, h);
        int moving = 0;
        for (int i = 0; i < 30; ++i, now += 0.04) moving += cv::countNonZero(history.Update(still.view(), 30)) > 0;
        EXPECT_EQ(moving, 0) << "frames with motion of 30 still ones at " << w << "x" << h;
        const cv::Rect block(w / 2, h / 2, 8, 6);
        Frame moved = still.clone();
        moved.view().mat()(block).setTo(cv::Scalar::all(255));
        cv::Mat expected = cv::Mat::zeros(h, w, CV_8U);
        expected(block).setTo(255);
        EXPECT_EQ(cv::countNonZero(history.Update(moved.view(), 30) != expected), 0)
            << "the block at " << w << "x" << h;
        now += 1.1;  // its motion is forgotten before the next size
    }
}

// Fire and water on a still picture: whatever a passing motion lit cools to nothing.
template <typename Effect>
void DecaysOnAStillPicture() {
    ManualClock clock;
    Effect effect(nullptr, "Dynamic", "Motion", "", 0, DataFolder(), clock.Clock());
    ASSERT_EQ(Insert(effect, 48, 36), 1);
    const Frame picture = Picture(48, 36, 8);
    bool changed = false;
    for (int i = 0; i < 4; ++i, *clock.seconds += 0.04) {  // a white block crosses
        const Frame moved = picture.clone();
        moved.view().mat()(cv::Rect(8 + 4 * i, 12, 8, 12)).setTo(cv::Scalar::all(255));
        Frame frame = moved.clone();
        effect.ProcessFrame(frame.view());
        changed = changed || !SamePixels(frame, moved);
    }
    EXPECT_TRUE(changed);
    for (int i = 0; i < 60; ++i, *clock.seconds += 0.04) {
        Frame frame = picture.clone();
        effect.ProcessFrame(frame.view());
    }
    Frame frame = picture.clone();
    effect.ProcessFrame(frame.view());
    EXPECT_TRUE(SamePixels(frame, picture));
}

TEST(Fire, DecayTablesAndPalette) {
    DecaysOnAStillPicture<CFireEffect>();
    const auto& alpha = CFireEffect::AlphaTable();
    EXPECT_EQ(alpha[0], 255);
    EXPECT_EQ(alpha[1], 253);
    EXPECT_EQ(alpha[126], 3);
    EXPECT_EQ(alpha[127], 1);
    EXPECT_EQ(alpha[255], 1);
    const auto& palette = CFireEffect::Palette();  // B, G, R
    const std::pair<int, Bgr> rows[] = {{0, {0, 0, 0}},        {1, {0, 0, 255}},     {80, {0, 126, 255}},
                                        {160, {0, 255, 255}},  {250, {255, 255, 255}}, {252, {153, 153, 153}},
                                        {255, {0, 0, 0}}};
    for (const auto& [index, bgr] : rows) EXPECT_EQ(palette[size_t(index)], bgr) << index;
}

TEST(Water, DecaysOnAStillPicture) { DecaysOnAStillPicture<CWaterEffect>(); }

// Fire and water go on through a new output size (a client connecting): the same still scene
// at the new size, cut and scaled as the camera's picture is, starts nothing new, and what
// the motion before lit still shows.
template <typename Effect>
void GoesOnThroughANewSize() {
    ManualClock clock;
    Effect effect(nullptr, "Dynamic", "Motion", "", 0, DataFolder(), clock.Clock());
    ASSERT_EQ(Insert(effect, 64, 48), 1);
    const Frame still = Picture(64, 48, 8);
    for (int i = 0; i < 60; ++i, *clock.seconds += 0.04) {
        Frame frame = still.clone();
        effect.ProcessFrame(frame.view());
    }
    for (int i = 0; i < 4; ++i, *clock.seconds += 0.04) {  // a white block crosses the middle
        Frame frame = still.clone();
        frame.view().mat()(cv::Rect(20 + 4 * i, 18, 8, 12)).setTo(cv::Scalar::all(255));
        effect.ProcessFrame(frame.view());
    }
    ASSERT_EQ(effect.SetFrameSize(64, 48, 128, 72), 1);
    Frame scene(128, 72);
    ScaleToCover(still.view().mat(), cv::Size(128, 72), cv::INTER_LINEAR_EXACT).copyTo(scene.view().mat());
    Frame frame = scene.clone();
    effect.ProcessFrame(frame.view());
    int changed = 0;
    for (int row = 0; row < 72; ++row)
        for (int x = 0; x < 128; ++x) changed += At(frame, x, row) != At(scene, x, row);
    EXPECT_GT(changed, 0) << "what moved before still shows";
    EXPECT_LT(changed, 128 * 72 / 3) << "a new size is no motion";
}

TEST(Fire, GoesOnThroughANewSize) { GoesOnThroughANewSize<CFireEffect>(); }
TEST(Water, GoesOnThroughANewSize) { GoesOnThroughANewSize<CWaterEffect>(); }

// Fire and water leave a still letterboxed picture as it is from the first frame on and when
// a client of another shape connects; a block that moves then still burns or ripples.
template <typename Effect>
void CalmThroughNewShapes() {
    ManualClock clock;
    Effect effect(nullptr, "Dynamic", "Motion", "", 0, DataFolder(), clock.Clock());
    const Frame picture = Stripes(160, 90);
    int width = 0, height = 0;
    for (const auto& [w, h] : kOutputSizes) {
        ASSERT_EQ(width == 0 ? Insert(effect, w, h) : effect.SetFrameSize(width, height, w, h), 1);
        width = w, height = h;
        const Frame still = Letterboxed(picture, w, h);
        int changed = 0;
        for (int i = 0; i < 30; ++i, *clock.seconds += 0.04) {
            Frame frame = still.clone();
            effect.ProcessFrame(frame.view());
            changed += !SamePixels(frame, still);
        }
        EXPECT_EQ(changed, 0) << "frames changed of 30 still ones at " << w << "x" << h;
    }
    bool changed = false;
    for (int i = 0; i < 4; ++i, *clock.seconds += 0.04) {
        Frame moved = Letterboxed(picture, width, height);
        moved.view().mat()(cv::Rect(40 + 8 * i, 30, 16, 12)).setTo(cv::Scalar::all(255));
        Frame frame = moved.clone();
        effect.ProcessFrame(frame.view());
        changed = changed || !SamePixels(frame, moved);
    }
    EXPECT_TRUE(changed) << "a moving block";
}

TEST(Fire, CalmThroughNewShapes) { CalmThroughNewShapes<CFireEffect>(); }
TEST(Water, CalmThroughNewShapes) { CalmThroughNewShapes<CWaterEffect>(); }

TEST(Snow, AtMostThreeReentriesAFrame) {
    for (int counter : {-7, 0}) {
        CSnowEffect::RespawnCounter() = counter;
        CSnowEffect effect(nullptr, "Dynamic", "Snow", "", 0, DataFolder());
        ASSERT_EQ(Insert(effect, 64, 48), 1);
        const auto born = effect.GetFlakes();
        ASSERT_EQ(born.size(), 1024u);
        for (const auto& flake : born) {
            EXPECT_TRUE(flake.radius == 2 || flake.radius == 3);
            EXPECT_EQ(flake.age, 255);
        }
        Frame frame = Uniform(64, 48, 0, 0, 0);
        // Flakes still waiting above the picture enter three a frame at most (flakes that
        // respawned into the top band take their turn among them).
        int waiting = 1024;
        for (int frameIndex = 1; frameIndex <= 6; ++frameIndex) {
            effect.ProcessFrame(frame.view());
            int now = 0;
            for (const auto& flake : effect.GetFlakes()) now += flake.y == 1000;
            if (frameIndex == 1) {
                EXPECT_EQ(now, 1021) << "counter " << counter;
            }
            EXPECT_GE(now, waiting - 3);
            EXPECT_LE(now, waiting);
            waiting = now;
        }
        EXPECT_LT(waiting, 1024 - 3);
    }
}

TEST(Snow, FlakesRestOnBrightEdgesAndFade) {
    // The snow's lengths are pixels of a 320 x 240 frame: four times as long at 1280 x 960.
    const struct {
        int width, height, scale;
    } sizes[] = {{40, 60, 1}, {1280, 960, 4}};
    for (const auto& [w, h, scale] : sizes) {
        CSnowEffect::RespawnCounter() = -1;
        CSnowEffect effect(nullptr, "Dynamic", "Snow", "", 0, DataFolder());
        ASSERT_EQ(Insert(effect, w, h), 1);
        // The lower half (small buffer rows) is bright: flakes stop at its upper edge.
        const int edge = h / 2;
        const Frame picture =
            MakeFrame(w, h, [&](int, int row, uint8_t* p) { p[0] = p[1] = p[2] = row < edge ? 255 : 0; });
        int resting = 0, inPicture = 0;
        for (int i = 0; i < 200; ++i) {
            Frame frame = picture.clone();
            effect.ProcessFrame(frame.view());
            EXPECT_TRUE(PaddingIntact(frame));
            for (const auto& flake : effect.GetFlakes()) {
                EXPECT_LT(flake.age, 500 + 2);
                inPicture += flake.y < h;
                if (flake.age <= 255) continue;
                ++resting;
                EXPECT_TRUE(flake.y >= edge - 4 * scale && flake.y <= edge + 3 * scale)
                    << w << "x" << h << ": " << flake.y;
            }
        }
        // Flakes that reach the edge stay on it rather than fall through.
        EXPECT_GT(resting, inPicture / 3) << w << "x" << h;
    }
}

// What the snow looks like on a black picture: the share of the frame its flakes light, per
// quarter of the frame, and the mean area of a lit blob as a share of the frame.
struct SnowLook {
    std::array<double, 4> cover{};
    double blob = 0;
};

SnowLook LookOf(const Frame& frame) {
    cv::Mat grey, lit;
    cv::cvtColor(frame.view().mat(), grey, cv::COLOR_BGR2GRAY);
    cv::threshold(grey, lit, 150, 255, cv::THRESH_BINARY);
    const int w = frame.width(), h = frame.height();
    SnowLook look;
    for (int q = 0; q < 4; ++q) {
        const cv::Rect quarter(q % 2 * (w / 2), q / 2 * (h / 2), w / 2, h / 2);
        look.cover[size_t(q)] = cv::countNonZero(lit(quarter)) / double(quarter.area());
    }
    cv::Mat labels, stats, centroids;
    const int blobs = cv::connectedComponentsWithStats(lit, labels, stats, centroids) - 1;
    if (blobs > 0) look.blob = cv::countNonZero(lit) / double(blobs) / double(w * h);
    return look;
}

// Snow carries on through a new output size: the flakes that were falling fall on at the same
// places of the new frame, as large and as fast for its size, so the first frame at the new
// size and the frames after it look as the snow did before.
TEST(Snow, SameLookFromTheFirstFrameAtEveryNewSize) {
    CSnowEffect::RespawnCounter() = -1;
    CSnowEffect effect(nullptr, "Dynamic", "Snow", "", 0, DataFolder());
    ASSERT_EQ(Insert(effect, 320, 240), 1);
    auto snow = [&](int w, int h) {
        Frame frame = Uniform(w, h, 0, 0, 0);
        effect.ProcessFrame(frame.view());
        return LookOf(frame);
    };
    for (int i = 0; i < 400; ++i) snow(320, 240);  // the fall has settled: as many flakes enter as leave
    double cover = 0, blob = 0;  // the settled look, over 20 frames
    for (int i = 0; i < 20; ++i) {
        const SnowLook look = snow(320, 240);
        for (double quarter : look.cover) cover += quarter / 80;
        blob += look.blob / 20;
    }
    ASSERT_GT(cover, 0.01);
    auto expectLike = [&](const SnowLook& look, const std::string& when) {
        for (size_t q = 0; q < 4; ++q) {
            EXPECT_GT(look.cover[q], cover / 2) << when << ", quarter " << q;
            EXPECT_LT(look.cover[q], cover * 2) << when << ", quarter " << q;
        }
        EXPECT_GT(look.blob, blob / 1.6) << when;
        EXPECT_LT(look.blob, blob * 1.6) << when;
    };
    const std::pair<int, int> sizes[] = {{1920, 1080}, {640, 480}, {1280, 720}, {352, 288}, {320, 240}};
    int width = 320, height = 240;
    for (const auto& [w, h] : sizes) {
        ASSERT_EQ(effect.SetFrameSize(width, height, w, h), 1);
        width = w, height = h;
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        expectLike(snow(w, h), "first frame at " + size);
        for (int i = 0; i < 100; ++i) snow(w, h);
        expectLike(snow(w, h), "after 100 frames at " + size);
    }
}

// Snow resting on the upper edge of a bright area stays on it through a new output shape: the
// letterboxed picture's edge moves to another share of the frame's height than the flakes.
TEST(Snow, RestingFlakesKeepTheirEdgeThroughNewShapes) {
    CSnowEffect::RespawnCounter() = -1;
    CSnowEffect effect(nullptr, "Dynamic", "Snow", "", 0, DataFolder());
    // The lower third (small buffer rows) is bright.
    const Frame picture =
        MakeFrame(160, 90, [](int, int row, uint8_t* p) { p[0] = p[1] = p[2] = row < 30 ? 255 : 0; });
    ASSERT_EQ(Insert(effect, 320, 240), 1);
    for (int i = 0; i < 300; ++i) {
        Frame frame = Letterboxed(picture, 320, 240);
        effect.ProcessFrame(frame.view());
    }
    const std::pair<int, int> sizes[] = {{640, 360}, {320, 240}, {1920, 1080}, {352, 288}};
    int width = 320, height = 240;
    for (const auto& [w, h] : sizes) {
        ASSERT_EQ(effect.SetFrameSize(width, height, w, h), 1);
        width = w, height = h;
        Frame frame = Letterboxed(picture, w, h);
        int edge = h;  // the first dark row above the bright area
        while (edge > 0 && frame.view().pixel(w / 2, edge - 1)[0] == 0) --edge;
        effect.ProcessFrame(frame.view());
        const double scale = std::max(1.0, std::sqrt(w * h / (320.0 * 240.0)));
        int resting = 0;
        for (const auto& flake : effect.GetFlakes()) {
            if (flake.age <= 257) continue;  // not resting before the new size
            ++resting;
            EXPECT_TRUE(flake.y >= edge - 4 * scale && flake.y <= edge + 3 * scale)
                << w << "x" << h << ": " << flake.y << ", the edge at " << edge;
        }
        EXPECT_GT(resting, 20) << w << "x" << h;
    }
}

TEST(Flame, PaletteRows) {
    const auto& palette = CFlameEffect::Palette();  // R, G, B
    for (int k = 0; k < 25; ++k) EXPECT_EQ(palette[size_t(k)], (CFlameEffect::Colour{0, 0, 0})) << k;
    const std::pair<int, CFlameEffect::Colour> rows[] = {
        {25, {4, 0, 0}},     {59, {148, 0, 0}},    {84, {254, 0, 0}},     {85, {255, 2, 0}},
        {101, {255, 41, 0}}, {169, {255, 204, 0}}, {170, {255, 205, 2}}, {200, {255, 223, 92}},
        {254, {255, 254, 254}}};
    for (const auto& [index, colour] : rows) EXPECT_EQ(palette[size_t(index)], colour) << index;
}

// Seeding and the in-place sweep as the rules read, one cell at a time.
void ReferenceFlame(std::vector<uint8_t>& heat, int w, int h, Rand& rand) {
    std::fill(heat.begin(), heat.begin() + w, 0);
    for (int i = 0; i < w; ++i)
        if (rand() % 101 < 8)
            for (int run = 1 + rand() % 35; run > 0 && i < w; --run) heat[size_t(i++)] = 254;
    auto H = [&](int r, int x) -> uint8_t& { return heat[size_t(r * w + x)]; };
    for (int x = 2; x <= w - 3; ++x)
        for (int r = 0; r <= h - 2; ++r) {
            const int row = H(r, x - 2) + H(r, x - 1) + H(r, x) + H(r, x + 1) + H(r, x + 2);
            H(r + 1, x) = r == 0 ? uint8_t((H(1, x) + row) / 6) : uint8_t((H(r + 1, x) + H(r - 1, x) + row) / 7);
        }
}

TEST(Flame, SweepAndComposition) {
    const int w = 30, h = 20;
    CFlameEffect effect(nullptr, "Dynamic", "Flame", "", 0, DataFolder());
    ASSERT_EQ(Insert(effect, w, h), 1);
    EXPECT_EQ(effect.GetHeat(), std::vector<uint8_t>(w * h, 0));  // a cold start
    std::vector<uint8_t> heat(w * h, 0);
    Rand rand;
    const auto& palette = CFlameEffect::Palette();
    for (int frameIndex = 0; frameIndex < 8; ++frameIndex) {
        ReferenceFlame(heat, w, h, rand);
        Frame black = Uniform(w, h, 0, 0, 0);
        effect.ProcessFrame(black.view());
        ASSERT_EQ(effect.GetHeat(), heat) << frameIndex;
        for (int row = 0; row < h; ++row)
            for (int x = 0; x < w; ++x) {
                Bgr expected{0, 0, 0};
                if (row <= h - 4) {
                    const auto& colour = palette[heat[size_t((row + 3) * w + x)]];
                    for (int c = 0; c < 3; ++c) expected[size_t(c)] = uint8_t(std::max(0, (3 * colour[size_t(2 - c)] - 1) / 5));
                }
                ASSERT_EQ(At(black, x, row), expected) << x << "," << row;
                if (x < 2 || x >= w - 2) {
                    ASSERT_EQ(At(black, x, row), (Bgr{0, 0, 0}));
                }
                for (uint8_t v : At(black, x, row)) ASSERT_LE(v, 152);
            }
    }
    for (uint8_t v : heat) EXPECT_LE(v, 254);
    Frame white = Uniform(w, h, 255, 255, 255);
    effect.ProcessFrame(white.view());
    EXPECT_TRUE(SamePixels(white, Uniform(w, h, 255, 255, 255)));
    // Three rows or fewer, or fewer than five columns: nothing shows.
    for (auto [fw, fh] : {std::pair{30, 3}, std::pair{4, 20}}) {
        CFlameEffect small(nullptr, "Dynamic", "Flame", "", 0, DataFolder());
        ASSERT_EQ(Insert(small, fw, fh), 1);
        for (int i = 0; i < 5; ++i) {
            Frame frame = Uniform(fw, fh, 0, 0, 0);
            small.ProcessFrame(frame.view());
            EXPECT_TRUE(SamePixels(frame, Uniform(fw, fh, 0, 0, 0))) << fw << " x " << fh;
        }
    }
}

}  // namespace
