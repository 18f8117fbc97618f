#include "effects/SnowEffect.h"

#include <algorithm>
#include <utility>

#include <opencv2/imgproc.hpp>

namespace {

constexpr int kWindow = 2;            // the window reaches 2 pixels around the flake
constexpr double kFullWindow = 5737.5;  // more than 22 of 25 samples bright
constexpr double kEmptyWindow = 63.75;  // no sample bright
constexpr int kNearWhite = 243;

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

// Samples outside the map count as dark.
int CSnowEffect::WindowSum(const cv::Mat& surface, int x, int y) {
    int sum = 0;
    for (int row = std::max(y - kWindow, 0); row <= std::min(y + kWindow, surface.rows - 1); ++row) {
        const uint8_t* s = surface.ptr<uint8_t>(row);
        for (int column = std::max(x - kWindow, 0); column <= std::min(x + kWindow, surface.cols - 1); ++column)
            sum += s[column];
    }
    return sum;
}

void CSnowEffect::Respawn(Flake& flake, int width, int height, Rand& rand) {
    flake.y = height - 5;
    flake.x = 1 + (width > 1 ? rand() % (width - 1) : 0);
    RespawnCounter().fetch_sub(1, std::memory_order_relaxed);
}

bool CSnowEffect::Move(Flake& flake, const cv::Mat& surface, int& reentries, Rand& rand) {
    const int w = surface.cols, h = surface.rows;
    if (flake.age >= 500 || flake.y >= h - 5) {
        if (reentries >= kMaxReentries) return false;
        flake.y = h - 5;
        flake.age = 255;
        ++reentries;
    }
    const int sum = WindowSum(surface, flake.x, flake.y);
    if (sum > kFullWindow || sum < kEmptyWindow || flake.y >= h - 10) {
        flake.y = flake.y - 1 - rand() % 4;
        flake.x = flake.x - 2 + rand() % 4;
        if (flake.y >= h - 5 || flake.y <= 1 || flake.x >= w - 5 || flake.x <= 1) {
            Respawn(flake, w, h, rand);
            return false;
        }
        return true;
    }
    if (flake.y <= 10) {
        Respawn(flake, w, h, rand);
        return false;
    }
    flake.age += 2;
    return true;
}

// A soft disc: near-white at the centre, blending into the picture toward the rim.
void CSnowEffect::Draw(const FrameView& frame, const Flake& flake) {
    const int r = flake.radius;
    for (int i = 0; i <= 2 * r; ++i) {
        const int column = flake.x + i;
        if (column < 0 || column >= frame.width() - 1) continue;
        for (int j = 0; j <= 2 * r; ++j) {
            const int row = flake.y + j;
            const int d2 = (i - r) * (i - r) + (j - r) * (j - r);
            if (row < 0 || row >= frame.height() - 1 || d2 >= r * r - 2) continue;
            int v = std::min(255, int(double(d2) / double(r * r) * flake.age * 1.5));
            if (v >= 50) v -= 49;
            uint8_t* p = frame.pixel(column, row);
            for (int c = 0; c < 3; ++c) p[c] = uint8_t(p[c] * v / 255 + (255 - v) * kNearWhite / 255);
        }
    }
}

int CSnowEffect::SetFrameSize(int oldWidth, int oldHeight, int newWidth, int newHeight) {
    return CBaseVideoEffect::SetFrameSize(oldWidth, oldHeight, newWidth, newHeight);
}

int CSnowEffect::ProcessFrame(const FrameView& frame) {
    int width = 0, height = 0;
    GetFrameSize(&width, &height);
    auto state = state_.lock();
    if (state->flakes.empty() || frame.empty() || frame.width() != width || frame.height() != height) return 1;
    MakeSurface(frame, state->surface);
    if (RespawnCounter().load(std::memory_order_relaxed) == 0) state->flakes[0].y = state->flakes[1].y = height - 5;
    int reentries = 0;
    for (Flake& flake : state->flakes)
        if (Move(flake, state->surface, reentries, state->rand)) Draw(frame, flake);
    return 1;
}
