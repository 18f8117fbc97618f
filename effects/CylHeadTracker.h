#pragma once
// The head tracker of the 3D masks: the cylinder tracker (CylTracker.h) with the face
// detector's storage and Haar cascade (CylAux.h, FaceFinder.h).
//
// Threads: as IHeadTracker.
#include <memory>

#include "effects/IHeadTracker.h"

struct AuxMemStorage;
class CFaceFinder;

class CylHeadTracker : public IHeadTracker {
public:
    static constexpr int kFrameWidth = 176, kFrameHeight = 144;
    static constexpr int kModelWidth = 100, kModelHeight = 50;
    static constexpr int kFlags = kCylThreeLevels;
    // The smallest face looked for, in pixels of the detection picture shrunk 1.3 times: at
    // the 288 rows the masks detect on, a face an eighth as high as the picture (a movie's
    // speaker in a wide shot) is found.
    static constexpr int kMinFaceSide = 24;

    CylHeadTracker();
    ~CylHeadTracker() override;

    bool LoadCascade(const std::string& path) override;
    bool CreateContext() override;
    int DetectFace(const cv::Mat& frame, CylRect* face) override;
    int DetectFaceNear(const cv::Mat& frame, const cv::Rect& area, int minHeight, int maxHeight,
                       CylRect* face) override;
    int InitModel(const cv::Mat& frame, const CylRect& face, float depth, float height, float focal) override;
    int TrackModel(const cv::Mat& frame) override;
    void GetModelPosition(CvCylHeadConfig* config) override;
    void GetProjection(CvCylProjection* projection) override;
    float GetFocalLength() const override;

private:
    struct ContextDeleter {
        void operator()(CvCylTracker* context) const { cvCylReleaseTrackerContext(&context); }
    };
    std::unique_ptr<AuxMemStorage> storage_;
    std::unique_ptr<CFaceFinder> finder_;
    std::unique_ptr<CvCylTracker, ContextDeleter> context_;
};
