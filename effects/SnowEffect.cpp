#include "effects/SnowEffect.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <opencv2/imgproc.hpp>

namespace {

constexpr int kWindow = 2;            // the window reaches 2 steps around the flake
constexpr double kFullWindow = 5737.5;  // more than 22 of 25 samples bright
constexpr double kEmptyWindow = 63.75;  // no sample bright
constexpr int kNearWhite = 243;
// The output's default size: the snow's lengths are pixels of a frame this large.
constexpr double kReferenceArea = 320.0 * 240.0;

}  // namespace

CSnowEffect::CSnowEffect(CEffectSubCategory* subCategory, std::string group, std::string name, std::string creator,
                         int64_t creationTime, const std::string& dataFolder)
    : CBuiltInFilterEffect(subCategory, std::move(group), std::move(name), std::move(creator), creationTime,
                           dataFolder + "effect_data/dynamic/thumb_snow.png") {}

CSnowEffect::~CSnowEffect() = default;

std::atomic<int32_t>& CSnowEffect::RespawnCounter() {
    static std::atomic<int32_t> counter{0};
    return counter;
}

std::vector<CSnowEffect::Flake> CSnowEffect::GetFlakes() { return state_.lock()->flakes; }

int CSnowEffect::Start() {
    auto state = state_.lock();
    state->flakes.assign(kFlakeCount, Flake{});
    for (Flake& flake : state->flakes) flake.radius = 2 + state->rand() % 2;
    return 1;
}

int CSnowEffect::Stop() {
    auto state = state_.lock();
    state->flakes = {};
    state->surface.release();
    return 1;
}

// Grey with the first byte weighted as red, doubled (at most 255), then 255 above 200.
void CSnowEffect::MakeSurface(const FrameView& frame, cv::Mat& surface) {
    cv::cvtColor(frame.mat(), surface, cv::COLOR_RGB2GRAY);
    for (int row = 0; row < surface.rows; ++row) {
        uint8_t* s = surface.ptr<uint8_t>(row);
        for (int x = 0; x < surface.cols; ++x) s[x] = std::min(255, 2 * s[x]) > 200 ? 255 : 0;
    }
}

double CSnowEffect::Scale(int width, int height) {
    return std::max(1.0, std::sqrt(double(width) * double(height) / kReferenceArea));
}

CSnowEffect::Lengths::Lengths(double scale) : scale_(scale) {
    for (int length = kShortest; length <= kLongest; ++length)
        pixels_[size_t(length - kShortest)] = int(std::lround(length * scale));
}

// Samples outside the map count as dark.
int CSnowEffect::WindowSum(const cv::Mat& surface, int x, int y, const Lengths& lengths) {
    std::array<int, 2 * kWindow + 1> columns{};
    size_t inside = 0;
    for (int k = -kWindow; k <= kWindow; ++k)
        if (const int column = x + lengths(k); column >= 0 && column < surface.cols) columns[inside++] = column;
    int sum = 0;
    for (int k = -kWindow; k <= kWindow; ++k) {
        const int row = y + lengths(k);
        if (row < 0 || row >= surface.rows) continue;
        const uint8_t* s = surface.ptr<uint8_t>(row);
        for (size_t c = 0; c < inside; ++c) sum += s[columns[c]];
    }
    return sum;
}

void CSnowEffect::Respawn(Flake& flake, int width, int height, const Lengths& lengths, Rand& rand) {
    flake.y = height - lengths(5);
    flake.x = 1 + (width > 1 ? rand() % (width - 1) : 0);
    RespawnCounter().fetch_sub(1, std::memory_order_relaxed);
}

bool CSnowEffect::Move(Flake& flake, const cv::Mat& surface, const Lengths& lengths, int& reentries, Rand& rand) {
    const int w = surface.cols, h = surface.rows;
    if (flake.age >= 500 || flake.y >= h - lengths(5)) {
        if (reentries >= kMaxReentries) return false;
        flake.y = h - lengths(5);
        flake.age = 255;
        ++reentries;
    }
    const int sum = WindowSum(surface, flake.x, flake.y, lengths);
    if (sum > kFullWindow || sum < kEmptyWindow || flake.y >= h - lengths(10)) {
        flake.y = flake.y - lengths(1 + rand() % 4);
        flake.x = flake.x + lengths(-2 + rand() % 4);
        if (flake.y >= h - lengths(5) || flake.y <= lengths(1) || flake.x >= w - lengths(5) || flake.x <= lengths(1)) {
            Respawn(flake, w, h, lengths, rand);
            return false;
        }
        return true;
    }
    if (flake.y <= lengths(10)) {
        Respawn(flake, w, h, lengths, rand);
        return false;
    }
    flake.age += 2;
    return true;
}

// A resting flake carried to a new size lands on the edge nearest to it within a quarter of
// the frame's height: from inside a bright area it climbs to just above the area's upper
// edge; from a dark one it drops onto the first bright sample below. Otherwise it stays.
void CSnowEffect::Settle(Flake& flake, const cv::Mat& surface, const Lengths& lengths) {
    const int h = surface.rows, step = lengths(1), reach = h / 4;
    const int sum = WindowSum(surface, flake.x, flake.y, lengths);
    if (sum > kFullWindow) {
        for (int y = flake.y + step; y < h - lengths(10) && y - flake.y <= reach; y += step)
            if (WindowSum(surface, flake.x, y, lengths) < kEmptyWindow) {
                flake.y = y - step;
                return;
            }
    } else if (sum < kEmptyWindow) {
        for (int y = flake.y - step; y > lengths(10) && flake.y - y <= reach; y -= step)
            if (WindowSum(surface, flake.x, y, lengths) >= kEmptyWindow) {
                flake.y = y;
                return;
            }
    }
}

// A soft disc: near-white at the centre, blending into the picture toward the rim. Distances
// are measured in the snow's own pixels, so a larger frame draws the same disc larger.
void CSnowEffect::Draw(const FrameView& frame, const Flake& flake, const Lengths& lengths) {
    const int r = flake.radius, reach = lengths(r);
    const double perPixel2 = 1.0 / (lengths.scale() * lengths.scale());
    for (int i = -reach; i <= reach; ++i) {
        const int column = flake.x + reach + i;
        if (column < 0 || column >= frame.width() - 1) continue;
        for (int j = -reach; j <= reach; ++j) {
            const int row = flake.y + reach + j;
            const double d2 = double(i * i + j * j) * perPixel2;
            if (row < 0 || row >= frame.height() - 1 || d2 >= r * r - 2) continue;
            int v = std::min(255, int(d2 / double(r * r) * flake.age * 1.5));
            if (v >= 50) v -= 49;
            uint8_t* p = frame.pixel(column, row);
            for (int c = 0; c < 3; ++c) p[c] = uint8_t(p[c] * v / 255 + (255 - v) * kNearWhite / 255);
        }
    }
}

// The flakes keep their places in the picture: each moves to the same share of the new width
// and height (a flake still waiting above the picture stays above it); resting flakes find
// their edge again at the first frame of the new size.
int CSnowEffect::SetFrameSize(int oldWidth, int oldHeight, int newWidth, int newHeight) {
    auto state = state_.lock();
    if (oldWidth > 0 && oldHeight > 0 && newWidth > 0 && newHeight > 0 && !state->flakes.empty()) {
        for (Flake& flake : state->flakes) {
            flake.x = int(std::lround(double(flake.x) * newWidth / oldWidth));
            flake.y = int(std::lround(double(flake.y) * newHeight / oldHeight));
        }
        state->resized = true;
    }
    return CBaseVideoEffect::SetFrameSize(oldWidth, oldHeight, newWidth, newHeight);
}

int CSnowEffect::ProcessFrame(const FrameView& frame) {
    auto state = state_.lock();
    int width = 0, height = 0;
    GetFrameSize(&width, &height);
    if (state->flakes.empty() || frame.empty() || frame.width() != width || frame.height() != height) return 1;
    MakeSurface(frame, state->surface);
    const Lengths lengths{Scale(width, height)};
    if (RespawnCounter().load(std::memory_order_relaxed) == 0)
        state->flakes[0].y = state->flakes[1].y = height - lengths(5);
    if (std::exchange(state->resized, false))
        for (Flake& flake : state->flakes)
            if (flake.age > 255 && flake.y < height) Settle(flake, state->surface, lengths);
    int reentries = 0;
    for (Flake& flake : state->flakes)
        if (Move(flake, state->surface, lengths, reentries, state->rand)) Draw(frame, flake, lengths);
    return 1;
}
