#pragma once
// The eight line filters of the "Lines" group: edges from the Sobel gradient (kinds 1..4) or
// the Canny detector (kinds 5..8), drawn black on white (1, 5) or white, green or red on
// black. No settings; the working images follow the frame size.
//
// Threads: Start, Stop and SetFrameSize on the GUI thread, ProcessFrame on the frame pump
// (all under the stack's lock); the images are also guarded by the effect's own lock.
// DrawThumbnail on the GUI thread, touching only the thumbnail.
#include <string>

#include <opencv2/core/mat.hpp>

#include "app/Guarded.h"
#include "effects/BuiltInFilterEffect.h"

class CLinesEffect : public CBuiltInFilterEffect {
public:
    static constexpr int kBlackGradient = 1, kWhiteGradient = 2, kGreenGradient = 3, kRedGradient = 4,
                         kBlackContours = 5, kWhiteContours = 6, kGreenContours = 7, kRedContours = 8;

    CLinesEffect(CEffectSubCategory* subCategory, std::string group, std::string name, std::string creator,
                 int64_t creationTime, int kind);
    ~CLinesEffect() override;

    // The thumbnail's file name of a kind; empty outside 1..8.
    static std::string ThumbnailFileName(int kind);
    // The edge value (0 or 255) of a Sobel pixel from its two derivatives: the integer part
    // of 0.8 × (|horizontal| + |vertical|), modulo 256, against 60.
    static uint8_t GradientEdge(int horizontal, int vertical);

    int Start() override;
    // Releases the images.
    int Stop() override;
    // The base operation (0 when it fails); 0 × 0 keeps the images; a size with exactly one
    // side 0 is refused (0, the images stay); otherwise the images are made for the size.
    int SetFrameSize(int oldWidth, int oldHeight, int newWidth, int newHeight) override;
    // A frame of another size than the images', or with no images, is left as it is. 1.
    int ProcessFrame(const FrameView& frame) override;

private:
    struct Images {
        cv::Mat horizontal;  // CV_16S
        cv::Mat vertical;    // CV_16S
        cv::Mat grey;        // CV_8U
        cv::Mat edges;       // CV_8U
        cv::Mat zeros;       // CV_8U, the dark channels of the coloured kinds
    };

    const int kind_;
    Guarded<Images> images_;
};
