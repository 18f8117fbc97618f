#pragma once
// The common part of the thermal and night-vision filters: each pixel's luma, lifted where
// blue is the strict maximum of the pixel and pushed down hard where red exceeds blue, picks
// a colour of a 256-entry palette. The palette is a data file of 256 little-endian 32-bit
// entries 0x00RRGGBB, read at Start; a missing or short file makes Start return 0.
//
// Threads: Start, Stop and SetFrameSize on the GUI thread, ProcessFrame on the frame pump
// (all under the stack's lock); the palette is also guarded by the effect's own lock.
// DrawThumbnail on the GUI thread, touching only the thumbnail.
#include <array>
#include <string>
#include <vector>

#include "app/Guarded.h"
#include "effects/BuiltInFilterEffect.h"

class CPaletteVisionEffect : public CBuiltInFilterEffect {
public:
    // `dataFolder` holds "effect_data/..." (the installation's data folder by default);
    // `paletteFile` and `thumbnailFile` are relative to it.
    CPaletteVisionEffect(CEffectSubCategory* subCategory, std::string group, std::string name, std::string creator,
                         int64_t creationTime, const std::string& dataFolder, std::string paletteFile,
                         const std::string& thumbnailFile);
    ~CPaletteVisionEffect() override;

    // The palette index of a pixel: its luma plus the colour bias, clamped to 0..255.
    static int PaletteIndex(int blue, int green, int red);

    // Reads the palette for a frame size that is not empty: 0, with a log line, when the
    // file is missing or short; otherwise 1.
    int Start() override;
    int Stop() override;
    // A frame of another size than the one started for, or before a start, is left as it is
    // and gives 0; otherwise 1.
    int ProcessFrame(const FrameView& frame) override;

private:
    struct Palette {
        int width = 0;
        int height = 0;
        bool loaded = false;
        std::array<uint8_t, 256 * 3> colours{};  // B, G, R of each entry
        std::vector<uint8_t> index;             // the palette indices of one row
    };

    const std::string paletteFile_;
    Guarded<Palette> palette_;
};
