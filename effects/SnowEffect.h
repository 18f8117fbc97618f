#pragma once
// "Snow" of the "Dynamic" group: 1024 flakes fall from the top of the picture, settle on the
// upper edges of bright areas, fade while they rest and re-enter at the top; at most three
// flakes re-enter from the top band per frame. Snow does not react to motion.
//
// Threads: Start, Stop and SetFrameSize on the GUI thread, ProcessFrame on the frame pump
// (all under the stack's lock); the flakes are also guarded by the effect's own lock. The
// snow effects of the process share one respawn counter (atomic). DrawThumbnail on the GUI
// thread, touching only the thumbnail.
#include <array>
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
    // The base operation; a running snow carries on: every flake keeps its place in the
    // picture (the same share of the new width and height), and a resting flake moves onto
    // the bright edge nearest to it at the first frame of the new size.
    int SetFrameSize(int oldWidth, int oldHeight, int newWidth, int newHeight) override;
    // A frame before Start, or of another size than the effect's, is left as it is. 1.
    int ProcessFrame(const FrameView& frame) override;

    // Any thread: how many frame pixels one pixel of the snow spans at this frame size. The
    // snow's lengths (flake radius, fall, drift, bands, the window's steps) are pixels of a
    // 320 x 240 frame, the output's default size; a larger frame scales them by the square
    // root of its area's ratio to that, a smaller one keeps them as they are.
    static double Scale(int width, int height);

private:
    struct State {
        std::vector<Flake> flakes;  // empty while stopped
        cv::Mat surface;            // 255 where the picture is bright
        Rand rand;
        bool resized = false;  // the flakes were carried to a new size since the last frame
    };
    // The snow's lengths at one frame size, in frame pixels: those of -2 to 10 snow pixels,
    // all the snow measures.
    class Lengths {
    public:
        explicit Lengths(double scale);
        int operator()(int length) const { return pixels_[size_t(length - kShortest)]; }
        double scale() const { return scale_; }

    private:
        static constexpr int kShortest = -2, kLongest = 10;
        double scale_;
        std::array<int, kLongest - kShortest + 1> pixels_{};
    };

    static void MakeSurface(const FrameView& frame, cv::Mat& surface);
    static int WindowSum(const cv::Mat& surface, int x, int y, const Lengths& lengths);
    static void Respawn(Flake& flake, int width, int height, const Lengths& lengths, Rand& rand);
    static void Draw(const FrameView& frame, const Flake& flake, const Lengths& lengths);
    static void Settle(Flake& flake, const cv::Mat& surface, const Lengths& lengths);
    // Moves one flake; false when it is not drawn in this frame.
    static bool Move(Flake& flake, const cv::Mat& surface, const Lengths& lengths, int& reentries, Rand& rand);

    Guarded<State> state_;
};
