#pragma once
// The 3D masks: finds the face, follows the head with the cylinder head tracker and draws,
// with legacy OpenGL into an offscreen EGL pbuffer at least of the frame's size, the frame as
// a background and a 3D object on the tracked head, then reads the picture back into the frame.
// Kind 0 (robot head) replaces the whole picture, 1 puts a halo above the head, 2 and 4..7 wrap
// a picture around the head, 3 is a nose. Pictures, thumbnails and the face cascade are files
// of the data tree's "effect_data/3dmasks/".
//
// Threads: Start, Stop and SetFrameSize on the thread that changes the stack (the GUI thread),
// ProcessFrame on the frame pump; the stack never runs them at once, so the effect adds no lock
// of its own. The OpenGL context is current on a thread only inside one of these calls.
// DrawThumbnail and the rest on the GUI thread.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <opencv2/core/mat.hpp>

#include "effects/BuiltInThumbnail.h"
#include "effects/CylTracker.h"
#include "effects/TextureLoader.h"
#include "pipeline/BaseVideoEffect.h"
#include "platform/RectLTRB.h"
#include "platform/image/CxImage.h"

class EglPbufferContext;
class IHeadTracker;
struct GLUquadric;

class CMask3DEffect : public CBaseVideoEffect {
public:
    static constexpr int kRobohead = 0, kHalo = 1, kCat = 2, kNose = 3, kMonster = 4, kKnight = 5, kAlien = 6,
                         kPumpkin = 7;
    static constexpr int kSmallWidth = 176, kSmallHeight = 144;

    using Clock = std::function<uint32_t()>;
    using TrackerFactory = std::function<std::unique_ptr<IHeadTracker>()>;
    // What tests replace: the tracker (default: CylHeadTracker), the millisecond clock
    // (default: TickCount) and the data folder (default: the data tree's, ending in '/').
    struct Seams {
        TrackerFactory tracker;
        Clock clock;
        std::string dataFolder;
    };

    CMask3DEffect(CEffectSubCategory* subCategory, std::string group, std::string name, std::string creator,
                  int64_t creationTime, int kind, Seams seams = {});
    ~CMask3DEffect() override;

    // Any thread. The data tree's folder of the masks, with its trailing '/'.
    static std::string DefaultDataFolder();
    // Any thread. The file names of a kind's thumbnail and texture ("" for none).
    static const char* ThumbnailFileName(int kind);
    int GetKind() const { return kind_; }

    int HasThumbnail() override;
    // Loads the thumbnail once; still == 0, or no thumbnail, draws nothing and returns 0.
    int DrawThumbnail(int still, int pictureIndex, QPainter* painter, EffectRect target, int* displayTime) override;
    int LoadPersistentSettings(CXmlProfile* profile) override;
    int SavePersistentSettings(CXmlProfile* profile) override;
    // Builds the rendering context, textures, detector and tracker for the frame size; 1 at
    // once for 0 x 0 or the size already started. 0 when something cannot be made (a missing
    // cascade also makes every later frame return 0), or when the frame exceeds what a texture
    // or pbuffer may hold.
    int Start() override;
    // Releases everything Start made. 1.
    int Stop() override;
    // The base, then for a new size other than 0 x 0: a started effect goes on at that size
    // (the head followed as before, only the pbuffer and the frame's texture grown when the
    // size exceeds them), another one is started. 0 when the rendering cannot be made at the
    // new size (the effect is then stopped).
    int SetFrameSize(int oldWidth, int oldHeight, int newWidth, int newHeight) override;
    // Draws the kind's scene over the frame. 0 without drawing after a missing cascade, when
    // not started, or for a frame of another size than the started one; else 1.
    int ProcessFrame(const FrameView& frame) override;

    // Frame-pump thread, or while no frame runs: the tracking state, for tests.
    struct TrackingState {
        int initResult;
        int trackResult;
        int streak;
        bool initialised;
        CvCylHeadConfig smoothedPose;
        float smoothedHeight;
        float smoothedRadius;
        CylRect face;  // the steady face of the detections, small-frame pixels
    };
    TrackingState GetTrackingState() const;

    // The projection for the tracker's focal length and the small frame it tracks as the
    // picture shows it: 144 rows, and as many columns as the tracked shape gives them (176 times
    // TrackedPixelAspect), narrowed to the tracked window's share of the picture; column by
    // column.
    std::array<float, 16> GetProjectionMatrix() const;
    // How many times wider than tall a small-frame pixel stands in the started picture: 1 for
    // 11:9, 1.09 for 4:3, 1.45 for 16:9; 1 when not started.
    float SmallPixelAspect() const;
    // A model fitted before the picture changed shape is followed and drawn in the shape it
    // was fitted in, until a fit at the new shape replaces it: the tracker is given the place
    // of the fitted picture in the new one (TrackedWindow), where the face lies as it was
    // fitted, so the tracker need not bend its model to a stretched face.
    bool CarriedOverShape() const;
    // Whether the carried model is followed and drawn: the fitted picture's place in the new
    // one is known from the first frame at the new shape (see TrackedWindow). Without it the
    // mask is not drawn until the fit at the new shape.
    bool CarriedPlaceKnown() const;
    // The part of the picture the tracker follows, picture pixels from the top: the whole
    // picture, or while carried over a change of shape the fitted picture as the new one shows
    // it. A movie between black bars lies in both pictures as large as it fits, so the fitted
    // picture is scaled and moved so that its movie covers the new picture's (and may reach
    // beyond the new picture, where the tracker goes on seeing the last frame in the fitted
    // shape: the bars it had there, or the part of the scene the new shape cuts off); a
    // picture without bars in both is the same scene cut to each shape. Bars that leave the
    // movie another shape than at the fit leave the place unknown (an empty window).
    RectLTRB TrackedWindow() const;
    // How many times wider than tall a pixel of the small frame the tracker follows stands in
    // the picture: SmallPixelAspect, or while carried, that of the picture the model was fitted
    // in.
    float TrackedPixelAspect() const;

    // A face of the small frame of an old x old picture where it lies in the small frame of
    // the same scene cut to the new shape around its centre and scaled.
    static CylRect ScaleFaceToCover(const CylRect& face, int oldWidth, int oldHeight, int newWidth, int newHeight);

private:
    enum Texture { kHeadTexture, kBackgroundTexture, kCatTexture, kMonsterTexture, kKnightTexture, kAlienTexture,
                   kPumpkinTexture, kFrameTexture, kTextureCount };

    bool CreateRenderWindow(int width, int height);
    void DestroyRenderWindow();
    // The context, its textures and the quadric; the tracking state stays.
    void ReleaseRendering();
    // The pbuffer and the frame's texture grown to hold the size, the tracking state carried
    // over; false (stopped) when they cannot be made.
    bool FollowSize(int width, int height);
    // The pbuffer and the frame's texture grown to hold the size (never shrunk), the rest of
    // the rendering kept; false when they cannot be made.
    bool ResizeRendering(int width, int height);
    bool SetUpTextures();
    // With the context current: the frame's texture for the pbuffer's size, made when it has
    // none of that size; false when the size exceeds what a texture may hold.
    bool SetUpFrameTexture();
    // Looks for the face in the top-down picture (see DetectionSize); true when the model is to
    // be fitted on face_ (small-frame pixels): the steady detection that ends a streak, or the
    // first face found near the model at a new size. A face where the model lies ends the
    // streak without a fit (see ModelLiesAt).
    bool DetectStableFace(const cv::Mat& picture);
    // Looks for the face in detection_: while a model is followed only around it, for a face
    // VerifyModel finds there, else in the whole picture. 1 with `box` (detection pixels).
    int LookForFace(CylRect* box);
    // At the first frame after a change of shape: where the fitted picture lies in this one.
    void PlaceCarriedWindow(const cv::Mat& picture);
    void TrackFrame(const cv::Mat& picture);
    // Whether the followed model lies where `face` (small-frame pixels) does, within a
    // `parts`th of its size; false when no model is followed.
    bool ModelLiesAt(const CylRect& face, int parts) const;
    // The followed model's face in the present small frame (`inTracked`: in the picture the
    // tracker is given, the carried window's while carried); false when there is none or its
    // place in this picture is not known (carried over a change of shape, not yet placed).
    bool ModelRect(cv::Rect2f* rect, bool inTracked = false) const;
    // After each detection while a model is drawn: counts the looks that do not find a face
    // (`found`, small-frame pixels, or null) where the model is while its part of the picture
    // no longer looks as when the face was last found there, and lets the model go at the
    // second in a row.
    void VerifyModel(const CylRect* found);
    // The model's part of the tracked picture (moved `aside` small-frame pixels), small, grey,
    // its mean taken off; empty when there is none.
    cv::Mat ModelLook(cv::Point aside = {}) const;
    // Whether the model's part, or one a pixel or two aside, looks as at the last confirmation.
    bool LooksAsVerified() const;
    void Smooth();
    void RenderMask(const FrameView& frame);
    // The frame as the background of kinds 1..7; false when nothing is tracked.
    bool DrawFrameBackground(const FrameView& frame);
    void LoadTrackedView(float* height, float* radius);
    void DrawRobohead();
    void DrawHalo(const FrameView& frame);
    void DrawTexturedMask(const FrameView& frame);
    void DrawNose(const FrameView& frame);
    void DrawRobotEye(float x, float q, float p);

    const int kind_;
    Seams seams_;
    CBuiltInThumbnail thumbnail_;  // GUI thread

    std::unique_ptr<IHeadTracker> tracker_;
    cv::Mat small_;      // 176 x 144, B,G,R, top-down
    cv::Mat detection_;  // the picture the detector is given, B,G,R, top-down
    std::string cascadePath_;
    int errorState_ = 0;
    int initResult_ = -2;
    int trackResult_ = -2;
    int streak_ = 0;
    int misses_ = 0;  // detections in a row that did not find the face where the model is
    bool letGo_ = false;  // the model was let go; the next fit is drawn at once where it lies
    cv::Mat verifiedLook_;  // ModelLook when the face was last found where the model is
    bool firstAtNewSize_ = false;  // no detection since the last change of size
    CylRect face_;
    CvCylHeadConfig pose_;
    uint32_t lastDetection_ = 0;

    std::unique_ptr<EglPbufferContext> context_;
    struct QuadricDeleter {
        void operator()(GLUquadric* quadric) const;
    };
    std::unique_ptr<GLUquadric, QuadricDeleter> quadric_;
    TextureLoader loader_;
    std::array<TextureRecord, kTextureCount> textures_{};

    bool initialised_ = false;
    CvCylHeadConfig smoothed_;
    CvCylProjection initialProjection_;  // its height and radius are smoothed
    float firstFocal_ = 0;
    int fittedFaceHeight_ = 0;  // small-frame rows of the face the model was fitted on
    int fittedWidth_ = 0;  // the picture the model was fitted in; 0 before the first fit
    int fittedHeight_ = 0;
    cv::Rect fittedContent_;  // the movie's part of the fitted picture, between its bars
    bool carriedPlaced_ = false;  // carriedWindow_ measured at the present shape
    cv::Rect2f carriedWindow_;    // the fitted picture in the present one; empty: unknown
    cv::Mat carried_;  // 176 x 144 of TrackedWindow while carried over a change of shape

    int startedWidth_ = 0;
    int startedHeight_ = 0;
};
