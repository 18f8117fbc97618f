#pragma once
// "Matrix" of the "Dynamic" group: a grid of green characters on black that moves one
// character row a frame, a fresh row of random characters entering at the end; each glyph
// pixel is as bright as the blue of the picture under it. The glyphs (94 characters "!" to
// "~", 11 × 14 pixels of 8-bit coverage, top row first) are a data file read at Start (a
// missing or short file makes Start return 0). The grid is seeded with the wall clock's
// seconds at every Start.
//
// Threads: Start, Stop and SetFrameSize on the GUI thread, ProcessFrame on the frame pump
// (all under the stack's lock); the state is also guarded by the effect's own lock.
// DrawThumbnail on the GUI thread, touching only the thumbnail.
#include <string>
#include <vector>

#include "app/Guarded.h"
#include "platform/Rand.h"
#include "effects/BuiltInFilterEffect.h"
#include "effects/EffectClock.h"
#include "effects/EffectData.h"

class CMatrixEffect : public CBuiltInFilterEffect {
public:
    static constexpr const char* kGlyphFile = "effect_data/dynamic/matrix_glyphs.bin";
    static constexpr int kGlyphWidth = 11, kGlyphHeight = 14;
    static constexpr int kFirstGlyph = 33, kGlyphCount = 94;

    CMatrixEffect(CEffectSubCategory* subCategory, std::string group, std::string name, std::string creator,
                  int64_t creationTime, const std::string& dataFolder = DefaultEffectDataFolder(),
                  EffectClock clock = EffectClock::System());
    ~CMatrixEffect() override;

    // The grid's columns and rows for a frame size.
    static int Columns(int width) { return (width + kGlyphWidth - 1) / kGlyphWidth; }
    static int Rows(int height) { return (height + kGlyphHeight - 1) / kGlyphHeight; }
    // The character of a draw r of the generator: "0".."S" for r mod 61 < 36, else "a".."y".
    static uint8_t CharacterOf(int draw);
    // Any thread: a copy of the grid, row after row (empty while stopped).
    std::vector<uint8_t> GetGrid();

    // For a frame size that is not empty: reads the glyphs (0, with a log line, when the file
    // is missing or short), seeds the generator and fills the grid; 1.
    int Start() override;
    int Stop() override;
    // A frame of another size than the one started for, or before a start, is left as it is.
    // Always 1.
    int ProcessFrame(const FrameView& frame) override;

private:
    struct State {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> glyphs;  // empty while stopped
        std::vector<uint8_t> grid;    // Columns(width) × Rows(height)
        Rand rand;
    };

    static void FillRow(State& state, int row);
    static void Render(const FrameView& frame, const State& state);

    const std::string glyphFile_;
    const EffectClock clock_;
    Guarded<State> state_;
};
