#pragma once
// "Snow" of the "Dynamic" group: 1024 flakes fall from the top of the picture, settle on the
// upper edges of bright areas, fade while they rest and re-enter at the top; at most three
// flakes re-enter from the top band per frame. Snow does not react to motion.
//
// Threads: Start, Stop and SetFrameSize on the GUI thread, ProcessFrame on the frame pump
// (all under the stack's lock); the flakes are also guarded by the effect's own lock. The
// snow effects of the process share one respawn counter (atomic). DrawThumbnail on the GUI
// thread, touching only the thumbnail.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "app/Guarded.h"
#include "platform/Rand.h"
#include "effects/BuiltInFilterEffect.h"
#include "effects/EffectData.h"

class CSnowEffect : public CBuiltInFilterEffect {
public:
    static constexpr int kFlakeCount = 1024;
    static constexpr int kMaxReentries = 3;

    struct Flake {
        int x = 1;
        int y = 1000;
        int radius = 2;
        int age = 255;
    };

    CSnowEffect(CEffectSubCategory* subCategory, std::string group, std::string name, std::string creator,
                int64_t creationTime, const std::string& dataFolder = DefaultEffectDataFolder());
    ~CSnowEffect() override;

    // The respawn counter the snow effects share: 0 at start-up, one less at every respawn of
    // a flake that left the picture or landed too low.
    static std::atomic<int32_t>& RespawnCounter();
    // Any thread: a copy of the flakes (empty while stopped).
    std::vector<Flake> GetFlakes();

    // Gives birth to the flakes (radius 2 or 3, age 255, x 1, y 1000); 1.
    int Start() override;
    int Stop() override;
    // A frame before Start, or of another size than the effect's, is left as it is. 1.
    // The base operation only: the maps follow the frame size by themselves.
    int SetFrameSize(int oldWidth, int oldHeight, int newWidth, int newHeight) override;
    int ProcessFrame(const FrameView& frame) override;

private:
    struct State {
        std::vector<Flake> flakes;  // empty while stopped
        cv::Mat surface;            // 255 where the picture is bright
        Rand rand;
    };

    static void MakeSurface(const FrameView& frame, cv::Mat& surface);
    static int WindowSum(const cv::Mat& surface, int x, int y);
    static void Respawn(Flake& flake, int width, int height, Rand& rand);
    static void Draw(const FrameView& frame, const Flake& flake);
    // Moves one flake; false when it is not drawn in this frame.
    static bool Move(Flake& flake, const cv::Mat& surface, int& reentries, Rand& rand);

    Guarded<State> state_;
};
