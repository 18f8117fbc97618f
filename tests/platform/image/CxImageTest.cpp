#include "platform/image/CxImage.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "tests/common/TestSupport.h"

using testsupport::ReadFile;
using testsupport::RunCommand;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

// A 5×3 picture (odd width, so rows carry padding) whose top row is red, middle green,
// bottom blue; the left column is half transparent when `alpha` is set.
QImage MakeStripes(bool alpha) {
    QImage image(5, 3, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            QColor colour = colours[y];
            if (alpha && x == 0) colour.setAlpha(128);
            image.setPixelColor(x, y, colour);
        }
    return image;
}

std::array<int, 3> Bgr(const CxImage& image, int x, int row) {
    const uint8_t* p = image.GetBits(static_cast<uint32_t>(row)) + x * 3;
    return {p[0], p[1], p[2]};
}

class CxImageTest : public ::testing::Test {
protected:
    std::string Save(const QImage& image, const std::string& name, const char* format) {
        std::string path = folder.file(name);
        EXPECT_TRUE(image.save(QString::fromStdString(path), format));
        return path;
    }
    TempFolder folder;
};

TEST_F(CxImageTest, PixelsAreBottomUpBgrWithPaddedRows) {
    CxImage image(Save(MakeStripes(false), "stripes.png", "PNG"), CxImage::kFormatUnknown);
    ASSERT_TRUE(image.IsValid()) << image.GetLastError();
    EXPECT_EQ(image.GetWidth(), 5u);
    EXPECT_EQ(image.GetHeight(), 3u);
    EXPECT_EQ(image.GetEffWidth(), 16u);
    EXPECT_EQ(image.GetBits(1) - image.GetBits(0), 16);
    EXPECT_EQ(Bgr(image, 4, 0), (std::array<int, 3>{255, 0, 0}));  // first stored row: the bottom, blue
    EXPECT_EQ(Bgr(image, 0, 2), (std::array<int, 3>{0, 0, 255}));  // last: the top, red
    EXPECT_FALSE(image.AlphaIsValid());

    // The bitmap header in front of the pixels.
    const uint8_t* dib = image.GetDIB();
    uint32_t headerSize, width, height, imageBytes;
    uint16_t bitCount;
    std::memcpy(&headerSize, dib, 4);
    std::memcpy(&width, dib + 4, 4);
    std::memcpy(&height, dib + 8, 4);
    std::memcpy(&bitCount, dib + 14, 2);
    std::memcpy(&imageBytes, dib + 20, 4);
    EXPECT_EQ(headerSize, 40u);
    EXPECT_EQ(width, 5u);
    EXPECT_EQ(height, 3u);
    EXPECT_EQ(bitCount, 24);
    EXPECT_EQ(imageBytes, 48u);
    EXPECT_EQ(image.GetSize(), 88u);
    EXPECT_EQ(dib + 40, image.GetBits());
}

TEST_F(CxImageTest, DecodeFromMemoryAndEncodeToRgbaBottomRowFirst) {
    std::string bytes = ReadFile(Save(MakeStripes(true), "alpha.png", "PNG"));
    CxImage image(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), CxImage::kFormatUnknown);
    ASSERT_TRUE(image.IsValid()) << image.GetLastError();
    ASSERT_TRUE(image.AlphaIsValid());
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(image.Encode2RGBA(rgba));
    ASSERT_EQ(rgba.size(), 5u * 3u * 4u);
    EXPECT_EQ((std::array<int, 4>{rgba[0], rgba[1], rgba[2], rgba[3]}), (std::array<int, 4>{0, 0, 255, 128}));
    EXPECT_EQ((std::array<int, 4>{rgba[4], rgba[5], rgba[6], rgba[7]}), (std::array<int, 4>{0, 0, 255, 255}));
    const uint8_t* top = &rgba[2 * 5 * 4 + 4];
    EXPECT_EQ((std::array<int, 4>{top[0], top[1], top[2], top[3]}), (std::array<int, 4>{255, 0, 0, 255}));
    ASSERT_TRUE(image.Encode2RGBA(rgba, true));
    EXPECT_EQ(rgba[4], 255);  // flipped: the red top row first
}

TEST_F(CxImageTest, SavesPngWithAlphaAndJpegThatReadBack) {
    CxImage image(Save(MakeStripes(true), "in.png", "PNG"), CxImage::kFormatPng);
    ASSERT_TRUE(image.IsValid());
    std::string png = folder.file("out.png"), jpeg = folder.file("out.jpg");
    ASSERT_TRUE(image.Save(png, CxImage::kFormatPng)) << image.GetLastError();
    ASSERT_TRUE(image.Save(jpeg, CxImage::kFormatJpeg)) << image.GetLastError();
    EXPECT_FALSE(image.Save(folder.file("out.gif"), 2));

    QImage pngBack(QString::fromStdString(png)), jpegBack(QString::fromStdString(jpeg));
    EXPECT_EQ(pngBack.pixelColor(0, 0), QColor(255, 0, 0, 128));
    EXPECT_EQ(pngBack.pixelColor(4, 2), QColor(0, 0, 255));
    EXPECT_EQ(jpegBack.size(), QSize(5, 3));
    EXPECT_EQ(ReadFile(jpeg).substr(0, 2), "\xFF\xD8");

    // A save that cannot write leaves no file.
    EXPECT_FALSE(image.Save(folder.file("missing/out.png"), CxImage::kFormatPng));
    EXPECT_FALSE(image.GetLastError().empty());
}

TEST_F(CxImageTest, DamagedOrHugePicturesFailClearly) {
    WriteFile(folder.file("garbage.png"), "\x89PNG\r\n\x1a\n this is not a picture");
    // A PNG header that announces 100000 × 100000 pixels, and a GIF of 65535 × 65535.
    std::string hugePng = ReadFile(Save(MakeStripes(false), "small.png", "PNG"));
    const char wide[] = {0, 1, static_cast<char>(0x86), static_cast<char>(0xA0)};
    hugePng.replace(16, 4, wide, 4);
    hugePng.replace(20, 4, wide, 4);
    WriteFile(folder.file("huge.png"), hugePng);
    WriteFile(folder.file("huge.gif"), std::string("GIF89a\xFF\xFF\xFF\xFF\x00\x00\x00", 13) + ";");
    for (const char* name : {"garbage.png", "huge.png", "huge.gif", "missing.png"}) {
        SCOPED_TRACE(name);
        CxImage image(folder.file(name), CxImage::kFormatUnknown);
        EXPECT_FALSE(image.IsValid());
        EXPECT_FALSE(image.GetLastError().empty());
    }
    CxImage image;
    EXPECT_FALSE(image.Decode(nullptr, 0));
    EXPECT_FALSE(image.Decode(reinterpret_cast<const uint8_t*>("x"), 1));
}

TEST_F(CxImageTest, GifFramesAndDelays) {
    std::string gif = folder.file("anim.gif");
    std::string output;
    int status = RunCommand("convert -size 8x6 -delay 7 xc:red -delay 25 xc:lime -delay 3 xc:blue '" + gif + "' 2>&1",
                            &output);
    if (status != 0) GTEST_SKIP() << "ImageMagick is not available: " << output;

    CxImage all;
    all.SetRetreiveAllFrames(true);
    ASSERT_TRUE(all.Load(gif)) << all.GetLastError();
    EXPECT_EQ(all.GetNumFrames(), 3);
    ASSERT_EQ(all.GetKeptFrameCount(), 3);
    EXPECT_EQ(all.GetFrame(0)->GetFrameDelay(), 7);
    EXPECT_EQ(all.GetFrame(1)->GetFrameDelay(), 25);
    EXPECT_EQ(all.GetFrame(2)->GetFrameDelay(), 3);
    EXPECT_EQ(Bgr(*all.GetFrame(1), 0, 0), (std::array<int, 3>{0, 255, 0}));
    EXPECT_EQ(all.GetFrameDelay(), 7);
    all.DestroyFrames();
    EXPECT_EQ(all.GetFrame(0), nullptr);

    CxImage second;
    second.SetFrame(2);
    ASSERT_TRUE(second.Load(gif, CxImage::kFormatUnknown));
    EXPECT_EQ(Bgr(second, 3, 3), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(second.GetFrameDelay(), 3);
    EXPECT_EQ(second.GetNumFrames(), 3);

    CxImage beyond;
    beyond.SetFrame(5);
    EXPECT_FALSE(beyond.Load(gif));
}

// Builds a picture from 24-bit rows given top row first.
CxImage FromRows(int width, int height, const std::vector<uint8_t>& rows) {
    CxImage image;
    EXPECT_TRUE(image.CreateFromArray(rows.data(), width, height, 24, width * 3, true));
    return image;
}

TEST_F(CxImageTest, CreateFromArrayFlipSwapAndCopy) {
    // 2×2: top row white, black; bottom row (B,G,R) 1,2,3 and 4,5,6.
    std::vector<uint8_t> rows = {255, 255, 255, 0, 0, 0, 1, 2, 3, 4, 5, 6};
    CxImage image = FromRows(2, 2, rows);
    EXPECT_EQ(Bgr(image, 1, 0), (std::array<int, 3>{4, 5, 6}));
    CxImage unflipped;
    ASSERT_TRUE(unflipped.CreateFromArray(rows.data(), 2, 2, 24, 6, false));
    EXPECT_EQ(Bgr(unflipped, 0, 0), (std::array<int, 3>{255, 255, 255}));

    ASSERT_TRUE(image.AlphaCreate());
    *image.AlphaGetPointer(0, 0) = 7;
    CxImage copy(image);
    ASSERT_TRUE(copy.Flip());
    EXPECT_EQ(Bgr(copy, 1, 1), (std::array<int, 3>{4, 5, 6}));
    EXPECT_EQ(*copy.AlphaGetPointer(0, 1), 7);
    copy.SwapRGB2BGR();
    EXPECT_EQ(Bgr(copy, 1, 1), (std::array<int, 3>{6, 5, 4}));
    EXPECT_EQ(Bgr(image, 1, 0), (std::array<int, 3>{4, 5, 6}));  // the original is untouched

    uint8_t bgra[] = {9, 8, 7, 100, 1, 1, 1, 0};
    CxImage withAlpha;
    ASSERT_TRUE(withAlpha.CreateFromArray(bgra, 2, 1, 32, 8, false));
    EXPECT_EQ(*withAlpha.AlphaGetPointer(0, 0), 100);
    EXPECT_FALSE(withAlpha.CreateFromArray(bgra, 2, 1, 16, 8, false));
    EXPECT_FALSE(withAlpha.CreateFromArray(bgra, 4, 1, 32, 8, false));  // rows too short
}

TEST_F(CxImageTest, ResampleNearestAndBicubic) {
    // 4×1: two black pixels, then two white.
    CxImage image = FromRows(4, 1, {0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255});
    CxImage nearest;
    ASSERT_TRUE(image.Resample(8, 2, CxImage::kResampleNearest, &nearest));
    EXPECT_EQ(image.GetWidth(), 4u);  // with an output the picture stays as it was
    ASSERT_EQ(nearest.GetWidth(), 8u);
    ASSERT_EQ(nearest.GetHeight(), 2u);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(Bgr(nearest, x, 1)[0], x < 4 ? 0 : 255) << x;

    ASSERT_TRUE(image.Resample(8, 1, CxImage::kResampleBicubic));
    ASSERT_EQ(image.GetWidth(), 8u);
    EXPECT_EQ(Bgr(image, 0, 0)[0], 0);  // edges repeat: no ringing at the border
    EXPECT_EQ(Bgr(image, 7, 0)[0], 255);
    int middle = Bgr(image, 3, 0)[0], next = Bgr(image, 4, 0)[0];
    EXPECT_GT(middle, 0);
    EXPECT_LT(middle, next);
    EXPECT_LT(next, 255);

    // Shrinking averages: a fine checkerboard becomes grey.
    std::vector<uint8_t> checker;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) checker.insert(checker.end(), 3, (x + y) % 2 ? 255 : 0);
    CxImage board = FromRows(16, 16, checker);
    ASSERT_TRUE(board.Resample2(4, 4));
    EXPECT_NEAR(Bgr(board, 1, 1)[0], 128, 3);
    EXPECT_FALSE(board.Resample(0, 4, CxImage::kResampleBicubic));
}

TEST_F(CxImageTest, ADecodeWidthShrinksWidePicturesOnlyAndSameSizeResamplesKeepPixels) {
    CxImage wide = FromRows(640, 480, std::vector<uint8_t>(640 * 480 * 3, 200));
    const std::string jpeg = folder.file("wide.jpg");
    ASSERT_TRUE(wide.Save(jpeg, CxImage::kFormatJpeg));
    for (const auto& [width, expectedWidth, expectedHeight] : {std::tuple{160, 160u, 120u}, {0, 640u, 480u},
                                                                 {1000, 640u, 480u}}) {
        CxImage read;
        read.SetDecodeWidth(width);
        ASSERT_TRUE(read.Load(jpeg)) << width;
        EXPECT_EQ(read.GetWidth(), expectedWidth) << width;
        EXPECT_EQ(read.GetHeight(), expectedHeight) << width;
        EXPECT_NEAR(Bgr(read, 5, 5)[1], 200, 3) << width;
    }
    CxImage same = FromRows(2, 1, {1, 2, 3, 4, 5, 6});
    CxImage copy;
    ASSERT_TRUE(same.Resample(2, 1, CxImage::kResampleBicubic, &copy));
    EXPECT_EQ(Bgr(copy, 1, 0)[2], 6);
}

TEST_F(CxImageTest, DrawStringWritesIntoThePixelsAndAlpha) {
    CxImage image = FromRows(60, 30, std::vector<uint8_t>(60 * 30 * 3, 0));
    ASSERT_TRUE(image.AlphaCreate());
    std::fill(image.AlphaGetPointer(), image.AlphaGetPointer() + 60 * 30, 0);
    ASSERT_TRUE(image.DrawString(2, 2, "Hi", 0x0000FF, "DejaVu Sans", 20, 700, false, false, true));
    int red = 0, opaque = 0, redInBottomHalf = 0;
    for (int row = 0; row < 30; ++row)
        for (int x = 0; x < 60; ++x) {
            std::array<int, 3> p = Bgr(image, x, row);
            if (p[2] > 128 && p[0] < 50 && p[1] < 50) {
                ++red;
                if (row < 15) ++redInBottomHalf;
            }
            if (*image.AlphaGetPointer(x, static_cast<uint32_t>(row)) > 128) ++opaque;
        }
    EXPECT_GT(red, 20);
    EXPECT_GT(opaque, 20);
    // The text hangs from the top: stored rows run bottom-up, so most of it is in the upper rows.
    EXPECT_LT(redInBottomHalf, red / 2);
}

TEST_F(CxImageTest, DrawPaintsStretchedAndBlended) {
    CxImage image(Save(MakeStripes(true), "in.png", "PNG"), CxImage::kFormatUnknown);
    QImage canvas(20, 12, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    ASSERT_TRUE(image.Draw(&painter, 10, 6, 10, 6));
    ASSERT_TRUE(image.Draw(&painter, 0, 0));
    painter.end();
    EXPECT_EQ(canvas.pixelColor(15, 6), QColor(255, 0, 0));   // top row red, stretched
    EXPECT_EQ(canvas.pixelColor(15, 11), QColor(0, 0, 255));  // bottom row blue
    EXPECT_EQ(canvas.pixelColor(5, 3), QColor(255, 255, 255));
    QColor blended = canvas.pixelColor(0, 0);  // half-transparent red over white
    EXPECT_EQ(blended.red(), 255);
    EXPECT_NEAR(blended.green(), 127, 2);
    EXPECT_FALSE(image.Draw(nullptr, 0, 0));
}

}  // namespace
