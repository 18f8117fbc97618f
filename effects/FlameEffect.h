#pragma once
// "Flame" of the "Dynamic" group: a heat field fed with random hot runs along its bottom row
// spreads upward by in-place averaging and is shown through a black, red, orange, white
// palette; each channel of the picture is raised to 0.6 of the palette colour where that is
// brighter. No motion, no picture analysis. The generator is never seeded (the sequence of
// seed 1).
//
// Threads: Start, Stop and SetFrameSize on the GUI thread, ProcessFrame on the frame pump
// (all under the stack's lock); the field is also guarded by the effect's own lock.
// DrawThumbnail on the GUI thread, touching only the thumbnail.
#include <array>
#include <string>
#include <vector>

#include "app/Guarded.h"
#include "platform/Rand.h"
#include "effects/BuiltInFilterEffect.h"
#include "effects/EffectData.h"

class CFlameEffect : public CBuiltInFilterEffect {
public:
    static constexpr int kSeedChance = 8;
    static constexpr int kLongestRun = 35;
    static constexpr int kBlackEntries = 25;
    static constexpr uint8_t kHot = 254;

    using Colour = std::array<uint8_t, 3>;  // red, green, blue

    CFlameEffect(CEffectSubCategory* subCategory, std::string group, std::string name, std::string creator,
                 int64_t creationTime, const std::string& dataFolder = DefaultEffectDataFolder());
    ~CFlameEffect() override;

    // Entries 0..254 (red, green, blue); entry 255 is never used and stays black.
    static const std::array<Colour, 256>& Palette();
    // Any thread: a copy of the heat field, row r at r × width (empty before a start).
    std::vector<uint8_t> GetHeat();

    // A cold field of the effect's frame size; 1.
    int Start() override;
    // Releases the field; 1.
    int Stop() override;
    // Seeds, spreads and draws; a frame of another size than the field's, or before any
    // initialisation, is left as it is. 1.
    int ProcessFrame(const FrameView& frame) override;

private:
    struct Field {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> heat;
        Rand rand;
    };

    static void Init(Field& field, int width, int height);
    static void Seed(Field& field);
    static void Spread(Field& field);
    static void Compose(const FrameView& frame, const Field& field);

    Guarded<Field> field_;
};
