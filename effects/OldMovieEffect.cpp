#include "effects/OldMovieEffect.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr double kBrightness = -20.0 / 127.0;
constexpr double kContrast = -40.0 / 127.0;
constexpr int kShadows[3] = {5, 0, -15};  // blue, green, red

double Balance(double v, double shadows, double midtones, double highlights) {
    const double s = shadows / 100.0, m = midtones / 100.0, t = highlights / 100.0;
    const double g = 1.075 - 1.0 / (v / 16.0 + 1.0);
    const double mid = 0.667 * (1.0 - (v - 0.5) * (v - 0.5));
    v = s > 0 ? v + s * (1.0 + g) : v + s * (1.0 - g);
    v = std::clamp(v, 0.0, 1.0);
    v = v + m * mid;
    v = std::clamp(v, 0.0, 1.0);
    v = t > 0 ? v + t * (1.0 - g) : v + t * (1.0 + g);
    return std::clamp(v, 0.0, 1.0);
}

// For each grey level, the three bytes it ends as: brightness and contrast, then the tint.
struct GreyTable {
    std::array<std::array<uint8_t, 3>, 256> bytes;
};

const GreyTable& FilmTable() {
    static const GreyTable table = [] {
        GreyTable film{};
        for (int g = 0; g < 256; ++g)
            for (int c = 0; c < 3; ++c)
                film.bytes[size_t(g)][size_t(c)] = COldMovieEffect::Tint(c, COldMovieEffect::BrightnessContrast(g));
        return film;
    }();
    return table;
}

}  // namespace

COldMovieEffect::COldMovieEffect(CEffectSubCategory* subCategory, std::string group, std::string name,
                                 std::string creator, int64_t creationTime, const std::string& dataFolder)
    : CBuiltInFilterEffect(subCategory, std::move(group), std::move(name), std::move(creator), creationTime,
                           dataFolder + "effect_data/color/old_movie.png"),
      atlasFile_(dataFolder + kAtlasFile) {}

COldMovieEffect::~COldMovieEffect() = default;

uint8_t COldMovieEffect::BrightnessContrast(int x) {
    double v = x / 255.0;
    v = kBrightness < 0 ? v * (1.0 + kBrightness) : v + (1.0 - v) * kBrightness;
    v = (v - 0.5) * std::tan((kContrast + 1.0) * 0.785398) + 0.5;
    return uint8_t(std::clamp(int(v * 255.0), 0, 255));
}

uint8_t COldMovieEffect::Tint(int channel, int x) {
    return uint8_t(int(255.0 * Balance(x / 255.0, kShadows[channel], 0.0, 0.0)));
}

int COldMovieEffect::Start() {
    int width = 0, height = 0;
    GetFrameSize(&width, &height);
    if (width <= 0 || height <= 0) return 1;
    Stop();
    std::vector<uint8_t> atlas;
    if (!ReadEffectTable(GetName(), atlasFile_, size_t(kAtlasSize) * kAtlasSize, atlas)) return 0;
    auto state = state_.lock();
    state->width = width;
    state->height = height;
    state->atlas = std::move(atlas);
    return 1;
}

int COldMovieEffect::Stop() {
    auto state = state_.lock();
    state->width = state->height = 0;
    state->atlas.clear();
    return 1;
}

// Row r takes the film grey of row r − shift (rows outside the frame repeat its first or last
// row). The rows are walked so that every source row is read before it is written.
void COldMovieEffect::Jitter(const FrameView& frame, int shift) {
    const GreyTable& film = FilmTable();
    const int h = frame.height(), w = frame.width();
    for (int step = 0; step < h; ++step) {
        const int row = shift > 0 ? h - 1 - step : step;
        const uint8_t* source = frame.row(std::clamp(row - shift, 0, h - 1));
        uint8_t* p = frame.row(row);
        for (int x = 0; x < w; ++x, p += 3, source += 3) {
            const int high = std::max({source[0], source[1], source[2]});
            const int low = std::min({source[0], source[1], source[2]});
            const auto& bytes = film.bytes[size_t((high + low) / 2)];
            p[0] = bytes[0];
            p[1] = bytes[1];
            p[2] = bytes[2];
        }
    }
}

void COldMovieEffect::Dust(const FrameView& frame, State& state) {
    const int w = frame.width(), h = frame.height();
    if (w <= kTileSize || h <= kTileSize) return;
    const int sprites = state.rand() % 5 + 1;
    for (int sprite = 0; sprite < sprites; ++sprite) {
        const int x = state.rand() % (w - kTileSize);
        const int y = state.rand() % (h - kTileSize);
        const int tileColumn = state.rand() % 8;
        const int tileRow = state.rand() % 8;
        for (int i = 0; i < kTileSize; ++i) {
            const uint8_t* dust = state.atlas.data() + size_t(tileRow * kTileSize + i) * kAtlasSize + tileColumn * kTileSize;
            uint8_t* p = frame.pixel(x, y + i);
            for (int j = 0; j < kTileSize; ++j, p += 3)
                for (int c = 0; c < 3; ++c) p[c] = uint8_t(p[c] * dust[j] / 255);
        }
    }
}

int COldMovieEffect::ProcessFrame(const FrameView& frame) {
    auto state = state_.lock();
    if (state->atlas.empty() || frame.empty() || frame.width() != state->width || frame.height() != state->height)
        return 1;
    Jitter(frame, state->rand() % 5 - 2);
    Dust(frame, *state);
    return 1;
}
