// The image decoding subset: GIF files from ImageMagick compared with QImageReader, and
// hand-made files for the exact layouts, errors and edge cases.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "recorder/gif/CISWorkerPool.h"
#include "recorder/gif/ImgSource.h"
#include "tests/common/TestSupport.h"
#include "tests/recorder/GifTestFiles.h"

using namespace ImgSource;

namespace {

struct Decoded {
    std::unique_ptr<void, void (*)(void*)> block{nullptr, is5_FreeBlock};
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t transparent = -2;
    uint8_t palette[1024] = {};
    uint32_t error = 0;
    uint64_t consumed = 0;
    const uint8_t* bytes() const { return static_cast<const uint8_t*>(block.get()); }
};

Decoded Decode(const std::vector<uint8_t>& file, uint32_t flags = 0) {
    Decoded out;
    CISIO* source = is5_OpenMemorySource(file.data(), file.size());
    if (!source) {
        out.error = is5_GetLastError();
        return out;
    }
    out.block.reset(is5_ReadGIF(source, &out.width, &out.height, &out.transparent, out.palette, flags));
    out.error = is5_GetLastError();
    out.consumed = is5_CloseSource(source);
    return out;
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> Pattern(uint32_t width, uint32_t height, uint32_t colours) {
    std::vector<uint8_t> pixels(size_t(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i * 7 + i / width) % colours);
    return pixels;
}

// Each decoded pixel through the palette must be what Qt's own GIF reader gives.
void ExpectSameAsQt(const std::vector<uint8_t>& file, const std::string& what) {
    QByteArray data(reinterpret_cast<const char*>(file.data()), qsizetype(file.size()));
    QBuffer buffer(&data);
    QImageReader reader(&buffer, "gif");
    QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(image.isNull()) << what << ": " << reader.errorString().toStdString();

    Decoded decoded = Decode(file);
    ASSERT_EQ(decoded.error, 0u) << what;
    ASSERT_EQ(decoded.width, uint32_t(image.width())) << what;
    ASSERT_EQ(decoded.height, uint32_t(image.height())) << what;
    for (uint32_t y = 0; y < decoded.height; ++y)
        for (uint32_t x = 0; x < decoded.width; ++x) {
            uint8_t index = decoded.bytes()[y * decoded.width + x];
            QRgb qt = image.pixel(int(x), int(y));
            const uint8_t* colour = decoded.palette + 4 * index;
            if (int32_t(index) == decoded.transparent) {
                ASSERT_EQ(qAlpha(qt), 0) << what << " at " << x << "," << y;
                continue;
            }
            ASSERT_EQ(qAlpha(qt), 255) << what << " at " << x << "," << y;
            ASSERT_EQ(qRgb(colour[2], colour[1], colour[0]), (qt & 0xFFFFFFu) | 0xFF000000u)
                << what << " at " << x << "," << y;
        }
}

std::vector<uint8_t> ImageMagickGif(const testsupport::TempFolder& folder, const std::string& arguments) {
    const std::string path = folder.file("made.gif");
    std::string output;
    EXPECT_EQ(testsupport::RunCommand("convert " + arguments + " '" + path + "'", &output), 0) << output;
    std::string bytes = testsupport::ReadFile(path);
    return {bytes.begin(), bytes.end()};
}

TEST(ImgSource, ImageMagickGifsDecodeToQtsPixels) {
    testsupport::TempFolder folder;
    struct Case { const char* what; const char* arguments; };
    const Case cases[] = {
        {"odd size", "-size 37x23 plasma:red-blue -colors 60"},
        {"interlaced", "-size 41x29 gradient:yellow-navy -colors 40 -interlace GIF"},
        {"transparent", "-size 19x13 xc:none -fill red -draw 'rectangle 3,2 12,9' -fill blue -draw 'point 0,0'"},
        {"several frames", "-size 17x9 xc:orange xc:teal xc:purple -loop 0"},
        {"one pixel", "-size 1x1 xc:green"},
        {"wide", "-size 300x2 gradient:white-black -colors 200"},
    };
    for (const Case& c : cases) ExpectSameAsQt(ImageMagickGif(folder, c.arguments), c.what);
}

TEST(ImgSource, HandMadeGifsDecodeExactly) {
    struct Case { uint32_t width, height, colours; bool interlaced, localTable; };
    for (Case c : {Case{10, 3, 256, false, false}, Case{13, 19, 16, true, false}, Case{9, 8, 4, true, true},
                   Case{1, 1, 2, false, false}, Case{200, 70, 256, false, true}}) {
        GifRecipe recipe;
        recipe.width = c.width;
        recipe.height = c.height;
        recipe.colours = c.colours;
        recipe.interlaced = c.interlaced;
        recipe.localTable = c.localTable;
        recipe.pixels = Pattern(c.width, c.height, c.colours);
        std::vector<uint8_t> file = MakeGif(recipe);
        Decoded decoded = Decode(file);
        ASSERT_EQ(decoded.error, 0u) << c.width << "x" << c.height;
        EXPECT_EQ(std::vector<uint8_t>(decoded.bytes(), decoded.bytes() + recipe.pixels.size()), recipe.pixels);
        EXPECT_EQ(decoded.transparent, -1);
        // The reader stops after the last pixel: the end code, the block terminator and the
        // trailer (at most 4 bytes) stay unread.
        EXPECT_LE(decoded.consumed, file.size() - 1);
        EXPECT_GE(decoded.consumed + 4, file.size());
        ExpectSameAsQt(file, "hand-made");
    }
}

TEST(ImgSource, RowLayoutsOfTheFlags) {
    GifRecipe recipe;  // 10 × 3
    recipe.pixels = Pattern(10, 3, 256);
    std::vector<uint8_t> file = MakeGif(recipe);

    Decoded plain = Decode(file, 0);
    EXPECT_TRUE(std::equal(recipe.pixels.begin(), recipe.pixels.end(), plain.bytes()));

    Decoded padded = Decode(file, 8);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(0, std::memcmp(padded.bytes() + 12 * y, recipe.pixels.data() + 10 * y, 10));

    Decoded packed = Decode(file, 2);
    ASSERT_EQ(packed.error, 0u);
    uint32_t header[10];
    std::memcpy(header, packed.bytes(), sizeof header);
    EXPECT_EQ(header[0], 40u);
    EXPECT_EQ(header[1], 10u);
    EXPECT_EQ(header[2], 3u);
    EXPECT_EQ(header[5], 36u);
    EXPECT_EQ(header[8], 256u);
    for (int y = 0; y < 3; ++y)  // bottom-up: the top row last
        EXPECT_EQ(0, std::memcmp(packed.bytes() + 1064 + 12 * (2 - y), recipe.pixels.data() + 10 * y, 10));
    EXPECT_EQ(packed.bytes()[40 + 4 * 7 + 2], MakeGif(recipe)[13 + 7 * 3]);  // red of colour 7

    EXPECT_EQ(Decode(file, 2 | 8).error, 5u);
}

TEST(ImgSource, TransparencyAndPaletteAlpha) {
    GifRecipe recipe;
    recipe.colours = 8;
    recipe.pixels = Pattern(10, 3, 8);
    recipe.transparentIndex = 5;
    Decoded transparent = Decode(MakeGif(recipe));
    EXPECT_EQ(transparent.transparent, 5);
    EXPECT_EQ(transparent.palette[4 * 5 + 3], 0);
    EXPECT_EQ(transparent.palette[4 * 0 + 3], 255);

    recipe.transparentIndex = -1;
    Decoded opaque = Decode(MakeGif(recipe));
    EXPECT_EQ(opaque.transparent, -1);
    EXPECT_EQ(opaque.palette[3], 0);  // entry 0 stands for "transparent" when none is named
    EXPECT_EQ(opaque.palette[4 * 5 + 3], 255);
    EXPECT_EQ(opaque.palette[4 * 8 + 3], 0);  // beyond the 8 colours: left as the buffer held it
}

TEST(ImgSource, DamagedFilesGiveTheirErrorCodes) {
    GifRecipe recipe;
    recipe.width = 40;
    recipe.height = 30;
    recipe.pixels = Pattern(40, 30, 256);
    const std::vector<uint8_t> good = MakeGif(recipe);
    const size_t descriptorEnd = 13 + 768 + 7 + 10;  // header, table, comment, image descriptor
    auto cut = [&](size_t length) { return std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(length)); };
    std::vector<uint8_t> version88 = good;
    version88[4] = '8';
    std::vector<uint8_t> zeroWidth = good;
    zeroWidth[6] = zeroWidth[7] = 0;
    std::vector<uint8_t> hugeCodeSize = good;
    hugeCodeSize[descriptorEnd] = 12;

    struct Case { const char* what; std::vector<uint8_t> file; uint32_t error; bool block; };
    const Case cases[] = {
        {"5 bytes", Bytes("GIF89"), 12, false},
        {"version 88a", version88, 12, false},
        {"not a GIF", Bytes("\x89PNG\r\n\x1a\n0000000000000"), 12, false},
        {"screen of width 0", zeroWidth, 12, false},
        {"cut in the colour table", cut(400), 12, false},
        {"cut before the image", cut(13 + 768 + 3), 3, false},
        {"cut in the image descriptor", cut(descriptorEnd - 3), 3, false},
        {"no code size", cut(descriptorEnd), 3, true},
        {"code size beyond 11", hugeCodeSize, 12, true},
        {"cut in the pixels", cut(good.size() / 2), 12, true},
    };
    for (const Case& c : cases) {
        Decoded decoded = Decode(c.file);
        EXPECT_EQ(decoded.error, c.error) << c.what;
        EXPECT_EQ(decoded.block != nullptr, c.block) << c.what;
    }

    // What was decoded before the cut is there, the rest is 0.
    Decoded half = Decode(cut(good.size() / 2));
    ASSERT_TRUE(half.block);
    size_t decodedPixels = 0;
    while (decodedPixels < recipe.pixels.size() && half.bytes()[decodedPixels] == recipe.pixels[decodedPixels])
        ++decodedPixels;
    EXPECT_GT(decodedPixels, 100u);
    for (size_t i = decodedPixels + 1; i < recipe.pixels.size(); ++i) ASSERT_EQ(half.bytes()[i], 0) << i;

    EXPECT_EQ(is5_OpenMemorySource(good.data(), 0), nullptr);
    EXPECT_EQ(is5_GetLastError(), 5u);
    EXPECT_EQ(is5_ReadGIF(nullptr, nullptr, nullptr, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(is5_GetLastError(), 5u);
}

// An encoder that lets the table fill without a clear code: decoding stops at the 4097th entry.
TEST(ImgSource, FullTableWithoutClearStopsDecoding) {
    GifRecipe recipe;
    recipe.width = 4000;
    recipe.height = 2;
    recipe.pixels.assign(8000, 1);
    std::vector<uint8_t> file = MakeGif(recipe);
    // Replace the pixel data by one literal after another with no clear in between.
    const size_t dataStart = 13 + 768 + 7 + 10 + 1;
    file.resize(dataStart);
    std::vector<uint8_t> codes;
    uint32_t buffer = 0;
    int count = 0, bits = 9, next = 258;
    auto put = [&](uint32_t code) {
        buffer |= code << count;
        for (count += bits; count >= 8; count -= 8, buffer >>= 8) codes.push_back(uint8_t(buffer));
    };
    put(256);
    for (int i = 0; i < 5000; ++i) {
        put(1);
        if (i > 0 && next < 4096 && ++next == (1 << bits) && bits < 12) ++bits;
    }
    if (count) codes.push_back(uint8_t(buffer));
    for (size_t at = 0; at < codes.size(); at += 255) {
        size_t n = std::min<size_t>(255, codes.size() - at);
        file.push_back(uint8_t(n));
        file.insert(file.end(), codes.begin() + std::ptrdiff_t(at), codes.begin() + std::ptrdiff_t(at + n));
    }
    file.insert(file.end(), {0, 0x3B});

    Decoded decoded = Decode(file);
    ASSERT_TRUE(decoded.block);
    EXPECT_NE(decoded.error, 0u);
    size_t ones = std::count(decoded.bytes(), decoded.bytes() + 8000, 1);
    EXPECT_EQ(ones, 1u + (4096 - 258));  // the first literal, then one per new entry
    EXPECT_EQ(std::count(decoded.bytes(), decoded.bytes() + 8000, 0), std::ptrdiff_t(8000 - ones));
}

TEST(ImgSource, ProgressCancelsAndErrorsArePerThreadAndLogged) {
    GifRecipe recipe;
    recipe.width = 20;
    recipe.height = 10;
    recipe.pixels = Pattern(20, 10, 256);
    std::vector<uint8_t> file = MakeGif(recipe);

    static std::vector<uint32_t> rowsSeen;
    rowsSeen.clear();
    is5_SetProgressCallback([](uint32_t done, uint32_t total, void*) {
        rowsSeen.push_back(done);
        return done < 4 || total != 10 ? 1 : 0;
    }, nullptr);
    Decoded cancelled = Decode(file);
    is5_SetProgressCallback(nullptr, nullptr);
    EXPECT_EQ(cancelled.error, 14u);
    EXPECT_EQ(rowsSeen, (std::vector<uint32_t>{1, 2, 3, 4}));

    // Another thread's failure leaves this thread's last error alone.
    EXPECT_EQ(Decode(file).error, 0u);
    std::thread([] { EXPECT_EQ(Decode(Bytes("nonsense")).error, 12u); }).join();
    EXPECT_EQ(is5_GetLastError(), 0u);

    static std::atomic<int> callbacks{0};
    is5_SetErrorCallback([](uint32_t code, const char* function, void*) {
        if (code == 12 && std::string(function) == "is5_ReadGIF") ++callbacks;
    }, nullptr);
    for (int i = 0; i < 60; ++i) Decode(Bytes("GIF88a-" + std::to_string(i)));
    is5_SetErrorCallback(nullptr, nullptr);
    EXPECT_EQ(callbacks, 60);
    std::vector<std::string> messages = is5_GetErrorMessages();
    ASSERT_EQ(messages.size(), 51u);
    EXPECT_EQ(messages.back().rfind("Error 12 in is5_ReadGIF (", 0), 0u) << messages.back();
}

TEST(ImgSource, WorkerPoolStartsEightIdleWorkersAndRunsJobs) {
    ASSERT_TRUE(is5_Initialize());
    CISWorkerPool& pool = CISWorkerPool::Instance();
    EXPECT_EQ(pool.workerCount(), 8u);
    CISWorkerPool::Job first, second;
    first.function = [](CISWorkerPool::Job& job) { job.ReportProgress(1, 1); return 0u; };
    second.function = [](CISWorkerPool::Job&) { return 7u; };
    std::vector<CISWorkerPool::Job*> jobs = {&first, &second};
    EXPECT_EQ(pool.Submit(jobs), 7u);
    is5_StopWorkerPool();
    EXPECT_EQ(pool.workerCount(), 0u);
    EXPECT_EQ(pool.Submit(jobs), CISWorkerPool::kNoWorkers);
}

}  // namespace
