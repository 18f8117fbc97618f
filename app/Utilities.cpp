#include "app/Utilities.h"

#include <sys/stat.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <QDesktopServices>
#include <QString>
#include <QUrl>
#include <opencv2/imgproc.hpp>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/CpuFeatures.h"
#include "platform/OsRelease.h"
#include "platform/SpecialFolders.h"

// ---- Folders and system -------------------------------------------------------------------

std::string GetAppFolder() {
    std::string folder = platform::ExecutableFolder();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string GetAppFolderNoBackslash() {
    std::string folder = GetAppFolder();
    if (folder.size() > 1) folder.pop_back();
    return folder;
}

std::string GetParentFolder(const std::string& path) {
    if (path == "/") return path;
    std::string parent = path;
    if (!parent.empty() && parent.back() == '/') parent.pop_back();
    size_t slash = parent.rfind('/');
    if (slash != std::string::npos) parent.resize(slash + 1);
    return parent;
}

std::string GetSpecialFolder(bool local) {
    std::string folder = local ? platform::StateFolder() : platform::DataFolder();
    platform::CreateFolders(folder);
    return folder;
}

namespace {

bool MakeFolder(const std::string& path) {
    return ::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

}  // namespace

bool CreateFolderRecursive(const std::string& path) {
    if (path.empty()) return false;
    if (path[0] == '/') {
        for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
            if (!MakeFolder(path.substr(0, slash))) return false;
    }
    std::error_code error;
    return MakeFolder(path) && std::filesystem::is_directory(path, error);
}

std::string GetOSDescription() { return platform::OsDescription(); }

// ---- Images -------------------------------------------------------------------------------

FrameView CreateImageHeader(uint8_t* pixels, int width, int height, int rowAlignment) {
    bool alignmentValid = rowAlignment == 1 || rowAlignment == 2 || rowAlignment == 4 || rowAlignment == 8;
    if (!pixels || width <= 0 || height <= 0 || !alignmentValid || width > (1 << 28) / 3) return FrameView();
    int stride = (width * 3 + rowAlignment - 1) / rowAlignment * rowAlignment;
    return FrameView(pixels, width, height, stride);
}

namespace {

bool RectInside(const FrameView& destination, int x, int y, int width, int height) {
    return !destination.empty() && width > 0 && height > 0 && x >= 0 && y >= 0 && width <= destination.width() - x &&
           height <= destination.height() - y;
}

// x / 255 truncated, exact for every x up to 255 · 255.
inline unsigned DivideBy255(unsigned x) { return (x + 1 + (x >> 8)) >> 8; }

inline uint8_t BlendChannel(unsigned source, unsigned destination, unsigned alpha) {
    return static_cast<uint8_t>(DivideBy255(source * alpha) + DivideBy255(destination * (255 - alpha)));
}

void BlendRowScalar(const uint8_t* source, uint8_t* destination, int count) {
    for (int x = 0; x < count; ++x, source += 4, destination += 3) {
        unsigned alpha = source[3];
        destination[0] = BlendChannel(source[2], destination[0], alpha);
        destination[1] = BlendChannel(source[1], destination[1], alpha);
        destination[2] = BlendChannel(source[0], destination[2], alpha);
    }
}

#if defined(__x86_64__)
// 32 pixels at a time, in 16-bit lanes that follow the destination's bytes. The destination
// is read in windows of 8 bytes; a window spans at most 4 source pixels, so one 16-byte load
// of the source and one shuffle give its 8 colour values (B,G,R order) and another shuffle
// the alpha that goes with each. Two windows fill one 256-bit register, one per half.
// Which source byte feeds which lane repeats every 3 windows (8 pixels), so the shuffles of
// the 6 window pairs of a group come in 3 kinds.
struct ShuffleMasks {
    alignas(32) int8_t colour[3][32];
    alignas(32) int8_t alpha[3][32];
};

constexpr int WindowFirstPixel(int window) { return 8 * window / 3; }

constexpr ShuffleMasks MakeShuffleMasks() {
    ShuffleMasks masks{};
    for (int pair = 0; pair < 3; ++pair)
        for (int half = 0; half < 2; ++half) {
            int window = 2 * pair + half;
            for (int lane = 0; lane < 8; ++lane) {
                int byte = 8 * window + lane, pixel = byte / 3 - WindowFirstPixel(window), channel = byte % 3;
                masks.colour[pair][16 * half + 2 * lane] = int8_t(4 * pixel + 2 - channel);
                masks.colour[pair][16 * half + 2 * lane + 1] = int8_t(-128);  // zero: the high byte
                masks.alpha[pair][16 * half + 2 * lane] = int8_t(4 * pixel + 3);
                masks.alpha[pair][16 * half + 2 * lane + 1] = int8_t(-128);
            }
        }
    return masks;
}

constexpr ShuffleMasks kShuffleMasks = MakeShuffleMasks();

// s·a/255 + d·(255−a)/255 in 16-bit lanes; x/255 truncated is (x · 0x8081) >> 23 for
// every x up to 255·255.
__attribute__((target("avx2"))) inline __m256i BlendLanes(__m256i source, __m256i destination, __m256i alpha) {
    const __m256i full = _mm256_set1_epi16(255), magic = _mm256_set1_epi16(static_cast<short>(0x8081));
    __m256i s = _mm256_mullo_epi16(source, alpha);
    __m256i d = _mm256_mullo_epi16(destination, _mm256_sub_epi16(full, alpha));
    return _mm256_add_epi16(_mm256_srli_epi16(_mm256_mulhi_epu16(s, magic), 7),
                            _mm256_srli_epi16(_mm256_mulhi_epu16(d, magic), 7));
}

// 16 destination bytes (windows 2·Pair and 2·Pair + 1 of the group) as 16-bit lanes.
template <int Pair>
__attribute__((target("avx2"))) inline __m256i BlendPair(const uint8_t* source, const uint8_t* destination,
                                                         const __m256i* colourMasks, const __m256i* alphaMasks) {
    constexpr int low = 4 * WindowFirstPixel(2 * Pair), high = 4 * WindowFirstPixel(2 * Pair + 1);
    __m256i pixels = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(source + high),
                                         reinterpret_cast<const __m128i*>(source + low));
    __m256i target = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(destination + 16 * Pair)));
    return BlendLanes(_mm256_shuffle_epi8(pixels, colourMasks[Pair % 3]), target,
                      _mm256_shuffle_epi8(pixels, alphaMasks[Pair % 3]));
}

// Packing works per 128-bit half; the permutation puts the 32 bytes back in order.
__attribute__((target("avx2"))) inline void StorePacked(uint8_t* destination, __m256i first, __m256i second) {
    __m256i packed = _mm256_packus_epi16(first, second);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination), _mm256_permute4x64_epi64(packed, 0xD8));
}

__attribute__((target("avx2"))) void BlendRowAvx2(const uint8_t* source, uint8_t* destination, int count) {
    __m256i colour[3], alpha[3];
    for (int kind = 0; kind < 3; ++kind) {
        colour[kind] = _mm256_load_si256(reinterpret_cast<const __m256i*>(kShuffleMasks.colour[kind]));
        alpha[kind] = _mm256_load_si256(reinterpret_cast<const __m256i*>(kShuffleMasks.alpha[kind]));
    }
    int x = 0;
    // The last window's load reaches 4 bytes into the next pixel, which must exist.
    for (; x + 33 <= count; x += 32) {
        const uint8_t* in = source + x * 4;
        uint8_t* out = destination + x * 3;
        __m256i lanes0 = BlendPair<0>(in, out, colour, alpha), lanes1 = BlendPair<1>(in, out, colour, alpha);
        __m256i lanes2 = BlendPair<2>(in, out, colour, alpha), lanes3 = BlendPair<3>(in, out, colour, alpha);
        __m256i lanes4 = BlendPair<4>(in, out, colour, alpha), lanes5 = BlendPair<5>(in, out, colour, alpha);
        StorePacked(out, lanes0, lanes1);
        StorePacked(out + 32, lanes2, lanes3);
        StorePacked(out + 64, lanes4, lanes5);
    }
    BlendRowScalar(source + x * 4, destination + x * 3, count - x);
}
#endif

// One row: `count` R,G,B,A source pixels over as many B,G,R destination pixels.
void BlendRow(const uint8_t* source, uint8_t* destination, int count) {
#if defined(__x86_64__)
    if (platform::HasAvx2()) return BlendRowAvx2(source, destination, count);
#endif
    BlendRowScalar(source, destination, count);
}

}  // namespace

void PasteImage(const FrameView& source, const FrameView& destination, int x, int y, int width, int height) {
    if (source.empty() || !RectInside(destination, x, y, width, height)) return;
    cv::Mat target = destination.mat()(cv::Rect(x, y, width, height));
    cv::resize(source.mat(), target, target.size(), 0, 0, cv::INTER_LINEAR_EXACT);
}

void PasteImage(const RgbaImageView& source, const FrameView& destination, int x, int y, int width, int height) {
    if (!source.data || source.width < width || source.height < height || source.stride < source.width * 4) return;
    if (!RectInside(destination, x, y, width, height)) return;
    for (int row = 0; row < height; ++row)
        BlendRow(source.data + static_cast<ptrdiff_t>(row) * source.stride, destination.pixel(x, y + row), width);
}

RectLTRB FitRectKeepAspect(int sw, int sh, int tw, int th, bool fill) {
    RectLTRB rect;
    if (!fill && sw < tw && sh < th) {
        rect.left = (tw - sw) / 2;
        rect.top = (th - sh) / 2;
    } else if (sw > 0 && sh > 0 && th > 0) {
        double ratio = static_cast<double>(sw) / sh;
        int width = tw, height = th;
        if (static_cast<double>(tw) / th >= ratio)
            width = static_cast<int>(th * ratio);
        else
            height = static_cast<int>(tw / ratio);
        rect.left = (tw - width) / 2;
        rect.top = (th - height) / 2;
    }
    rect.right = tw - rect.left;
    rect.bottom = th - rect.top;
    return rect;
}

bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
    return QString::compare(QString::fromStdString(a), QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// ---- Shell --------------------------------------------------------------------------------

bool OpenURL(const std::string& text) {
    QString url = QString::fromStdString(text).trimmed();
    if (!url.startsWith(QLatin1String("file")) && !url.startsWith(QLatin1String("http")))
        url.prepend(QLatin1String("http://"));
    return QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode));
}

bool ExploreFolder(const std::string& path) {
    if (path.empty()) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

bool DeleteFolder(const std::string& path) {
    std::error_code error;
    std::filesystem::path target(path);
    if (path.empty() || target.lexically_normal() == target.root_path()) return false;
    if (!std::filesystem::exists(std::filesystem::symlink_status(target, error))) return false;
    std::filesystem::remove_all(target, error);
    return !error;
}
