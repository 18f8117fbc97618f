#pragma once
// What the 3D masks need of a head tracker: face detection on the small frame, the cylinder
// model's initialisation and tracking, and the pose and projection read-outs (see CylTracker.h
// and CylAux.h for their meaning). CylHeadTracker is the real one; tests script poses through
// their own.
//
// Threads: one thread at a time (the effect's Start on the GUI thread, its frames on the frame
// pump, never at once).
#include <string>

#include <opencv2/core/types.hpp>

#include "effects/CylTracker.h"

namespace cv {
class Mat;
}

class IHeadTracker {
public:
    virtual ~IHeadTracker() = default;
    // Loads the face detector's cascade; false when it cannot be loaded.
    virtual bool LoadCascade(const std::string& path) = 0;
    // Creates the tracker for 176 x 144 frames (model 100 x 50, three pyramid levels).
    virtual bool CreateContext() = 0;
    // frame: 176 x 144, B,G,R, rows top-down. 1 with the face's rectangle, else 0.
    virtual int DetectFace(const cv::Mat& frame, CylRect* face) = 0;
    // As DetectFace, looking only in `area` of the frame for a face whose rectangle is
    // minHeight to maxHeight pixels high: whether a followed face is still near its model. A
    // tracker that cannot narrow its search looks in the whole frame.
    virtual int DetectFaceNear(const cv::Mat& frame, const cv::Rect& area, int minHeight, int maxHeight,
                               CylRect* face) {
        (void)area, (void)minHeight, (void)maxHeight;
        return DetectFace(frame, face);
    }
    virtual int InitModel(const cv::Mat& frame, const CylRect& face, float depth, float height, float focal) = 0;
    virtual int TrackModel(const cv::Mat& frame) = 0;
    virtual void GetModelPosition(CvCylHeadConfig* config) = 0;
    virtual void GetProjection(CvCylProjection* projection) = 0;
    virtual float GetFocalLength() const = 0;
};
