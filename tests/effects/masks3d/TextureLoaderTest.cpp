// The texture loader on a surfaceless EGL context: texture sizes, the TGA reader's packets and
// its refusals, the colour key of other pictures, the choice of reader by the file name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <GL/gl.h>

#include <QColor>
#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

#include "effects/EglPbufferContext.h"
#include "effects/TextureLoader.h"
#include "effects/TgaImage.h"
#include "tests/common/TestSupport.h"

namespace {

// TGA bytes built packet by packet.
class TgaBytes {
public:
    TgaBytes(int type, int width, int height, int bits, int idLength = 0) {
        bytes_.assign(18, 0);
        bytes_[0] = uint8_t(idLength);
        bytes_[2] = uint8_t(type);
        bytes_[12] = uint8_t(width), bytes_[13] = uint8_t(width >> 8);
        bytes_[14] = uint8_t(height), bytes_[15] = uint8_t(height >> 8);
        bytes_[16] = uint8_t(bits);
        bytes_.insert(bytes_.end(), size_t(idLength), 'i');
        pixelBytes_ = bits / 8;
    }
    // One pixel as the file holds it: B, G, R (, A).
    TgaBytes& Pixel(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
        bytes_.insert(bytes_.end(), {b, g, r});
        if (pixelBytes_ == 4) bytes_.push_back(a);
        return *this;
    }
    TgaBytes& Byte(uint8_t value) {
        bytes_.push_back(value);
        return *this;
    }
    // `count` pixels whose red is their index from `first`.
    TgaBytes& Ramp(int first, int count) {
        for (int i = 0; i < count; ++i) Pixel(uint8_t(first + i), 7, 9, 200);
        return *this;
    }
    std::string str() const { return std::string(bytes_.begin(), bytes_.end()); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    int pixelBytes_;
};

TgaBytes Uncompressed(int width, int height, int bits = 24) {
    TgaBytes tga(2, width, height, bits);
    tga.Ramp(0, width * height);
    return tga;
}

class TextureLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        context_ = EglPbufferContext::Create(64, 64);
        ASSERT_TRUE(context_);
        current_ = std::make_unique<EglPbufferContext::Current>(context_->MakeCurrent());
        ASSERT_TRUE(*current_);
    }
    void TearDown() override { current_.reset(); }

    std::string Write(const std::string& name, const std::string& contents) {
        testsupport::WriteFile(folder_.file(name), contents);
        return folder_.file(name);
    }
    static int Level0(GLenum parameter) {
        GLint value = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, parameter, &value);
        return value;
    }
    // The bound texture as R,G,B,A, bottom row first.
    static std::vector<uint8_t> ReadTexture(const TextureRecord& record) {
        std::vector<uint8_t> pixels(size_t(record.width) * size_t(record.height) * 4);
        glBindTexture(GL_TEXTURE_2D, record.name);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    // A new texture name (Mesa hands them out in order and does not reuse deleted ones): one
    // more than the last probe's unless something made a texture in between.
    static GLuint NextTextureName() {
        GLuint name = 0;
        glGenTextures(1, &name);
        glDeleteTextures(1, &name);
        return name;
    }

    testsupport::TempFolder folder_;
    TextureLoader loader_;
    std::unique_ptr<EglPbufferContext> context_;
    std::unique_ptr<EglPbufferContext::Current> current_;
};

TEST(TextureSide, NearestPowerOfTwoOnALogScaleUpToTheLargest) {
    struct Case {
        int side, max, expected;
    };
    for (const Case& c : {Case{100, 16384, 128}, Case{256, 16384, 256}, Case{300, 16384, 256}, Case{400, 16384, 512},
                          Case{1, 16384, 1}, Case{181, 16384, 128}, Case{182, 16384, 256}, Case{5000, 4096, 4096}}) {
        EXPECT_EQ(TextureLoader::TextureSide(c.side, c.max), c.expected) << c.side;
    }
}

TEST_F(TextureLoaderTest, TgaPicturesAreRescaledToTheTextureSize) {
    struct Case {
        int width, height, bits, textureWidth, textureHeight;
    };
    for (const Case& c : {Case{256, 100, 24, 256, 128}, Case{300, 300, 32, 256, 256}, Case{400, 400, 24, 512, 512},
                          Case{2, 2, 24, 2, 2}}) {
        TextureRecord record;
        record.type = 99;
        ASSERT_TRUE(loader_.LoadFromFile(Write("p.tga", Uncompressed(c.width, c.height, c.bits).str()), record))
            << c.width;
        EXPECT_NE(record.name, 0u);
        EXPECT_EQ(record.width, c.textureWidth);
        EXPECT_EQ(record.height, c.textureHeight);
        EXPECT_EQ(record.bitsPerPixel, c.bits);
        EXPECT_EQ(record.format, c.bits == 24 ? unsigned(GL_RGB) : unsigned(GL_RGBA));
        EXPECT_EQ(record.type, 99);  // left as it was
        EXPECT_EQ(Level0(GL_TEXTURE_WIDTH), c.textureWidth);
        EXPECT_EQ(Level0(GL_TEXTURE_HEIGHT), c.textureHeight);
        loader_.DeleteTexture(record);
        EXPECT_EQ(record.name, 0u);
        EXPECT_EQ(record.bitsPerPixel, 0);
    }
}

// Rows of a 2-pixel RGB texture are 6 bytes: read with OpenGL's default 4-byte alignment the
// second row would start 2 bytes late and read past the buffer.
TEST_F(TextureLoaderTest, TinyRgbTexturesKeepTheirRowsWithEitherFilter) {
    for (const int filter : {TextureLoader::kNearest, TextureLoader::kLinear}) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        loader_.SetFilter(filter);
        TgaBytes tga(2, 2, 2, 24);
        tga.Pixel(10, 11, 12).Pixel(20, 21, 22).Pixel(30, 31, 32).Pixel(40, 41, 42);
        TextureRecord record;
        ASSERT_TRUE(loader_.LoadFromFile(Write("tiny.tga", tga.str()), record));
        const std::vector<uint8_t> texture = ReadTexture(record);
        EXPECT_EQ(texture[8], 30) << filter;  // the second row's first red
        EXPECT_EQ(texture[12], 40) << filter;
    }
}

TEST(TgaImage, RunLengthPacketsAsCounted) {
    // A 127 header is followed by 128 literal pixels, a 128 header by one pixel stored once,
    // a 255 header by one pixel stored 128 times.
    TgaBytes tga(10, 257, 1, 32);
    tga.Byte(127).Ramp(0, 128).Byte(128).Pixel(1, 2, 3, 4).Byte(255).Pixel(5, 6, 7, 8);
    TgaImage image;
    ASSERT_TRUE(image.Decode(tga.bytes().data(), tga.bytes().size()));
    const std::vector<uint8_t>& p = image.pixels();
    ASSERT_EQ(p.size(), 257u * 4);
    EXPECT_EQ(p[127 * 4], 127);  // the last literal's red
    EXPECT_EQ(p[127 * 4 + 3], 200);
    const uint8_t once[] = {1, 2, 3, 4};
    EXPECT_TRUE(std::equal(once, once + 4, p.begin() + 128 * 4));
    for (int i = 129; i < 257; ++i) EXPECT_EQ(p[size_t(i) * 4 + 2], 7) << i;  // blue of the run's pixel

    // Uncompressed, with an identification field to skip.
    TgaBytes plain(2, 2, 1, 24, 5);
    plain.Pixel(10, 20, 30).Pixel(40, 50, 60);
    ASSERT_TRUE(image.Decode(plain.bytes().data(), plain.bytes().size()));
    EXPECT_EQ(image.pixels(), (std::vector<uint8_t>{10, 20, 30, 40, 50, 60}));
}

TEST_F(TextureLoaderTest, DamagedTgaFilesMakeNoTexture) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::string header = TgaBytes(2, 4, 4, 24).str();
    const Case cases[] = {
        {"short header", header.substr(0, 10)},
        {"identification beyond the end", TgaBytes(2, 1, 1, 24, 200).str().substr(0, 40)},
        {"short data", Uncompressed(4, 4).str().substr(0, 18 + 40)},
        {"run past the end", TgaBytes(10, 4, 1, 24).Byte(0x80 + 4).Pixel(1, 1, 1).str()},
        {"literal packet past the end", TgaBytes(10, 4, 1, 24).Byte(3).Ramp(0, 3).str()},
        {"run-length data ends early", TgaBytes(10, 4, 4, 24).Byte(0x80 + 9).Pixel(1, 1, 1).str()},
        {"huge uncompressed", TgaBytes(2, 65535, 65535, 32).Ramp(0, 16).str()},
        {"huge run-length", TgaBytes(10, 65535, 65535, 32).Byte(255).Pixel(1, 1, 1).str()},
        {"colour-mapped", TgaBytes(1, 4, 4, 24).Ramp(0, 16).str()},
        {"16 bits", TgaBytes(2, 4, 4, 16).Ramp(0, 16).str()},
        {"no width", TgaBytes(2, 0, 4, 24).str()},
    };
    for (const Case& c : cases) {
        const GLuint next = NextTextureName();
        TextureRecord record;
        EXPECT_FALSE(loader_.LoadFromFile(Write("damaged.tga", c.bytes), record)) << c.what;
        EXPECT_EQ(record.name, 0u) << c.what;
        EXPECT_EQ(NextTextureName(), next + 1) << c.what;
        TgaImage image;
        EXPECT_FALSE(image.Decode(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size())) << c.what;
        EXPECT_TRUE(image.pixels().empty());
    }
    TextureRecord record;
    EXPECT_FALSE(loader_.LoadFromFile(folder_.file("missing.tga"), record));
    EXPECT_FALSE(loader_.LoadFromFile(folder_.file("missing.bmp"), record));
    EXPECT_EQ(record.name, 0u);
    // A named pipe in a package folder kept the reader waiting for a writer for good.
    for (const char* name : {"pipe.tga", "pipe.bmp"}) {
        const std::string pipe = folder_.file(name);
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        bool loaded = true;
        EXPECT_TRUE(testsupport::ReturnsPromptly([&] { loaded = loader_.LoadFromFile(pipe, record); }, {pipe})) << name;
        EXPECT_FALSE(loaded) << name;
    }
}

TEST_F(TextureLoaderTest, BlackOfABmpIsKeyedOutTgaKeepsItsAlpha) {
    QImage picture(4, 2, QImage::Format_RGB32);
    picture.fill(QColor(0, 0, 1));  // near black stays opaque
    picture.setPixelColor(1, 0, Qt::black);
    picture.setPixelColor(3, 1, Qt::black);
    picture.setPixelColor(2, 1, QColor(200, 100, 50));
    const std::string path = folder_.file("key.bmp");
    ASSERT_TRUE(picture.save(QString::fromStdString(path)));
    TextureRecord record;
    ASSERT_TRUE(loader_.LoadFromFile(path, record));
    EXPECT_EQ(record.type, 1);
    EXPECT_EQ(record.format, unsigned(GL_RGBA));
    EXPECT_EQ(record.bitsPerPixel, 32);
    std::vector<uint8_t> texture = ReadTexture(record);
    // Rows bottom first: picture row 1 is texture row 0.
    auto alpha = [&](int x, int pictureRow) { return texture[size_t((1 - pictureRow) * 4 + x) * 4 + 3]; };
    EXPECT_EQ(alpha(1, 0), 0);
    EXPECT_EQ(alpha(3, 1), 0);
    EXPECT_EQ(alpha(0, 0), 255);
    EXPECT_EQ(alpha(2, 1), 255);
    EXPECT_EQ(texture[size_t(2) * 4], 200);  // red of (2, 1)

    loader_.SetColorKey(false, 0, 0, 0);
    ASSERT_TRUE(loader_.LoadFromFile(path, record));
    texture = ReadTexture(record);
    for (size_t i = 3; i < texture.size(); i += 4) EXPECT_EQ(texture[i], 255);

    // A TGA's black pixel with alpha 255 stays opaque, its alpha 0 stays transparent.
    loader_.SetColorKey(true, 0, 0, 0);
    TgaBytes tga(2, 2, 1, 32);
    tga.Pixel(0, 0, 0, 255).Pixel(9, 9, 9, 0);
    ASSERT_TRUE(loader_.LoadFromFile(Write("alpha.tga", tga.str()), record));
    texture = ReadTexture(record);
    EXPECT_EQ(texture[3], 255);
    EXPECT_EQ(texture[7], 0);
}

TEST_F(TextureLoaderTest, TheFileNameChoosesTheReader) {
    const std::string tga = Uncompressed(4, 4).str();
    TextureRecord record;
    record.type = 42;
    EXPECT_TRUE(loader_.LoadFromFile(Write("upper.TGA", tga), record));
    EXPECT_EQ(record.type, 42);
    EXPECT_FALSE(loader_.LoadFromFile(Write("tga.bmp", tga), record));  // not a picture CxImage reads
    EXPECT_EQ(record.type, 1);

    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(folder_.file("nodot")), "PNG"));
    record = TextureRecord{};
    record.type = 42;
    EXPECT_TRUE(loader_.LoadFromFile(folder_.file("nodot"), record));
    EXPECT_EQ(record.type, 0);
    ASSERT_TRUE(picture.save(QString::fromStdString(folder_.file("photo.JPEG")), "JPEG"));
    EXPECT_TRUE(loader_.LoadFromFile(folder_.file("photo.JPEG"), record));
    EXPECT_EQ(record.type, 2);

    // Filters: nearest by default, linear when asked; edges clamped.
    GLint filter = 0, wrap = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(filter, GL_NEAREST);
    EXPECT_EQ(wrap, GL_CLAMP);
    loader_.SetFilter(TextureLoader::kLinear);
    ASSERT_TRUE(loader_.LoadFromFile(folder_.file("photo.JPEG"), record));
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR);
}

}  // namespace
