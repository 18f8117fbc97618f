#include "effects/Mask3DEffect.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "app/CoverScale.h"
#include "app/Tick.h"
#include "app/Utilities.h"
#include "effects/EffectData.h"
#include "effects/CylAux.h"
#include "effects/CylHeadTracker.h"
#include "effects/EglPbufferContext.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// While a face is followed, the detector looks again this often, to see that the face is
// still where the model is; the model is let go at the second look in a row that does not
// find it there (within half a second of the face leaving at 25 or 30 frames a second), so a
// mask never stays where no face is.
constexpr uint32_t kDetectionPeriodMs = 200;
constexpr int kMissesToLose = 2;
// The model's part of the tracked picture, grey, its mean taken off, kLookSide pixels square:
// a face's look changes less than kLookChange (mean absolute difference) as it moves and
// turns, a cut to another shot or a blank picture more. The tracker follows a face a pixel or
// two of the small frame off, which for a small face (an eighth of a 16:9 picture's height is
// 11 x 16 pixels there) changes its part's look more than a cut does; so the look is also
// taken up to kLookSlack pixels aside in each direction, and the likest counts.
constexpr int kLookSide = 16;
constexpr double kLookChange = 24;
constexpr int kLookSlack = 2;
// A face found where the followed model is: its middle within kFoundOffCentre of the model's
// size from the model's, its height kLeastFoundHeight to kMostFoundHeight times the model's (a
// head moving or turning moves the detector's box that much against the model; a cut to
// another face or shot does more).
constexpr float kFoundOffCentre = 0.5f, kLeastFoundHeight = 0.6f, kMostFoundHeight = 1.6f;
// The detection behind a face's box is less than this much larger than the box (the box is the
// detection shrunk by a tenth of its size on each side in the detector's picture, see CylAux.h).
constexpr float kDetectionPerBox = 1.25f;
constexpr int kSteadyDetections = 5;
// 50 degrees, with pi taken as 3.1415.
constexpr float kLostAngle = 0.872638888888889f;
constexpr float kDepth = 0.5f, kFirstHeight = 0.2f;

struct KindFiles {
    const char* thumbnail;
    int texture;  // index into the texture records, -1 for none
};

// By kind; the texture indices follow the records' order (head, background, cat, monster,
// knight, alien, pumpkin, frame).
constexpr KindFiles kKinds[] = {
    {"thumb_zindal.png", 0}, {"thumb_halo.png", -1},    {"thumb_cat.png", 2},    {"thumb_nose.png", -1},
    {"thumb_monster.png", 3}, {"thumb_knight.png", 4}, {"thumb_alien.png", 5}, {"thumb_pumpkin.png", 6},
};

// The seven picture files, in the texture records' order.
constexpr const char* kTextureFiles[] = {"robohead.bmp", "robohead_bkgnd.jpg", "cat_mask.tga", "monster.tga",
                                         "knight.tga",   "alien.tga",          "pumpkin.tga"};

// The frame texture's side for a frame side: 256, 512 or 1024, beyond that the next power of
// two OpenGL allows; 0 when none does.
int FrameTextureSide(int side, int maxSize) {
    int texture = 256;
    while (texture < side) texture *= 2;
    return texture <= maxSize ? texture : 0;
}

// A solid torus around the z axis: tube radius `tube`, ring radius `ring`, 8 sides, 15 rings.
void SolidTorus(float tube, float ring) {
    constexpr int kSides = 8, kRings = 15;
    const float ringDelta = 2 * kPi / kRings, sideDelta = 2 * kPi / kSides;
    for (int i = 0; i < kRings; ++i) {
        const float theta0 = float(i) * ringDelta, theta1 = theta0 + ringDelta;
        glBegin(GL_QUAD_STRIP);
        for (int j = 0; j <= kSides; ++j) {
            const float phi = float(j) * sideDelta;
            const float cosPhi = std::cos(phi), sinPhi = std::sin(phi), distance = ring + tube * cosPhi;
            for (const float theta : {theta1, theta0}) {
                const float c = std::cos(theta), s = std::sin(theta);
                glNormal3f(c * cosPhi, -s * cosPhi, sinPhi);
                glVertex3f(c * distance, -s * distance, tube * sinPhi);
            }
        }
        glEnd();
    }
}

void SetLight(const float ambient[4]) {
    const GLfloat position[] = {1, 1, 2, 1};
    const GLfloat diffuse[] = {1, 1, 1, 1};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
}

// Light of the halo and the nose; lighting and colour material on, smooth shading.
void HaloAndNoseLight() {
    const GLfloat ambient[] = {0.5f, 0.5f, 0.5f, 1};
    SetLight(ambient);
    glEnable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);
    glShadeModel(GL_SMOOTH);
}

void Ortho(float bottom, float top) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, bottom, top, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// A quad over the whole viewport; (s, t) at the corner (1, 1).
void ViewportQuad(float s, float t) {
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glTexCoord2f(s, 0);
    glVertex2f(1, 0);
    glTexCoord2f(s, t);
    glVertex2f(1, 1);
    glTexCoord2f(0, t);
    glVertex2f(0, 1);
    glEnd();
}

// Quadric settings of every shape: inside orientation, back faces filled, flat normals.
void InsideFlat(GLUquadric* quadric) {
    gluQuadricOrientation(quadric, GLU_INSIDE);
    glPolygonMode(GL_BACK, GL_FILL);
    gluQuadricNormals(quadric, GLU_FLAT);
}

void MoveToward(float& value, float target) { value = value - (value - target) / 7; }

// The picture the detector looks at: the frame at its own proportions, 288 rows high, so that
// a face keeps its shape whatever the frame's (the small frame squeezes a 16:9 one 1.45 times
// across) and is large enough to be found also when the movie takes only the middle of a
// barred frame. At most four times as wide as high.
constexpr int kDetectionHeight = 288, kMaxDetectionWidth = 4 * kDetectionHeight;

cv::Size DetectionSize(int width, int height) {
    const long across = std::lrint(double(kDetectionHeight) * width / height);
    return {int(std::clamp(across, 1L, long(kMaxDetectionWidth))), kDetectionHeight};
}

// A box of the detection picture in small-frame pixels, which stand the small frame's pixel
// aspect wider than tall in the picture: a square box, a square face, becomes that much
// narrower there.
CylRect DetectionToSmall(const CylRect& box, cv::Size detection) {
    const float sx = float(CMask3DEffect::kSmallWidth) / float(detection.width);
    const float sy = float(CMask3DEffect::kSmallHeight) / float(detection.height);
    return {int(std::lrint(float(box.x) * sx)), int(std::lrint(float(box.y) * sy)),
            std::max(1, int(std::lrint(float(box.width) * sx))), std::max(1, int(std::lrint(float(box.height) * sy)))};
}

// The movie's part of a top-down picture: the picture less the black bars the pipeline puts
// beside or above and below a movie of another shape, or the movie brings in its own. A bar
// is dark from the picture's edge to a straight inner edge where the movie begins, and the
// movie lies in the middle, so the bars on opposite sides are equally deep. Many of a bar's
// lines end at its inner edge: not those where the movie goes on dark (its dark edges and
// corners), nor those cut short by looks drawn before the mask (a text, the clock, a drawing,
// which may cover two thirds of a 4:3 bar and end straight inside it). So a bar is as deep as
// the deepest run at which a tenth of the lines on both sides end (within kBarSlack pixels),
// or a quarter of those on one side while a tenth of the other side's reach as deep; only
// lines that meet the movie count (across a pillarbox the bars' own columns are dark from top
// to bottom). A pixel is dark when none of its colours is brighter than a bar's black after
// the codec.
constexpr int kBarLevel = 24, kBarSlack = 2;

bool DarkPixel(const cv::Vec3b& pixel) { return std::max({pixel[0], pixel[1], pixel[2]}) <= kBarLevel; }

// The dark runs from one edge, deepest first: along `lines` lines from `first` on, each
// `across` from the last, counted `in` pixel by pixel, no further than half the picture's
// `depth`; lines dark that far are left out.
std::vector<int> DarkRuns(const cv::Mat& picture, cv::Point first, cv::Point across, cv::Point in, int lines,
                          int depth) {
    const int most = (depth - 1) / 2;
    std::vector<int> runs;
    runs.reserve(size_t(lines));
    for (int line = 0; line < lines; ++line) {
        cv::Point at = first + across * line;
        int run = 0;
        while (run < most && DarkPixel(picture.at<cv::Vec3b>(at))) ++run, at += in;
        if (run < most) runs.push_back(run);
    }
    std::sort(runs.begin(), runs.end(), std::greater<>());
    return runs;
}

// Of the runs (deepest first): how many end at most kBarSlack above `bar` and the shallowest of
// them, and how many reach that far.
struct BarLines {
    size_t ending, reaching;
    int shallowest;
};

BarLines LinesAt(const std::vector<int>& runs, int bar) {
    const auto deeper = std::lower_bound(runs.begin(), runs.end(), bar, std::greater<>());
    const auto reached = std::upper_bound(runs.begin(), runs.end(), bar - kBarSlack, std::greater<>());
    return {size_t(reached - deeper), size_t(reached - runs.begin()), reached == deeper ? bar : *(reached - 1)};
}

// Whether `count` is at least a `parts`th of the runs.
bool AtLeast(size_t count, const std::vector<int>& runs, size_t parts) { return count * parts >= runs.size(); }

// The deepest bar the runs of one edge end at and the other's runs bear out; 0 for none.
int BarFrom(const std::vector<int>& one, const std::vector<int>& other) {
    for (const int bar : one) {
        const BarLines here = LinesAt(one, bar), there = LinesAt(other, bar);
        const bool both = AtLeast(here.ending, one, 10) && AtLeast(there.ending, other, 10);
        const bool reached = AtLeast(here.ending, one, 4) && AtLeast(there.reaching, other, 10);
        if (both || reached) return here.shallowest;
    }
    return 0;
}

// The depth of the bars on two opposite edges.
int BarDepth(const std::vector<int>& one, const std::vector<int>& other) {
    if (one.empty() || other.empty()) return 0;
    return std::max(BarFrom(one, other), BarFrom(other, one));
}

// The depth of the bars above and below the movie, counting the columns `across` from either
// side inward, and beside it, counting the rows `down` inward.
int BarsDown(const cv::Mat& picture, int across) {
    const int w = picture.cols, h = picture.rows, lines = w - 2 * across;
    return BarDepth(DarkRuns(picture, {across, 0}, {1, 0}, {0, 1}, lines, h),
                    DarkRuns(picture, {across, h - 1}, {1, 0}, {0, -1}, lines, h));
}

int BarsAcross(const cv::Mat& picture, int down) {
    const int w = picture.cols, h = picture.rows, lines = h - 2 * down;
    return BarDepth(DarkRuns(picture, {0, down}, {0, 1}, {1, 0}, lines, w),
                    DarkRuns(picture, {w - 1, down}, {0, 1}, {-1, 0}, lines, w));
}

// Looks in the bars beside a movie look like bars above and below it, and the other way
// round: the bars across are measured on the rows between those found above and below, and
// those above and below again on the columns between the bars across.
cv::Rect MovieContent(const cv::Mat& picture) {
    const int w = picture.cols, h = picture.rows;
    if (w < 2 || h < 2) return {0, 0, w, h};
    const int across = BarsAcross(picture, BarsDown(picture, 0));
    const int down = BarsDown(picture, across);
    return {across, down, w - 2 * across, h - 2 * down};
}

}  // namespace

CMask3DEffect::CMask3DEffect(CEffectSubCategory* subCategory, std::string group, std::string name,
                             std::string creator, int64_t creationTime, int kind, Seams seams)
    : CBaseVideoEffect(subCategory, std::move(group), std::move(name), std::move(creator), creationTime,
                       kBuiltInEffect, 0, kZOrderDefault),
      kind_(kind),
      seams_(std::move(seams)),
      thumbnail_((seams_.dataFolder.empty() ? DefaultDataFolder() : seams_.dataFolder) + "images/" +
                 ThumbnailFileName(kind)) {
    if (!seams_.tracker) seams_.tracker = [] { return std::make_unique<CylHeadTracker>(); };
    if (!seams_.clock) seams_.clock = TickCount;
    if (seams_.dataFolder.empty()) seams_.dataFolder = DefaultDataFolder();
}

CMask3DEffect::~CMask3DEffect() { Stop(); }

void CMask3DEffect::QuadricDeleter::operator()(GLUquadric* quadric) const { gluDeleteQuadric(quadric); }

std::string CMask3DEffect::DefaultDataFolder() { return DefaultEffectDataFolder() + "effect_data/3dmasks/"; }

const char* CMask3DEffect::ThumbnailFileName(int kind) {
    return kind >= 0 && kind < int(std::size(kKinds)) ? kKinds[kind].thumbnail : "";
}

// ---- Effect interface ------------------------------------------------------------------------

int CMask3DEffect::HasThumbnail() { return 1; }

int CMask3DEffect::DrawThumbnail(int still, int, QPainter* painter, EffectRect target, int*) {
    return thumbnail_.Draw(still, painter, target);
}

int CMask3DEffect::LoadPersistentSettings(CXmlProfile*) { return 1; }

int CMask3DEffect::SavePersistentSettings(CXmlProfile*) { return 1; }

int CMask3DEffect::Start() {
    int width = 0, height = 0;
    GetFrameSize(&width, &height);
    if ((width == 0 && height == 0) || (width == startedWidth_ && height == startedHeight_)) return 1;
    Stop();
    cascadePath_ = seams_.dataFolder + "haarcascade_frontalface_alt2.xml";
    tracker_ = seams_.tracker();
    if (!tracker_ || !tracker_->LoadCascade(cascadePath_)) {
        errorState_ = -2;
        tracker_.reset();
        return 0;
    }
    initialised_ = false;
    smoothed_ = {};
    initialProjection_ = {};
    firstFocal_ = 0;
    fittedWidth_ = fittedHeight_ = fittedFaceHeight_ = 0;
    fittedContent_ = {};
    carriedPlaced_ = false;
    carriedWindow_ = {};
    carried_.release();
    textures_[kFrameTexture] = {};
    small_.create(kSmallHeight, kSmallWidth, CV_8UC3);
    if (!CreateRenderWindow(width, height) || !SetUpTextures() || !tracker_->CreateContext()) {
        Stop();
        return 0;
    }
    streak_ = 0;
    initResult_ = trackResult_ = -2;
    lastDetection_ = seams_.clock();
    startedWidth_ = width;
    startedHeight_ = height;
    return 1;
}

int CMask3DEffect::Stop() {
    tracker_.reset();
    small_.release();
    carried_.release();
    detection_.release();
    ReleaseRendering();
    startedWidth_ = startedHeight_ = 0;
    return 1;
}

void CMask3DEffect::ReleaseRendering() {
    // The context takes its textures along; the records must not keep their names, which a
    // later context hands out again.
    if (context_) {
        if (EglPbufferContext::Current current = context_->MakeCurrent()) {
            for (TextureRecord& record : textures_) loader_.DeleteTexture(record);
        }
    }
    for (TextureRecord& record : textures_) record.name = 0;
    textures_[kFrameTexture] = {};
    quadric_.reset();
    DestroyRenderWindow();
}

int CMask3DEffect::SetFrameSize(int oldWidth, int oldHeight, int newWidth, int newHeight) {
    CBaseVideoEffect::SetFrameSize(oldWidth, oldHeight, newWidth, newHeight);
    if (newWidth == 0 && newHeight == 0) return 1;
    if (!tracker_ || startedWidth_ == 0 || startedHeight_ == 0) {
        Stop();
        return Start();
    }
    if (newWidth == startedWidth_ && newHeight == startedHeight_) return 1;
    return FollowSize(newWidth, newHeight) ? 1 : 0;
}

// The head goes on being followed at the new size: the tracker works on the small frame, so
// it stays as it is; only the picture the mask is drawn into changes size. The face kept for
// the detections is cut and scaled as the picture is (the same scene at another size), and
// detection starts at once to fit the model to the new picture.
bool CMask3DEffect::FollowSize(int width, int height) {
    face_ = ScaleFaceToCover(face_, startedWidth_, startedHeight_, width, height);
    // The last frame followed in the fitted shape, under the carried window: where the window
    // reaches beyond a new picture the tracker goes on seeing it, the bars the fitted picture
    // had there or the part of the scene the new shape cuts off. Once carried, the window
    // keeps what it last showed there.
    if (!CarriedOverShape()) small_.copyTo(carried_);
    if (!ResizeRendering(width, height)) {
        Stop();
        return false;
    }
    startedWidth_ = width;
    startedHeight_ = height;
    // The scene lies otherwise in the small frame now (cut or barred to the new shape): the
    // next frames look for the face at once, and the model is fitted anew on the first face
    // found near it, or else on the first steady detection (see ModelLiesAt). Until then the
    // model it has goes on being followed and drawn in the proportions it was fitted in (see
    // TrackedWindow).
    streak_ = 0;
    lastDetection_ = seams_.clock() - kDetectionPeriodMs - 1;
    firstAtNewSize_ = true;
    carriedPlaced_ = false;
    carriedWindow_ = {};
    return true;
}

CylRect CMask3DEffect::ScaleFaceToCover(const CylRect& face, int oldWidth, int oldHeight, int newWidth,
                                        int newHeight) {
    const RectLTRB crop = CoverCropRect(oldWidth, oldHeight, newWidth, newHeight);
    if (crop.width() <= 0 || crop.height() <= 0) return face;
    // Small-frame units to the old frame's pixels, less the cut, to the new small frame.
    const float sx = float(oldWidth) / float(crop.width()), sy = float(oldHeight) / float(crop.height());
    const float left = float(crop.left) * kSmallWidth / float(oldWidth);
    const float top = float(crop.top) * kSmallHeight / float(oldHeight);
    return {int(std::lrint((float(face.x) - left) * sx)), int(std::lrint((float(face.y) - top) * sy)),
            int(std::lrint(float(face.width) * sx)), int(std::lrint(float(face.height) * sy))};
}

CMask3DEffect::TrackingState CMask3DEffect::GetTrackingState() const {
    return {initResult_, trackResult_, streak_, initialised_, smoothed_, initialProjection_.height,
            initialProjection_.radius, face_};
}

// ---- Rendering context and textures ----------------------------------------------------------

bool CMask3DEffect::CreateRenderWindow(int width, int height) {
    context_ = EglPbufferContext::Create(width, height);
    return context_ != nullptr;
}

void CMask3DEffect::DestroyRenderWindow() { context_.reset(); }

bool CMask3DEffect::SetUpTextures() {
    EglPbufferContext::Current current = context_->MakeCurrent();
    if (!current) return false;
    quadric_.reset(gluNewQuadric());
    if (!quadric_ || !SetUpFrameTexture()) return false;
    loader_.SetFilter(TextureLoader::kLinear);
    for (int i = 0; i < kFrameTexture; ++i) {
        loader_.DeleteTexture(textures_[i]);
        loader_.LoadFromFile(seams_.dataFolder + "images/" + kTextureFiles[i], textures_[i]);
    }
    return true;
}

bool CMask3DEffect::SetUpFrameTexture() {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    const int width = FrameTextureSide(context_->width(), maxSize);
    const int height = FrameTextureSide(context_->height(), maxSize);
    if (width == 0 || height == 0) return false;
    TextureRecord& frame = textures_[kFrameTexture];
    if (frame.name != 0 && frame.width == width && frame.height == height) return true;
    loader_.DeleteTexture(frame);
    frame.width = width;
    frame.height = height;
    frame.format = GL_RGB;
    frame.bitsPerPixel = 24;
    glGenTextures(1, &frame.name);
    loader_.SetFilter(TextureLoader::kNearest);
    loader_.Upload(frame, nullptr);
    return true;
}

// The context, the pictures' textures and the quadric do not depend on the frame's size and
// stay (reading and uploading the pictures anew took most of a change of size). The pbuffer
// and the frame's texture only grow, to the largest size seen, and a smaller frame is drawn in
// a corner of each (see RenderMask), so clients that switch back and forth between sizes make
// nothing anew.
bool CMask3DEffect::ResizeRendering(int width, int height) {
    if (!context_) return false;
    const int pbufferWidth = std::max(width, context_->width());
    const int pbufferHeight = std::max(height, context_->height());
    if ((pbufferWidth != context_->width() || pbufferHeight != context_->height()) &&
        !context_->Resize(pbufferWidth, pbufferHeight))
        return false;
    EglPbufferContext::Current current = context_->MakeCurrent();
    return current && SetUpFrameTexture();
}

// ---- Frames ----------------------------------------------------------------------------------

int CMask3DEffect::ProcessFrame(const FrameView& frame) {
    if (errorState_ != 0) return 0;
    if (!tracker_ || !context_ || frame.width() != startedWidth_ || frame.height() != startedHeight_ ||
        frame.stride() != FrameStride(frame.width()))
        return 0;
    cv::Mat picture = frame.mat();
    cv::flip(picture, picture, 0);  // now top-down
    cv::resize(picture, small_, small_.size(), 0, 0, cv::INTER_LINEAR_EXACT);
    if (CarriedOverShape() && !carriedPlaced_) PlaceCarriedWindow(picture);
    if (CarriedPlaceKnown()) {
        // The window squeezed to the small frame, sampled as the resize samples the picture;
        // outside the picture it keeps what the tracker saw there last (see FollowSize).
        const cv::Rect2f& window = carriedWindow_;
        const float sx = window.width / kSmallWidth, sy = window.height / kSmallHeight;
        const cv::Matx23f toPicture(sx, 0, window.x + 0.5f * sx - 0.5f, 0, sy, window.y + 0.5f * sy - 0.5f);
        cv::warpAffine(picture, carried_, toPicture, small_.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                       cv::BORDER_TRANSPARENT);
    }
    TrackFrame(picture);
    if (initialised_) Smooth();
    RenderMask(frame);
    return 1;
}

bool CMask3DEffect::DetectStableFace(const cv::Mat& picture) {
    lastDetection_ = seams_.clock();
    const bool firstAtNewSize = std::exchange(firstAtNewSize_, false);
    cv::resize(picture, detection_, DetectionSize(picture.cols, picture.rows), 0, 0, cv::INTER_LINEAR_EXACT);
    CylRect box;
    const bool detected = LookForFace(&box) != 0;
    const CylRect found = detected ? DetectionToSmall(box, detection_.size()) : CylRect{};
    VerifyModel(detected ? &found : nullptr);
    if (detected) {
        // A face where the followed model lies leaves it as it is. The model followed up to a
        // change of size stands for the steady detections before it: the first face found
        // near it is the face at the new size. (See ModelLiesAt.)
        const bool finer = 10 * found.height < 9 * fittedFaceHeight_;
        const bool where = (!CarriedOverShape() && ModelLiesAt(found, 20)) || (finer && ModelLiesAt(found, 5));
        const bool near = firstAtNewSize && !where && ModelLiesAt(found, 4);
        if (where || near) {
            face_ = found;
            streak_ = 0;
            return near;
        }
        const bool taken = auxStabilizeFaceRect(&face_, found.x, found.y, found.width, found.height, streak_ == 0);
        streak_ = taken ? streak_ + 1 : 0;
    } else {
        streak_ = 0;
    }
    if (streak_ < kSteadyDetections) return false;
    streak_ = 0;
    return true;
}

// The whole picture scaled to 288 rows, searched down to the smallest face, costs a frame's
// time several times over, which every look while a model is drawn would add to its frame. The
// look then only asks whether the face is still there, so it searches only where a face that
// VerifyModel finds can lie, for faces of the heights it takes.
int CMask3DEffect::LookForFace(CylRect* box) {
    cv::Rect2f model;
    if (trackResult_ != 0 || !ModelRect(&model)) return tracker_->DetectFace(detection_, box);
    const float sx = float(detection_.cols) / kSmallWidth, sy = float(detection_.rows) / kSmallHeight;
    const cv::Rect2f scaled(model.x * sx, model.y * sy, model.width * sx, model.height * sy);
    const float lowest = kLeastFoundHeight * scaled.height, highest = kMostFoundHeight * scaled.height;
    // The middle of the largest detection may lie kFoundOffCentre of the model's size off its
    // middle; the detection reaches half its side (a square) further.
    const float reach = 0.5f * kDetectionPerBox * highest;
    const float across = kFoundOffCentre * scaled.width + reach, down = kFoundOffCentre * scaled.height + reach;
    const cv::Point2f middle(scaled.x + 0.5f * scaled.width, scaled.y + 0.5f * scaled.height);
    const cv::Rect area = cv::Rect(cv::Point(int(std::floor(middle.x - across)), int(std::floor(middle.y - down))),
                                   cv::Point(int(std::ceil(middle.x + across)), int(std::ceil(middle.y + down)))) &
                          cv::Rect(0, 0, detection_.cols, detection_.rows);
    return tracker_->DetectFaceNear(detection_, area, int(std::floor(lowest)), int(std::ceil(highest)), box);
}

void CMask3DEffect::TrackFrame(const cv::Mat& picture) {
    const bool due = trackResult_ != 0 || TickElapsed(lastDetection_, seams_.clock()) > kDetectionPeriodMs ||
                     streak_ > 0;
    if (due && DetectStableFace(picture)) {
        // Later models keep the scale of the first.
        const CylRect& face = face_;
        const float carriedAspect = TrackedPixelAspect();
        initResult_ = initialised_ ? tracker_->InitModel(small_, face, kDepth, 0, firstFocal_)
                                   : tracker_->InitModel(small_, face, kDepth, kFirstHeight, 0);
        if (initResult_ == 0) {
            misses_ = 0;
            fittedFaceHeight_ = face.height;
            fittedWidth_ = startedWidth_;
            fittedHeight_ = startedHeight_;
            fittedContent_ = MovieContent(picture);
            // The drawn radius stays where it was while the smoothed one moves to the new fit's.
            initialProjection_.radius *= carriedAspect / SmallPixelAspect();
        }
        // The first model, and one fitted after the last was let go, is drawn where it lies at
        // once: the mask does not glide in from where no face is.
        if (initResult_ == 0 && (!initialised_ || std::exchange(letGo_, false))) {
            tracker_->GetModelPosition(&smoothed_);
            tracker_->GetProjection(&initialProjection_);
            if (!initialised_) firstFocal_ = tracker_->GetFocalLength();
            initialised_ = true;
        }
        if (initResult_ == 0) verifiedLook_ = ModelLook();
    }
    if (initResult_ != 0 && trackResult_ != 0) return;
    if (CarriedOverShape() && !CarriedPlaceKnown()) {
        // Not followed in a picture it does not know; the face is looked for every frame.
        trackResult_ = -2;
        return;
    }
    trackResult_ = tracker_->TrackModel(CarriedOverShape() ? carried_ : small_);
    if (trackResult_ != 0) return;
    tracker_->GetModelPosition(&pose_);
    if (std::fabs(pose_.rx) > kLostAngle || std::fabs(pose_.ry) > kLostAngle || std::fabs(pose_.rz) > kLostAngle)
        initResult_ = trackResult_ = -2;
}

// The detector's box moves by a pixel of the small frame or two, and by up to a tenth in size,
// between pictures that differ in little more than their scaling (the first frames at a new
// size, where the movie's last picture at the old size is fitted again, softer; the same movie
// at another size), and more where the face is smaller (a letterboxed movie's face in a 4:3
// picture against a 16:9 one). A model fitted anew on each such box makes the mask jump at
// every change of size. So a face found where the followed model lies leaves the model as it
// is: within a twentieth of its size (at least a pixel and a half) in the shape the model was
// fitted in, or within a fifth where the model was fitted on a finer view of the face (seen a
// tenth larger), carried over a change of shape or not. (A client that leaves for a moment
// brings the picture to 320 x 240 and back.) Otherwise, at a new size the first face found near
// the model, within a quarter, fits it there at once. A model carried over a change of shape
// and fitted on no finer view is fitted anew: its window may be taken from bars that are none.
bool CMask3DEffect::ModelLiesAt(const CylRect& face, int parts) const {
    cv::Rect2f model;
    if (trackResult_ != 0 || !ModelRect(&model)) return false;
    const float across = std::max(1.5f, model.width / float(parts));
    const float down = std::max(1.5f, model.height / float(parts));
    return std::fabs(float(face.x) - model.x) <= across && std::fabs(float(face.width) - model.width) <= across &&
           std::fabs(float(face.y) - model.y) <= down && std::fabs(float(face.height) - model.height) <= down;
}

// A face found where the drawn model is (see kFoundOffCentre).
void CMask3DEffect::VerifyModel(const CylRect* found) {
    cv::Rect2f model;
    if (!(initResult_ == 0 || trackResult_ == 0) || !ModelRect(&model)) {
        misses_ = 0;
        return;
    }
    const bool there = found && std::fabs(float(found->x) + 0.5f * float(found->width) - (model.x + 0.5f * model.width)) <=
                                    kFoundOffCentre * model.width &&
                       std::fabs(float(found->y) + 0.5f * float(found->height) - (model.y + 0.5f * model.height)) <=
                           kFoundOffCentre * model.height &&
                       float(found->height) >= kLeastFoundHeight * model.height &&
                       float(found->height) <= kMostFoundHeight * model.height;
    // The face not found where the model is, but the model's part of the picture looks as it
    // did when the face was last found there: the detector lost sight of a face that is still
    // followed (a face too small or squeezed in a picture of another shape).
    if (!there && LooksAsVerified()) return;
    misses_ = there ? 0 : misses_ + 1;
    if (there) verifiedLook_ = ModelLook();
    if (misses_ < kMissesToLose) return;
    // Let go: nothing is drawn, and the whole picture is searched every frame for a face.
    misses_ = 0;
    initResult_ = trackResult_ = -2;
    letGo_ = true;
}

bool CMask3DEffect::ModelRect(cv::Rect2f* rect, bool inTracked) const {
    if (!initialised_ || (CarriedOverShape() && !CarriedPlaceKnown())) return false;
    CvCylHeadConfig pose;
    tracker_->GetModelPosition(&pose);
    CvCylProjection cylinder;
    tracker_->GetProjection(&cylinder);
    const float f = tracker_->GetFocalLength();
    if (pose.tz <= 0 || f <= 0) return false;
    // The model's face in the small frame it is tracked in (see cvCylInitModel), then in the
    // present small frame.
    const float width = 2 * cylinder.radius * f / pose.tz, height = cylinder.height * f / pose.tz;
    cv::Rect2f model(pose.tx * f / pose.tz + 0.5f * (kSmallWidth - width),
                     pose.ty * f / pose.tz + 0.5f * (kSmallHeight - height), width, height);
    if (CarriedOverShape() && !inTracked) {
        const cv::Rect2f& window = carriedWindow_;
        const float sx = window.width / float(startedWidth_), sy = window.height / float(startedHeight_);
        model = {window.x * kSmallWidth / float(startedWidth_) + model.x * sx,
                 window.y * kSmallHeight / float(startedHeight_) + model.y * sy, model.width * sx,
                 model.height * sy};
    }
    *rect = model;
    return true;
}

cv::Mat CMask3DEffect::ModelLook(cv::Point aside) const {
    cv::Rect2f model;
    if (!ModelRect(&model, true)) return {};
    const cv::Mat& tracked = CarriedOverShape() ? carried_ : small_;
    const cv::Rect part = (cv::Rect(cv::Rect2f(model)) + aside) & cv::Rect(0, 0, tracked.cols, tracked.rows);
    if (part.width < 4 || part.height < 4) return {};
    cv::Mat grey, look;
    cv::cvtColor(tracked(part), grey, cv::COLOR_BGR2GRAY);
    cv::resize(grey, look, cv::Size(kLookSide, kLookSide), 0, 0, cv::INTER_AREA);
    look.convertTo(look, CV_32F);
    return look - cv::mean(look)[0];
}

bool CMask3DEffect::LooksAsVerified() const {
    if (verifiedLook_.empty()) return false;
    for (int dy = -kLookSlack; dy <= kLookSlack; ++dy) {
        for (int dx = -kLookSlack; dx <= kLookSlack; ++dx) {
            const cv::Mat look = ModelLook({dx, dy});
            if (!look.empty() && cv::norm(look, verifiedLook_, cv::NORM_L1) / double(look.total()) <= kLookChange)
                return true;
        }
    }
    return false;
}

// Toward the tracked pose, or back to the centre at depth 0.5 when nothing is tracked.
void CMask3DEffect::Smooth() {
    CvCylHeadConfig target;
    CvCylProjection projection = initialProjection_;
    if (trackResult_ == 0) {
        target = pose_;
        tracker_->GetProjection(&projection);
    } else {
        target.tz = kDepth;
    }
    MoveToward(smoothed_.tx, target.tx);
    MoveToward(smoothed_.ty, target.ty);
    MoveToward(smoothed_.tz, target.tz);
    MoveToward(smoothed_.rx, target.rx);
    MoveToward(smoothed_.ry, target.ry);
    MoveToward(smoothed_.rz, target.rz);
    MoveToward(initialProjection_.height, projection.height);
    MoveToward(initialProjection_.radius, projection.radius);
}

float CMask3DEffect::SmallPixelAspect() const {
    if (startedWidth_ <= 0 || startedHeight_ <= 0) return 1;
    return float(startedWidth_) * kSmallHeight / (float(startedHeight_) * kSmallWidth);
}

bool CMask3DEffect::CarriedOverShape() const {
    return initialised_ && fittedWidth_ > 0 && fittedHeight_ > 0 &&
           int64_t(fittedWidth_) * startedHeight_ != int64_t(fittedHeight_) * startedWidth_;
}

bool CMask3DEffect::CarriedPlaceKnown() const { return CarriedOverShape() && !carriedWindow_.empty(); }

RectLTRB CMask3DEffect::TrackedWindow() const {
    if (!CarriedOverShape()) return {0, 0, startedWidth_, startedHeight_};
    const cv::Rect2f& window = carriedWindow_;
    return {int(std::lrint(window.x)), int(std::lrint(window.y)), int(std::lrint(window.x + window.width)),
            int(std::lrint(window.y + window.height))};
}

void CMask3DEffect::PlaceCarriedWindow(const cv::Mat& picture) {
    carriedPlaced_ = true;
    carriedWindow_ = {};
    const cv::Rect content = MovieContent(picture);
    const cv::Rect& fitted = fittedContent_;
    if (content.empty() || fitted.empty()) return;
    const bool fittedWhole = fitted.size() == cv::Size(fittedWidth_, fittedHeight_);
    const bool whole = content.size() == picture.size();
    float scale = 0;
    if (fittedWhole && whole) {
        // The same scene cut to each shape: it covers both pictures.
        scale = std::max(float(picture.cols) / float(fittedWidth_), float(picture.rows) / float(fittedHeight_));
    } else {
        // The movie between bars: as large as it fits in both, its shape the same.
        const float fittedShape = float(fitted.width) / float(fitted.height);
        const float shape = float(content.width) / float(content.height);
        if (std::fabs(shape / fittedShape - 1) > 0.04f) return;
        scale = (float(content.width) / float(fitted.width) + float(content.height) / float(fitted.height)) / 2;
    }
    const float centreX = float(content.x) + float(content.width) / 2;
    const float centreY = float(content.y) + float(content.height) / 2;
    const float fittedX = float(fitted.x) + float(fitted.width) / 2;
    const float fittedY = float(fitted.y) + float(fitted.height) / 2;
    carriedWindow_ = {centreX - fittedX * scale, centreY - fittedY * scale, float(fittedWidth_) * scale,
                      float(fittedHeight_) * scale};
}

float CMask3DEffect::TrackedPixelAspect() const {
    if (!CarriedOverShape()) return SmallPixelAspect();
    return float(fittedWidth_) * kSmallHeight / (float(fittedHeight_) * kSmallWidth);
}

std::array<float, 16> CMask3DEffect::GetProjectionMatrix() const {
    constexpr float n = 0.1f, far = 50;
    const float f = tracker_ ? tracker_->GetFocalLength() : firstFocal_;
    const float right = n * kSmallWidth * TrackedPixelAspect() / (2 * f), top = n * kSmallHeight / (2 * f);
    // The tracked window's share of the picture across and down, and its middle's place in
    // the picture's normalised coordinates (up positive).
    float across = 1, down = 1, middleX = 0, middleY = 0;
    if (CarriedPlaceKnown() && startedWidth_ > 0 && startedHeight_ > 0) {
        const cv::Rect2f& window = carriedWindow_;
        across = window.width / float(startedWidth_);
        down = window.height / float(startedHeight_);
        middleX = 2 * (window.x + window.width / 2) / float(startedWidth_) - 1;
        middleY = 1 - 2 * (window.y + window.height / 2) / float(startedHeight_);
    }
    return {across * 2 * n / (2 * right), 0, 0, 0, 0, -down * 2 * n / (2 * top), 0, 0, middleX, middleY,
            (far + n) / (far - n), 1, 0, 0, -2 * far * n / (far - n), 0};
}

// ---- Drawing ---------------------------------------------------------------------------------

void CMask3DEffect::RenderMask(const FrameView& frame) {
    EglPbufferContext::Current current = context_->MakeCurrent();
    if (!current) return;  // the frame stays flipped
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const GLfloat lightPosition[] = {0, 0, 2, 1};
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DITHER);
    // A frame smaller than the pbuffer (see ResizeRendering) is drawn in its top-left corner,
    // and only there is it cleared: the rasterizer counts rows from the top, so the frame's
    // pixels come out exactly as in a pbuffer of the frame's own size.
    const int bottom = context_->height() - frame.height();
    glViewport(0, bottom, frame.width(), frame.height());
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, bottom, frame.width(), frame.height());
    switch (kind_) {
        case kRobohead: DrawRobohead(); break;
        case kHalo: DrawHalo(frame); break;
        case kNose: DrawNose(frame); break;
        default: DrawTexturedMask(frame); break;
    }
    glFlush();
    glPopAttrib();
    // Read bottom row first into the frame's rows of `stride` bytes: bottom-up again.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, bottom, frame.width(), frame.height(), GL_BGR, GL_UNSIGNED_BYTE, frame.data());
}

bool CMask3DEffect::DrawFrameBackground(const FrameView& frame) {
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const TextureRecord& texture = textures_[kFrameTexture];
    glBindTexture(GL_TEXTURE_2D, texture.name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);  // the frame's rows are padded to 4 bytes
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frame.width(), frame.height(), GL_BGR, GL_UNSIGNED_BYTE, frame.data());
    Ortho(1, 0);  // top row first, at the top
    ViewportQuad(float(frame.width()) / float(texture.width), float(frame.height()) / float(texture.height));
    glClear(GL_DEPTH_BUFFER_BIT);
    if (CarriedOverShape() && !CarriedPlaceKnown()) return false;
    return initResult_ == 0 || trackResult_ == 0;
}

// The tracker's view in the picture's proportions: its projection and pose; the cylinder's
// height and radius. Across, the tracker's lengths are in pixels of the small frame it
// tracks, which stand TrackedPixelAspect times wider in the picture: the head's sideways place
// and its radius grow by that much (the projection's width too), so that every shape keeps its
// proportions and the head lies where the tracker sees it.
void CMask3DEffect::LoadTrackedView(float* height, float* radius) {
    const float aspect = TrackedPixelAspect();
    const std::array<float, 16> projection = GetProjectionMatrix();
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection.data());
    CvCylHeadConfig pose;
    tracker_->GetModelPosition(&pose);
    pose.matrix[12] *= aspect;
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(pose.matrix.data());
    CvCylProjection cylinder;
    tracker_->GetProjection(&cylinder);
    *height = cylinder.height;
    *radius = cylinder.radius * aspect;
}

void CMask3DEffect::DrawTexturedMask(const FrameView& frame) {
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    if (!DrawFrameBackground(frame)) return;
    float h = 0, r = 0;
    LoadTrackedView(&h, &r);
    glRotatef(90, 1, 0, 0);
    glTranslatef(0, 0, -0.5f * h);
    glRotatef(90, 0, 0, 1);
    glColor3f(1, 1, 1);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    InsideFlat(quadric_.get());
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const int texture = kKinds[kind_].texture;
    glBindTexture(GL_TEXTURE_2D, texture >= 0 ? textures_[texture].name : 0);
    gluQuadricTexture(quadric_.get(), GL_TRUE);
    gluCylinder(quadric_.get(), r, r, h, 25, 10);
}

void CMask3DEffect::DrawHalo(const FrameView& frame) {
    glDisable(GL_LIGHTING);
    const bool tracked = DrawFrameBackground(frame);
    HaloAndNoseLight();
    if (!tracked) return;
    glDisable(GL_TEXTURE_2D);
    float h = 0, r = 0;
    LoadTrackedView(&h, &r);
    glTranslatef(0, -0.5f * h - 0.08f, 0);
    glRotatef(90, 1, 0, 0);
    glColor3f(1, 1, 0);
    SolidTorus(0.01f, 0.1f);
    glColor3f(1, 0.9f, 0);
    SolidTorus(0.01f, 0.09f);
}

void CMask3DEffect::DrawNose(const FrameView& frame) {
    HaloAndNoseLight();
    if (!DrawFrameBackground(frame)) return;
    glDisable(GL_TEXTURE_2D);
    float h = 0, r = 0;
    LoadTrackedView(&h, &r);
    glTranslatef(0, 0, -r);
    glRotatef(180, 1, 0, 0);
    glColor3f(1, 0, 0);
    glDisable(GL_CULL_FACE);
    InsideFlat(quadric_.get());
    gluQuadricTexture(quadric_.get(), GL_FALSE);
    gluCylinder(quadric_.get(), r / 4, 0, r, 25, 10);
}

void CMask3DEffect::DrawRobohead() {
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_SPECULAR);
    glShadeModel(GL_SMOOTH);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Ortho(0, 1);
    glBindTexture(GL_TEXTURE_2D, textures_[kBackgroundTexture].name);
    ViewportQuad(1, 1);
    glClear(GL_DEPTH_BUFFER_BIT);
    if (!initialised_ || (CarriedOverShape() && !CarriedPlaceKnown())) return;

    const std::array<float, 16> projection = GetProjectionMatrix();
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection.data());
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const float aspect = TrackedPixelAspect();  // as in LoadTrackedView
    glTranslatef(smoothed_.tx * aspect, smoothed_.ty, smoothed_.tz);
    glRotatef(smoothed_.rx * 45, 1, 0, 0);
    glRotatef(smoothed_.ry * 90, 0, 1, 0);
    glRotatef(smoothed_.rz * 90, 0, 0, 1);
    const float q = initialProjection_.height, p = initialProjection_.radius * aspect;

    glPushMatrix();  // head
    glColor3f(0, 0, 1);
    glRotatef(-90, 1, 0, 0);
    glTranslatef(0, 0, -0.5f * q);
    glRotatef(150, 0, 0, 1);
    glDisable(GL_CULL_FACE);
    InsideFlat(quadric_.get());
    glBindTexture(GL_TEXTURE_2D, textures_[kHeadTexture].name);
    gluQuadricTexture(quadric_.get(), GL_TRUE);
    gluCylinder(quadric_.get(), p, p, q, 25, 10);
    glPopMatrix();

    glPushMatrix();  // dome
    glTranslatef(0, -0.5f * q, 0);
    gluSphere(quadric_.get(), p, 20, 20);
    glPopMatrix();

    const float g = -0.5f * q - p, a = p / 10;
    glPushMatrix();  // antenna
    glTranslatef(0, g, 0);
    glRotatef(90, 1, 0, 0);
    gluCylinder(quadric_.get(), a, 0.5f * a, 8 * a, 5, 5);
    glPopMatrix();

    glPushMatrix();  // antenna tip
    glTranslatef(0, g - 8 * a, 0);
    gluSphere(quadric_.get(), 1.5f * a, 5, 5);
    glPopMatrix();

    DrawRobotEye(-1, q, p);
    glColorMaterial(GL_FRONT_AND_BACK, GL_SPECULAR);
    glColor3f(0, 0, 1);
    DrawRobotEye(1, q, p);
}

// One eye at side -1 (left) or 1 (right): a socket, a white ball and a black pupil.
void CMask3DEffect::DrawRobotEye(float side, float q, float p) {
    const float e = p / 3;
    glPushMatrix();
    glTranslatef(side * e, -0.2f * q, -0.9f * p - e);
    gluCylinder(quadric_.get(), e, e, e, 10, 5);
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    glColor3f(1, 1, 1);
    gluSphere(quadric_.get(), e, 10, 10);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT);
    glTranslatef(0, 0, -e);
    glColor3f(0, 0, 0);
    gluSphere(quadric_.get(), 0.1f * e, 5, 5);
    glPopMatrix();
}
