#pragma once
// The old-film filter of the "Color" group: the frame becomes a flat, cold-tinted grey picture
// that jumps up and down by up to two rows and carries one to five dark specks of dust, both
// drawn anew every frame. The specks are 16 × 16 tiles of a 128 × 128 dust atlas, a data
// file read at Start (a missing or short file makes Start return 0). Frames of 16 pixels or
// less in width or height get no dust.
//
// Threads: Start, Stop and SetFrameSize on the GUI thread, ProcessFrame on the frame pump
// (all under the stack's lock); the state is also guarded by the effect's own lock.
// DrawThumbnail on the GUI thread, touching only the thumbnail.
#include <array>
#include <string>
#include <vector>

#include "app/Guarded.h"
#include "platform/Rand.h"
#include "effects/BuiltInFilterEffect.h"
#include "effects/EffectData.h"

class COldMovieEffect : public CBuiltInFilterEffect {
public:
    static constexpr const char* kAtlasFile = "effect_data/color/dust_atlas.bin";
    static constexpr int kAtlasSize = 128;
    static constexpr int kTileSize = 16;

    COldMovieEffect(CEffectSubCategory* subCategory, std::string group, std::string name, std::string creator,
                    int64_t creationTime, const std::string& dataFolder = DefaultEffectDataFolder());
    ~COldMovieEffect() override;

    // The grey level's byte after brightness and contrast, and a channel's byte after the
    // tint (channel 0 blue, 1 green, 2 red).
    static uint8_t BrightnessContrast(int x);
    static uint8_t Tint(int channel, int x);

    // Reads the dust atlas for a frame size that is not empty: 0, with a log line, when the
    // file is missing or short; otherwise 1.
    int Start() override;
    int Stop() override;
    // A frame of another size than the one started for, or before a start, is left as it is.
    // Always 1.
    int ProcessFrame(const FrameView& frame) override;

private:
    struct State {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> atlas;  // empty while stopped
        Rand rand;                   // never seeded: the sequence of seed 1
    };

    static void Jitter(const FrameView& frame, int shift);
    static void Dust(const FrameView& frame, State& state);

    const std::string atlasFile_;
    Guarded<State> state_;
};
