#include "effects/CylTracker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

constexpr const char* kModule = "cyltracker";
constexpr float kPi = 3.14159265358979f;
// Projected coordinates beyond this are outside any frame and never converted to int.
constexpr float kCoordinateLimit = 1.0e6f;

thread_local CylErrorHook errorHook = nullptr;

void Fail(int code, const char* function, const char* message) {
    cvCylReportError(code, function, message, kModule);
}

// ---- 4 x 4 matrices, row-major ---------------------------------------------------------------

CylMatrix Identity() {
    CylMatrix m{};
    m[0] = m[5] = m[10] = m[15] = 1;
    return m;
}

CylMatrix Multiply(const CylMatrix& a, const CylMatrix& b) {
    CylMatrix c{};
    for (int r = 0; r < 4; ++r) {
        for (int k = 0; k < 4; ++k) {
            const float v = a[r * 4 + k];
            for (int col = 0; col < 4; ++col) c[r * 4 + col] += v * b[k * 4 + col];
        }
    }
    return c;
}

// The inverse by LU decomposition; false when singular.
bool Invert(const CylMatrix& m, CylMatrix& inverse) {
    cv::Matx44f source(m.data());
    cv::Matx44f result;
    if (cv::invert(source, result, cv::DECOMP_LU) == 0) return false;
    std::copy(result.val, result.val + 16, inverse.begin());
    return true;
}

struct Vec3 {
    float x, y, z;
};

Vec3 Transform(const CylMatrix& m, float x, float y, float z) {
    return {m[0] * x + m[1] * y + m[2] * z + m[3], m[4] * x + m[5] * y + m[6] * z + m[7],
            m[8] * x + m[9] * y + m[10] * z + m[11]};
}

float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Minus(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// The increment matrix of a motion (ωx, ωy, ωz, tx, ty, tz).
CylMatrix Increment(const float p[6]) {
    return {1, -p[2], p[1], p[3], p[2], 1, -p[0], p[4], -p[1], p[0], 1, p[5], 0, 0, 0, 1};
}

// ---- Projection ------------------------------------------------------------------------------

// Where the camera sees a camera-space point, as a level-0 pixel; false for a point on the
// camera plane, behind numbers that are not finite, or too far out to be a pixel at all.
bool Project(const CvCylTracker& c, Vec3 point, int& column, int& row) {
    // K = rows (1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1/f, 0).
    const float qz = point.z / c.focal;
    if (qz == 0 || !std::isfinite(qz)) return false;
    const float fx = point.x / qz + 0.5f * float(c.frameWidth);
    const float fy = point.y / qz + 0.5f * float(c.frameHeight);
    if (!(std::fabs(fx) < kCoordinateLimit && std::fabs(fy) < kCoordinateLimit)) return false;
    column = CylNearest(fx);
    row = CylNearest(fy);
    return true;
}

bool Inside(const cv::Mat& image, int column, int row) {
    return column >= 0 && row >= 0 && column < image.cols && row < image.rows;
}

// The cylinder's surface point for (u, s), in cylinder coordinates.
Vec3 SurfacePoint(const CvCylTracker& c, float u, float s) {
    const float angle = 2 * kPi * u;
    return {-c.radius * std::cos(angle), c.height * (s - 0.5f), -c.radius * std::sin(angle)};
}

// The angle at the axis point between the camera and the surface point, or a negative value
// when the sample faces away (cos α outside -1..1, not a number, or α above 90 degrees).
float FacingAngle(const CylMatrix& pose, Vec3 p) {
    const Vec3 s = Transform(pose, p.x, p.y, p.z);
    const Vec3 a = Transform(pose, 0, p.y, 0);
    const Vec3 sa = Minus(s, a);
    const float lengthA = std::sqrt(Dot(a, a)), lengthSA = std::sqrt(Dot(sa, sa));
    const float cosAlpha = (Dot(s, s) - Dot(sa, sa) - Dot(a, a)) / (-2 * lengthA * lengthSA);
    if (!(cosAlpha >= -1 && cosAlpha <= 1)) return -1;
    const float alpha = std::acos(cosAlpha);
    return alpha > kPi / 2 ? -1 : alpha;
}

// ---- Derivatives -----------------------------------------------------------------------------

int Reflect(int i, int n) {
    if (n == 1) return 0;
    if (i < 0) return -i;
    if (i >= n) return 2 * n - 2 - i;
    return i;
}

// 3 x 3 Sobel derivatives (order 1, 0 and 0, 1), borders mirrored without repeating the edge.
void Sobel(const cv::Mat& grey, cv::Mat& dx, cv::Mat& dy) {
    const int w = grey.cols, h = grey.rows;
    for (int y = 0; y < h; ++y) {
        const uint8_t* up = grey.ptr<uint8_t>(Reflect(y - 1, h));
        const uint8_t* mid = grey.ptr<uint8_t>(y);
        const uint8_t* down = grey.ptr<uint8_t>(Reflect(y + 1, h));
        int16_t* ox = dx.ptr<int16_t>(y);
        int16_t* oy = dy.ptr<int16_t>(y);
        for (int x = 0; x < w; ++x) {
            const int l = Reflect(x - 1, w), r = Reflect(x + 1, w);
            ox[x] = int16_t((up[r] - up[l]) + 2 * (mid[r] - mid[l]) + (down[r] - down[l]));
            oy[x] = int16_t((down[l] - up[l]) + 2 * (down[x] - up[x]) + (down[r] - up[r]));
        }
    }
}

// ---- Context ---------------------------------------------------------------------------------

void MakeMatrices(CvCylTracker& c) {
    c.motion = c.pose = c.referencePose = c.referenceInverse = c.relativePose = c.bestMotion = Identity();
    c.normal6.create(6, 6, CV_32F);
    c.right6.create(6, 1, CV_32F);
    c.solution6.create(6, 1, CV_32F);
    c.normal4.create(4, 4, CV_32F);
    c.right4.create(4, 1, CV_32F);
    c.solution4.create(4, 1, CV_32F);
}

void MakeImages(CvCylTracker& c) {
    c.grey = cv::Mat::zeros(c.frameHeight, c.frameWidth, CV_8U);
    c.texture = cv::Mat::zeros(c.modelHeight, c.modelWidth, CV_8U);
    int w = c.frameWidth, h = c.frameHeight;
    for (int i = 0; i < c.levelCount; ++i) {
        CvCylLevel& level = c.levels[i];
        level.reduced = i > 0;
        level.templateIntensity = cv::Mat::zeros(h, w, CV_8U);
        level.templateWeight = cv::Mat::zeros(h, w, CV_8U);
        level.templatePoints = cv::Mat::zeros(h, w, CV_32FC3);
        level.grey = i == 0 ? c.grey : cv::Mat::zeros(h, w, CV_8U);
        level.dx = cv::Mat::zeros(h, w, CV_16S);
        level.dy = cv::Mat::zeros(h, w, CV_16S);
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
    }
    c.warpedIntensity = cv::Mat::zeros(c.frameHeight, c.frameWidth, CV_8U);
    c.warpedWeight = cv::Mat::zeros(c.frameHeight, c.frameWidth, CV_8U);
    c.warpedPoints = cv::Mat::zeros(c.frameHeight, c.frameWidth, CV_32FC3);
    c.referenceGrey = cv::Mat::zeros(c.frameHeight, c.frameWidth, CV_8U);
}

bool ValidFrame(const CvCylTracker& c, const cv::Mat* frame) {
    return frame && !frame->empty() && frame->type() == CV_8UC3 && frame->cols == c.frameWidth &&
           frame->rows == c.frameHeight;
}

// ---- Template --------------------------------------------------------------------------------

struct Bounds {
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    void Add(int x, int y) {
        minX = std::min(minX, x), minY = std::min(minY, y), maxX = std::max(maxX, x), maxY = std::max(maxY, y);
    }
    CylRect Rect() const {
        if (maxX < 0) return {};
        return {minX, minY, maxX - minX + 1, maxY - minY + 1};
    }
};

void WriteSample(CvCylTracker& c, int column, int row, uint8_t weight, Vec3 s) {
    for (int i = 0; i < c.levelCount; ++i) {
        CvCylLevel& level = c.levels[i];
        const int x = column >> i, y = row >> i;
        if (!Inside(level.templateWeight, x, y)) continue;  // a side that is not a multiple of 4
        level.templateWeight.at<uint8_t>(y, x) = weight;
        level.templatePoints.at<cv::Vec3f>(y, x) = cv::Vec3f(s.x, s.y, s.z);
    }
}

void BuildTemplate(CvCylTracker& c) {
    if (!Invert(c.referencePose, c.referenceInverse)) return;
    c.relativePose = Multiply(c.pose, c.referenceInverse);
    for (int i = 0; i < c.levelCount; ++i) {
        c.levels[i].templateWeight.setTo(0);
        c.levels[i].templatePoints.setTo(cv::Scalar::all(0));
    }
    Bounds bounds;
    for (float s = 0; s < 1; s += 0.03f) {
        for (float u = 0; u < 1; u += 0.008f) {
            const Vec3 p = SurfacePoint(c, u, s);
            const float alpha = FacingAngle(c.pose, p);
            if (alpha < 0) continue;
            int column, row;
            if (!Project(c, Transform(c.referencePose, p.x, p.y, p.z), column, row)) continue;
            if (!Inside(c.grey, column, row)) continue;
            const float facing = 1 - 2 * alpha / kPi;
            WriteSample(c, column, row, uint8_t(facing * facing * 255), Transform(c.pose, p.x, p.y, p.z));
            bounds.Add(column, row);
        }
    }
    CvCylLevel& top = c.levels[0];
    top.templateRegion = bounds.Rect();
    // The whole reference frame, not only the region: the coarser levels' templates are reduced
    // from this image, and zeros around the region would darken its border there, so that a
    // head that does not move would drift. Pixels without weight stay outside the template.
    c.referenceGrey.copyTo(top.templateIntensity);
}

// ---- Registration ----------------------------------------------------------------------------

// Warps level n's template with motion x relative pose into the warped images.
void Warp(CvCylTracker& c, int n) {
    const CylRect& old = c.warpedRegion;
    if (old.width > 0) {
        const cv::Rect clear(old.x, old.y, old.width, old.height);
        c.warpedIntensity(clear).setTo(0);
        c.warpedWeight(clear).setTo(0);
    }
    const CvCylLevel& level = c.levels[n];
    const CylMatrix warp = Multiply(c.motion, c.relativePose);
    const CylRect& r = level.templateRegion;
    Bounds bounds;
    double sumAbs = 0, sumSquares = 0;
    int count = 0;
    for (int y = r.y; y < r.y + r.height; ++y) {
        const uint8_t* weights = level.templateWeight.ptr<uint8_t>(y);
        const uint8_t* intensities = level.templateIntensity.ptr<uint8_t>(y);
        const cv::Vec3f* points = level.templatePoints.ptr<cv::Vec3f>(y);
        for (int x = r.x; x < r.x + r.width; ++x) {
            if (weights[x] == 0) continue;
            const Vec3 s = Transform(warp, points[x][0], points[x][1], points[x][2]);
            int column, row;
            if (!Project(c, s, column, row) || column < 0 || row < 0) continue;
            column >>= n;
            row >>= n;
            if (!Inside(level.grey, column, row)) continue;
            c.warpedIntensity.at<uint8_t>(row, column) = intensities[x];
            c.warpedWeight.at<uint8_t>(row, column) = weights[x];
            c.warpedPoints.at<cv::Vec3f>(row, column) = cv::Vec3f(s.x, s.y, s.z);
            const float d = float(level.grey.at<uint8_t>(row, column)) - float(intensities[x]);
            sumAbs += std::fabs(d);
            sumSquares += d * d;
            ++count;
            bounds.Add(column, row);
        }
    }
    c.warpedRegion = bounds.Rect();
    c.meanAbsResidual = count ? float(sumAbs / count) : 0;
    c.meanSquaredResidual = count ? float(sumSquares / count) : 0;
}

// New warped weights: edges first (gradient share), then pixels that fit (residual share).
void Reweight(CvCylTracker& c, int n, float gradientShare, float residualShare) {
    const CvCylLevel& level = c.levels[n];
    const float sigma = 1.4826f * c.meanAbsResidual;
    const float spread = 2 * sigma * sigma;
    const CylRect& r = c.warpedRegion;
    for (int y = r.y; y < r.y + r.height; ++y) {
        uint8_t* weights = c.warpedWeight.ptr<uint8_t>(y);
        const uint8_t* warped = c.warpedIntensity.ptr<uint8_t>(y);
        const uint8_t* frame = level.grey.ptr<uint8_t>(y);
        const int16_t* gx = level.dx.ptr<int16_t>(y);
        const int16_t* gy = level.dy.ptr<int16_t>(y);
        for (int x = r.x; x < r.x + r.width; ++x) {
            if (weights[x] == 0) continue;
            const float d = float(warped[x]) - float(frame[x]);
            const float residual = spread == 0 ? 0 : std::exp(-d * d / spread);
            const float g2 = float(gx[x]) * float(gx[x]) + float(gy[x]) * float(gy[x]);
            const float gradient = 1 - std::exp(-g2 / 32768.0f);
            weights[x] = uint8_t((gradientShare * gradient + residualShare * residual) * float(weights[x]));
        }
    }
}

// Sums the normal equations of level n; the number of pixels used.
int Accumulate(const CvCylTracker& c, int n, float normal[6][6], float right[6]) {
    std::memset(normal, 0, sizeof(float) * 36);
    std::memset(right, 0, sizeof(float) * 6);
    const CvCylLevel& level = c.levels[n];
    const float scaledFocal = c.focal / float(1 << n);
    const CylRect& r = c.warpedRegion;
    int count = 0;
    for (int y = r.y; y < r.y + r.height; ++y) {
        const uint8_t* weights = c.warpedWeight.ptr<uint8_t>(y);
        const uint8_t* warped = c.warpedIntensity.ptr<uint8_t>(y);
        const cv::Vec3f* points = c.warpedPoints.ptr<cv::Vec3f>(y);
        const uint8_t* frame = level.grey.ptr<uint8_t>(y);
        const int16_t* gxRow = level.dx.ptr<int16_t>(y);
        const int16_t* gyRow = level.dy.ptr<int16_t>(y);
        for (int x = r.x; x < r.x + r.width; ++x) {
            const float w = weights[x];
            const float X = points[x][0], Y = points[x][1], Z = points[x][2];
            if (w <= 0 || Z == 0) continue;
            ++count;
            const float k = scaledFocal / (Z * Z);
            const float e = (float(warped[x]) - float(frame[x])) * w;
            const float gx = gxRow[x], gy = gyRow[x];
            const float j[6] = {gx * (-X * Y * k) + gy * (-(Y * Y + Z * Z) * k),
                                gx * ((X * X + Z * Z) * k) + gy * (X * Y * k),
                                gx * (-Y * Z * k) + gy * (X * Z * k),
                                gx * (Z * k),
                                gy * (Z * k),
                                gx * (-X * k) + gy * (-Y * k)};
            for (int a = 0; a < 6; ++a) {
                const float wa = w * j[a];
                for (int b = a; b < 6; ++b) normal[a][b] += wa * j[b];
                right[a] += e * j[a];
            }
        }
    }
    for (int a = 0; a < 6; ++a) {
        for (int b = 0; b < a; ++b) normal[a][b] = normal[b][a];
    }
    return count;
}

// Solves for the motion parameters of level n (level 2: ωz, tx, ty, tz only); false when singular.
bool Solve(CvCylTracker& c, int n, const float normal[6][6], const float right[6], float parameters[6]) {
    const int first = n == 2 ? 2 : 0, size = 6 - first;
    cv::Mat& a = size == 6 ? c.normal6 : c.normal4;
    cv::Mat& b = size == 6 ? c.right6 : c.right4;
    cv::Mat& x = size == 6 ? c.solution6 : c.solution4;
    for (int i = 0; i < size; ++i) {
        for (int j = 0; j < size; ++j) a.at<float>(i, j) = normal[first + i][first + j];
        b.at<float>(i) = right[first + i];
    }
    if (!cv::solve(a, b, x, cv::DECOMP_LU)) return false;
    for (int i = 0; i < 6; ++i) parameters[i] = i < first ? 0 : x.at<float>(i - first);
    return true;
}

int IterationLimit(int levelsUsed, int n) {
    static const int kLimits[3][3] = {{100, 0, 0}, {20, 50, 0}, {15, 35, 30}};
    return kLimits[levelsUsed - 1][n];
}

bool RegisterLevel(CvCylTracker& c, int n) {
    const int limit = IterationLimit(c.levelsUsed, n);
    float mix = 0.8f, best = 0;
    int misses = 0;
    for (int iteration = 0;; ++iteration) {
        Warp(c, n);
        Reweight(c, n, mix, 1 - mix);
        float normal[6][6], right[6], parameters[6];
        if (Accumulate(c, n, normal, right) <= 6) return false;
        if (!Solve(c, n, normal, right, parameters)) return false;
        c.motion = Multiply(Increment(parameters), c.motion);
        if (iteration == 0 || c.meanSquaredResidual < best) {
            best = c.meanSquaredResidual;
            misses = 0;
            c.bestMotion = c.motion;
        } else if (misses > 5) {
            break;
        } else {
            ++misses;
        }
        // Signed: only a positive step keeps the iteration going.
        if (*std::max_element(parameters, parameters + 6) <= 0.00001f) break;
        mix *= 0.9f;
        if (iteration + 1 >= limit) break;
    }
    c.motion = c.bestMotion;
    c.meanSquaredResidual = best;
    return true;
}

void BuildPyramid(CvCylTracker& c) {
    c.levelsUsed = c.levelCount;
    for (int i = 1; i < c.levelCount; ++i) {
        CvCylLevel& upper = c.levels[i - 1];
        CvCylLevel& level = c.levels[i];
        const CylRect& r = upper.templateRegion;
        level.templateRegion = {r.x / 2, r.y / 2, r.width / 2, r.height / 2};
        if (level.templateRegion.width * level.templateRegion.height < 500) {
            c.levelsUsed = i;
            return;
        }
        cv::pyrDown(upper.templateIntensity, level.templateIntensity, level.templateIntensity.size(),
                    cv::BORDER_REFLECT_101);
        cv::pyrDown(upper.grey, level.grey, level.grey.size(), cv::BORDER_REFLECT_101);
        Sobel(level.grey, level.dx, level.dy);
    }
}

void RefreshTexture(CvCylTracker& c) {
    for (float s = 0; s < 1; s += 0.008f) {
        for (float u = 0; u < 1; u += 0.002f) {
            const Vec3 p = SurfacePoint(c, u, s);
            if (FacingAngle(c.pose, p) < 0) continue;
            int column, row;
            if (!Project(c, Transform(c.pose, p.x, p.y, p.z), column, row) || !Inside(c.grey, column, row)) continue;
            c.texture.at<uint8_t>(CylNearest(s * float(c.modelHeight - 1)), CylNearest(u * float(c.modelWidth - 1))) =
                c.grey.at<uint8_t>(row, column);
        }
    }
}

// acos of a ratio kept inside -1..1 (a degenerate axis counts as no rotation).
float Angle(float along, float across) {
    const float length = std::sqrt(along * along + across * across);
    const float ratio = length > 0 ? std::clamp(along / length, -1.0f, 1.0f) : 1.0f;
    return std::acos(ratio);
}

}  // namespace

CylErrorHook cvCylSetErrorHook(CylErrorHook hook) {
    CylErrorHook previous = errorHook;
    errorHook = hook;
    return previous;
}

void cvCylReportError(int code, const char* function, const char* message, const char* module) {
    if (errorHook) errorHook(code, function, message, module);
}

int CylNearest(float v) { return int(std::lrint(v)); }

CvCylTracker* cvCylCreateTrackerContext(int frameWidth, int frameHeight, int modelWidth, int modelHeight,
                                        int flags) {
    constexpr const char* kFunction = "cvCylCreateTrackerContext";
    if (frameWidth < 1 || frameHeight < 1 || modelWidth < 1 || modelHeight < 1) {
        Fail(kCylBadArgument, kFunction, "Invalid frame size.");
        return nullptr;
    }
    const int method = flags & kCylMethodMask, modelType = flags & kCylModelTypeMask;
    if (method != 0 && method != 16) {
        Fail(kCylBadArgument, kFunction, "Invalid method.");
        return nullptr;
    }
    if (modelType != 0 && modelType != 2) {
        Fail(kCylBadArgument, kFunction, "Invalid model type.");
        return nullptr;
    }
    std::unique_ptr<CvCylTracker> context;
    try {
        context = std::make_unique<CvCylTracker>();
    } catch (const std::bad_alloc&) {
        Fail(kCylNoMemory, kFunction, "Insufficient memory.");
        return nullptr;
    }
    context->frameWidth = frameWidth;
    context->frameHeight = frameHeight;
    context->modelWidth = modelWidth;
    context->modelHeight = modelHeight;
    context->levelCount = (flags & kCylThreeLevels) ? 3 : 1;
    context->modelType = modelType;
    context->method = method;
    context->refreshTexture = (flags & kCylRefreshTexture) != 0;
    try {
        MakeImages(*context);
        MakeMatrices(*context);
    } catch (const std::exception&) {  // cv::Exception and std::bad_alloc; the context goes
        Fail(kCylNoMemory, kFunction, "Insufficient memory for initializing tracker");
        return nullptr;
    }
    return context.release();
}

void cvCylReleaseTrackerContext(CvCylTracker** context) {
    if (!context) return;
    std::unique_ptr<CvCylTracker> owned(*context);
    *context = nullptr;
}

int cvCylInitModel(CvCylTracker* c, const cv::Mat* frame, int x, int y, int width, int height, float depth,
                   float cylinderHeight, float focal) {
    constexpr const char* kFunction = "cvCylInitModel";
    if (!c) {
        Fail(kCylBadArgument, kFunction, "Null pointer to tracker context.");
        return kCylBadInput;
    }
    if (!ValidFrame(*c, frame)) {
        Fail(kCylBadArgument, kFunction, "Invalid input frame.");
        return kCylBadInput;
    }
    const bool focalFromHeight = depth > 0 && cylinderHeight > 0 && focal == 0;
    const bool heightFromFocal = depth > 0 && cylinderHeight == 0 && focal > 0;
    const bool depthFromBoth = depth == 0 && cylinderHeight > 0 && focal > 0;
    if (!(focalFromHeight || heightFromFocal || depthFromBoth) || height <= 0) {
        Fail(kCylBadArgument, kFunction, "Invalid model parameters were specified.");
        return kCylBadInput;
    }
    cv::cvtColor(*frame, c->grey, cv::COLOR_RGB2GRAY);
    // f h_c = d h, h being the rectangle's height.
    const float rectHeight = float(height);
    if (focalFromHeight) focal = depth * rectHeight / cylinderHeight;
    else if (heightFromFocal) cylinderHeight = depth * rectHeight / focal;
    else depth = focal * cylinderHeight / rectHeight;
    c->radius = 0.5f * cylinderHeight * float(width) / rectHeight;
    c->height = cylinderHeight;
    c->focal = focal;
    c->pose = Identity();
    c->pose[3] = depth * float(x + (width - c->frameWidth) / 2) / focal;
    c->pose[7] = depth * float(y + (height - c->frameHeight) / 2) / focal;
    c->pose[11] = depth;
    c->texture.setTo(0);
    c->referencePose = c->pose;
    c->grey.copyTo(c->referenceGrey);
    BuildTemplate(*c);
    return 0;
}

int cvCylTrackModel(CvCylTracker* c, const cv::Mat* frame) {
    constexpr const char* kFunction = "cvCylTrackModel";
    if (!c) {
        Fail(kCylBadArgument, kFunction, "Null pointer to the tracker context.");
        return kCylBadInput;
    }
    if (!ValidFrame(*c, frame)) {
        Fail(kCylBadArgument, kFunction, "Invalid input frame.");
        return kCylBadInput;
    }
    cv::cvtColor(*frame, c->grey, cv::COLOR_RGB2GRAY);
    Sobel(c->grey, c->levels[0].dx, c->levels[0].dy);
    BuildPyramid(*c);
    c->motion = Identity();
    for (int n = c->levelsUsed - 1; n >= 0; --n) {
        if (!RegisterLevel(*c, n)) return kCylBadInput;
    }
    c->pose = Multiply(c->motion, c->pose);
    c->relativePose = Multiply(c->motion, c->relativePose);
    if (c->refreshTexture) RefreshTexture(*c);
    return 0;
}

void cvCylGetModelPosition(const CvCylTracker* c, CvCylHeadConfig* config) {
    constexpr const char* kFunction = "cvCylGetModelPosition";
    if (!c) {
        Fail(kCylBadArgument, kFunction, "Null pointer to tracker context.");
        return;
    }
    if (!config) {
        Fail(kCylBadArgument, kFunction, "Null pointer to head config structure.");
        return;
    }
    const CylMatrix& m = c->pose;
    config->tx = m[3];
    config->ty = m[7];
    config->tz = m[11];
    // a = R (0, 1, 0), b = R (0, 0, 1), c = R (1, 0, 0).
    config->rx = Angle(m[5], m[9]);
    if (m[9] < 0) config->rx = -config->rx;
    config->ry = Angle(m[10], m[2]);
    if (m[2] < 0) config->ry = -config->ry;
    config->rz = Angle(m[0], m[4]);
    if (m[4] < 0) config->rz = -config->rz;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) config->matrix[column * 4 + row] = m[row * 4 + column];
    }
}

void cvCylGetProjection(const CvCylTracker* c, CvCylProjection* projection) {
    if (!c || !projection) return;
    projection->height = c->height;
    projection->radius = c->radius;
    projection->matrix.fill(0);
    const float w = float(c->frameWidth), h = float(c->frameHeight);
    projection->matrix[0] = 0.2f / ((0.1f * w / (2 * c->focal)) * 2);
    projection->matrix[5] = -0.2f / ((0.1f * h / (2 * c->focal)) * 2);
    projection->matrix[10] = 1.004008f;
    projection->matrix[11] = 1;          // element (3, 2)
    projection->matrix[14] = -0.2004008f;  // element (2, 3)
}
