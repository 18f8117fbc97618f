#pragma once
// The cylinder head tracker ("cyltracker"): models a head as a textured cylinder, initialised
// on a face rectangle, and follows its pose (three rotations, three translations) from frame
// to frame by registering the cylinder's texture of the initialisation frame against each new
// frame, coarse to fine over an image pyramid, by reweighted least squares. It hands out the
// pose and a projection matrix with which a renderer draws objects sitting on the head.
//
// The entry points are C-style, as the face detection helpers of CylAux.h. Errors are
// reported through the calling thread's error hook (none by default: silent).
//
// Geometry: the camera is at the origin looking along +z, y points down the image; a point
// (X, Y, Z) is seen at (f X / Z, f Y / Z) from the image centre. A pose maps cylinder
// coordinates to camera coordinates; all matrices are single precision, row-major inside.
//
// Threads: a context serves one thread at a time; contexts are independent. Everything is
// allocated when the context is created, tracking allocates nothing of its own.
#include <array>

#include <opencv2/core/mat.hpp>

// Flags of cvCylCreateTrackerContext.
constexpr int kCylThreeLevels = 1;      // bit 0: three pyramid levels, else one
constexpr int kCylModelTypeMask = 14;   // model type, 0 or 2 (stored only)
constexpr int kCylMethodMask = 48;      // method, 0 or 16 (stored only)
constexpr int kCylRefreshTexture = 64;  // refresh the model texture after each track

// Error codes handed to the hook.
constexpr int kCylBadArgument = -5;
constexpr int kCylNoMemory = -4;
constexpr int kCylBadInput = -2;

// The hook sees the code, the function's name, the message and the module ("cyltracker" or
// "cylaux"). Per thread; null (the default) drops errors.
using CylErrorHook = void (*)(int code, const char* function, const char* message, const char* module);
// Any thread. Installs `hook` for the calling thread; returns the one it replaces.
CylErrorHook cvCylSetErrorHook(CylErrorHook hook);
// Any thread. Hands an error to the calling thread's hook.
void cvCylReportError(int code, const char* function, const char* message, const char* module);

// A rectangle in frame pixels.
struct CylRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// Filled by cvCylGetModelPosition.
struct CvCylHeadConfig {
    float tx = 0, ty = 0, tz = 0;     // the pose's translation
    float rx = 0, ry = 0, rz = 0;     // angles about x, y and z, radians
    std::array<float, 16> matrix{};   // the pose, column by column
};

// Filled by cvCylGetProjection.
struct CvCylProjection {
    float height = 0;                 // cylinder height
    float radius = 0;                 // cylinder radius
    std::array<float, 16> matrix{};   // projection, column by column
};

using CylMatrix = std::array<float, 16>;  // 4 x 4, row-major

struct CvCylLevel {
    bool reduced = false;            // levels 1 and 2
    cv::Mat templateIntensity;       // 8-bit
    cv::Mat templateWeight;          // 8-bit, 0 = not in the template
    cv::Mat templatePoints;          // 32-bit float x 3: the camera point each pixel shows
    CylRect templateRegion;
    cv::Mat grey;                    // the frame at this level (level 0: the context's grey frame)
    cv::Mat dx, dy;                  // 16-bit signed derivatives of grey
};

// The tracker context. Callers read it (tests inspect it); only the functions below write it.
struct CvCylTracker {
    std::array<CvCylLevel, 3> levels;
    cv::Mat warpedIntensity, warpedWeight, warpedPoints;  // frame size
    CylRect warpedRegion;
    cv::Mat referenceGrey;
    CylMatrix referencePose{};
    cv::Mat grey;                    // frame size
    cv::Mat texture;                 // model size
    int frameWidth = 0, frameHeight = 0, modelWidth = 0, modelHeight = 0;
    float focal = 0, radius = 0, height = 0;
    int levelCount = 1, levelsUsed = 0;
    int modelType = 0, method = 0;
    bool refreshTexture = false;
    float meanAbsResidual = 0, meanSquaredResidual = 0;
    CylMatrix motion{}, pose{}, referenceInverse{}, relativePose{}, bestMotion{};
    cv::Mat normal6, right6, solution6, normal4, right4, solution4;  // normal equations
};

// Any thread. flags: see above. Null (and an error) for a size below 1, a method other than 0
// or 16, a model type other than 0 or 2, or when memory runs out.
CvCylTracker* cvCylCreateTrackerContext(int frameWidth, int frameHeight, int modelWidth, int modelHeight,
                                        int flags);
// Releases the context and sets *context to null; null is fine.
void cvCylReleaseTrackerContext(CvCylTracker** context);
// frame: 8-bit, 3 channels (R,G,B order for the grey conversion), the context's frame size.
// Of depth, height and focal exactly two are given (above 0), the third 0; or depth with one
// of the others. 0, or -2 on error.
int cvCylInitModel(CvCylTracker* context, const cv::Mat* frame, int x, int y, int width, int height, float depth,
                   float cylinderHeight, float focal);
// 0 when the pose was updated, -2 otherwise (the pose is then kept).
int cvCylTrackModel(CvCylTracker* context, const cv::Mat* frame);
void cvCylGetModelPosition(const CvCylTracker* context, CvCylHeadConfig* config);
void cvCylGetProjection(const CvCylTracker* context, CvCylProjection* projection);

// The integer nearest to v, ties to the even one; v must be finite and well inside int.
int CylNearest(float v);
