#include "effects/MatrixEffect.h"

#include <algorithm>
#include <utility>

CMatrixEffect::CMatrixEffect(CEffectSubCategory* subCategory, std::string group, std::string name,
                             std::string creator, int64_t creationTime, const std::string& dataFolder,
                             EffectClock clock)
    : CBuiltInFilterEffect(subCategory, std::move(group), std::move(name), std::move(creator), creationTime,
                           dataFolder + "effect_data/dynamic/matrix.png"),
      glyphFile_(dataFolder + kGlyphFile),
      clock_(std::move(clock)) {}

CMatrixEffect::~CMatrixEffect() = default;

uint8_t CMatrixEffect::CharacterOf(int draw) {
    const int r = draw % 61;
    return uint8_t(r < 36 ? 48 + r : 61 + r);
}

std::vector<uint8_t> CMatrixEffect::GetGrid() { return state_.lock()->grid; }

void CMatrixEffect::FillRow(State& state, int row) {
    const int columns = Columns(state.width);
    uint8_t* cell = state.grid.data() + size_t(row) * size_t(columns);
    for (int column = 0; column < columns; ++column) cell[column] = CharacterOf(state.rand());
}

int CMatrixEffect::Start() {
    int width = 0, height = 0;
    GetFrameSize(&width, &height);
    if (width <= 0 || height <= 0) return 1;
    Stop();
    std::vector<uint8_t> glyphs;
    if (!ReadEffectTable(GetName(), glyphFile_, size_t(kGlyphCount) * kGlyphWidth * kGlyphHeight, glyphs)) return 0;
    auto state = state_.lock();
    state->width = width;
    state->height = height;
    state->glyphs = std::move(glyphs);
    state->rand.seed(uint32_t(clock_.wallSeconds()));
    state->grid.assign(size_t(Columns(width)) * size_t(Rows(height)), 0);
    for (int row = 0; row < Rows(height); ++row) FillRow(*state, row);
    return 1;
}

int CMatrixEffect::Stop() {
    auto state = state_.lock();
    state->width = state->height = 0;
    state->glyphs.clear();
    state->grid.clear();
    return 1;
}

// Every pixel lies in exactly one cell, so each takes its green from its own blue in place.
void CMatrixEffect::Render(const FrameView& frame, const State& state) {
    const int w = state.width, h = state.height, columns = Columns(w);
    for (int y = 0; y < h; ++y) {
        const int cellRow = y / kGlyphHeight, i = y % kGlyphHeight;
        uint8_t* p = frame.row(y);
        for (int x = 0; x < w; ++x, p += 3) {
            const int c = state.grid[size_t(cellRow) * size_t(columns) + size_t(x / kGlyphWidth)];
            int green = 0;
            if (c >= kFirstGlyph && c < kFirstGlyph + kGlyphCount) {
                const int ink = state.glyphs[size_t(c - kFirstGlyph) * kGlyphWidth * kGlyphHeight +
                                             size_t(i * kGlyphWidth + x % kGlyphWidth)];
                green = ink * p[0] / 255;
            }
            p[0] = 0;
            p[1] = uint8_t(green);
            p[2] = 0;
        }
    }
}

int CMatrixEffect::ProcessFrame(const FrameView& frame) {
    auto state = state_.lock();
    if (state->glyphs.empty() || frame.empty() || frame.width() != state->width || frame.height() != state->height)
        return 1;
    Render(frame, *state);
    const int columns = Columns(state->width), rows = Rows(state->height);
    std::copy(state->grid.begin() + columns, state->grid.end(), state->grid.begin());
    FillRow(*state, rows - 1);
    return 1;
}
