#include "effects/CylHeadTracker.h"

#include "effects/CylAux.h"
#include "effects/FaceFinder.h"

CylHeadTracker::CylHeadTracker() = default;

CylHeadTracker::~CylHeadTracker() = default;

bool CylHeadTracker::LoadCascade(const std::string& path) {
    storage_ = std::make_unique<AuxMemStorage>();
    finder_ = std::make_unique<CFaceFinder>();
    if (finder_->Load(path)) return true;
    finder_.reset();
    return false;
}

bool CylHeadTracker::CreateContext() {
    context_.reset(cvCylCreateTrackerContext(kFrameWidth, kFrameHeight, kModelWidth, kModelHeight, kFlags));
    return context_ != nullptr;
}

int CylHeadTracker::DetectFace(const cv::Mat& frame, CylRect* face) {
    return auxDetectFace(storage_.get(), finder_.get(), &frame, face, kMinFaceSide);
}

int CylHeadTracker::DetectFaceNear(const cv::Mat& frame, const cv::Rect& area, int minHeight, int maxHeight,
                                   CylRect* face) {
    return auxDetectFaceNear(storage_.get(), finder_.get(), &frame, area, minHeight, maxHeight, face, kMinFaceSide);
}

int CylHeadTracker::InitModel(const cv::Mat& frame, const CylRect& face, float depth, float height, float focal) {
    return cvCylInitModel(context_.get(), &frame, face.x, face.y, face.width, face.height, depth, height, focal);
}

int CylHeadTracker::TrackModel(const cv::Mat& frame) { return cvCylTrackModel(context_.get(), &frame); }

void CylHeadTracker::GetModelPosition(CvCylHeadConfig* config) { cvCylGetModelPosition(context_.get(), config); }

void CylHeadTracker::GetProjection(CvCylProjection* projection) { cvCylGetProjection(context_.get(), projection); }

float CylHeadTracker::GetFocalLength() const { return context_ ? context_->focal : 0; }
