#include "effects/FlameEffect.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

using Colour = CFlameEffect::Colour;

constexpr Colour kBlack = {0, 0, 0}, kRed = {255, 0, 0}, kOrange = {255, 205, 0}, kWhite = {255, 255, 255};

// A ramp from `from` to `to` over `span` entries from `base`: the step and the colour slopes
// are single-precision values, the products and sums double, each entry the colour of the
// last step that lands on it.
void Ramp(std::array<Colour, 256>& palette, Colour from, Colour to, int base, int span) {
    int n = 0;
    for (int c = 0; c < 3; ++c) n = std::max(n, std::abs(to[size_t(c)] - from[size_t(c)]));
    if (n == 0) return;
    const float step = float(double(span) / double(n));
    float slope[3];
    for (int c = 0; c < 3; ++c) slope[c] = float(double(to[size_t(c)] - from[size_t(c)]) / double(n));
    for (int j = 0; j < n; ++j) {
        const int k = base + int(std::trunc(double(j) * double(step)));
        if (k >= 255) continue;
        for (int c = 0; c < 3; ++c)
            palette[size_t(k)][size_t(c)] = uint8_t(int(std::trunc(from[size_t(c)] + double(j) * double(slope[c]))));
    }
}

}  // namespace

CFlameEffect::CFlameEffect(CEffectSubCategory* subCategory, std::string group, std::string name, std::string creator,
                           int64_t creationTime, const std::string& dataFolder)
    : CBuiltInFilterEffect(subCategory, std::move(group), std::move(name), std::move(creator), creationTime,
                           dataFolder + "effect_data/dynamic/thumb_flame.png") {}

CFlameEffect::~CFlameEffect() = default;

const std::array<Colour, 256>& CFlameEffect::Palette() {
    static const std::array<Colour, 256> table = [] {
        std::array<Colour, 256> palette{};
        Ramp(palette, kBlack, kRed, 0, 85);
        Ramp(palette, kRed, kOrange, 85, 85);
        Ramp(palette, kOrange, kWhite, 170, 85);
        for (int k = 0; k < kBlackEntries; ++k) palette[size_t(k)] = kBlack;
        Ramp(palette, kBlack, kRed, kBlackEntries, 85 - kBlackEntries);
        return palette;
    }();
    return table;
}

std::vector<uint8_t> CFlameEffect::GetHeat() { return field_.lock()->heat; }

void CFlameEffect::Init(Field& field, int width, int height) {
    field.width = std::max(width, 0);
    field.height = std::max(height, 0);
    field.heat.assign(size_t(field.width) * size_t(field.height), 0);
}

int CFlameEffect::Start() {
    int width = 0, height = 0;
    GetFrameSize(&width, &height);
    Init(*field_.lock(), width, height);
    return 1;
}

int CFlameEffect::Stop() {
    auto field = field_.lock();
    field->width = field->height = 0;
    field->heat = {};
    return 1;
}

// Hot runs of 1 to 35 cells along row 0, each followed by at least one cold cell.
void CFlameEffect::Seed(Field& field) {
    uint8_t* row = field.heat.data();
    std::fill(row, row + field.width, uint8_t(0));
    int i = 0;
    while (i < field.width) {
        if (field.rand() % 101 < kSeedChance) {
            const int run = 1 + field.rand() % kLongestRun;
            for (int cell = 0; cell < run && i < field.width; ++cell, ++i) row[i] = kHot;
        }
        ++i;
    }
}

// In place, column by column from the left and upward within each column: a cell uses the
// new values below it and to its left and the old ones of itself and to its right.
void CFlameEffect::Spread(Field& field) {
    const int w = field.width, h = field.height;
    uint8_t* heat = field.heat.data();
    for (int x = 2; x <= w - 3; ++x) {
        for (int r = 0; r <= h - 2; ++r) {
            const uint8_t* here = heat + size_t(r) * size_t(w) + x;
            uint8_t* up = heat + size_t(r + 1) * size_t(w) + x;
            const int row = here[-2] + here[-1] + here[0] + here[1] + here[2];
            *up = r == 0 ? uint8_t((*up + row) / 6) : uint8_t((*up + *(here - w) + row) / 7);
        }
    }
}

void CFlameEffect::Compose(const FrameView& frame, const Field& field) {
    const auto& palette = Palette();
    for (int i = 0; i <= field.height - 4; ++i) {
        const uint8_t* heat = field.heat.data() + size_t(i + 3) * size_t(field.width);
        uint8_t* p = frame.row(i);
        for (int x = 0; x < field.width; ++x, p += 3) {
            const Colour& colour = palette[heat[x]];
            for (int c = 0; c < 3; ++c) {
                const int v = (3 * colour[size_t(2 - c)] - 1) / 5;  // frame bytes are blue, green, red
                if (v > p[c]) p[c] = uint8_t(v);
            }
        }
    }
}

int CFlameEffect::ProcessFrame(const FrameView& frame) {
    auto field = field_.lock();
    if (field->heat.empty() || frame.empty() || frame.width() != field->width || frame.height() != field->height)
        return 1;
    Seed(*field);
    Spread(*field);
    Compose(frame, *field);
    return 1;
}
