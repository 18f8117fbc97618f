#include "effects/TextureLoader.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <strings.h>
#include <vector>

#include "effects/TgaImage.h"
#include "platform/image/CxImage.h"

namespace {

int MaxTextureSize() {
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size;
}

std::string Extension(const std::string& path) {
    const size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

bool Same(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

}  // namespace

TextureLoader::TextureLoader() = default;

TextureLoader::~TextureLoader() = default;

void TextureLoader::SetColorKey(bool on, uint8_t red, uint8_t green, uint8_t blue) {
    colorKey_ = on;
    keyRed_ = red;
    keyGreen_ = green;
    keyBlue_ = blue;
}

void TextureLoader::SetFilter(int filter) { filter_ = filter; }

int TextureLoader::TextureSide(int d, int maxSize) {
    if (maxSize < d) return maxSize;
    return 1 << int(std::floor(std::log2(double(d)) + 0.5));
}

int TextureLoader::TypeOfExtension(const std::string& extension) {
    struct Known {
        const char* extension;
        int type;
    };
    static const Known kKnown[] = {{"bmp", 1}, {"jpg", 2}, {"jpeg", 2}, {"gif", 5}, {"ico", 6}, {"emf", 7}, {"wmf", 8}};
    for (const Known& known : kKnown) {
        if (Same(extension, known.extension)) return known.type;
    }
    return 0;
}

bool TextureLoader::LoadFromFile(const std::string& path, TextureRecord& record) {
    const std::string extension = Extension(path);
    if (Same(extension, "tga")) return LoadTga(path, record);
    record.type = TypeOfExtension(extension);
    return LoadPicture(path, record);
}

bool TextureLoader::LoadTga(const std::string& path, TextureRecord& record) {
    TgaImage image;
    const bool decoded = image.Load(path);
    if (image.HeaderRead()) {
        record.width = image.width();
        record.height = image.height();
        record.bitsPerPixel = image.bitsPerPixel();
        record.format = image.bitsPerPixel() == 24 ? GL_RGB : GL_RGBA;
    }
    if (!decoded) {
        record.name = 0;
        return false;
    }
    const int maxSize = MaxTextureSize();
    const int width = TextureSide(image.width(), maxSize), height = TextureSide(image.height(), maxSize);
    if (width != image.width() || height != image.height()) {
        std::vector<uint8_t> scaled;
        try {
            scaled.resize(size_t(width) * size_t(height) * size_t(image.bitsPerPixel() / 8));
        } catch (const std::bad_alloc&) {
            record.name = 0;
            return false;
        }
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (gluScaleImage(record.format, image.width(), image.height(), GL_UNSIGNED_BYTE, image.pixels().data(), width,
                          height, GL_UNSIGNED_BYTE, scaled.data()) != 0) {
            record.name = 0;
            return false;
        }
        image.pixels().swap(scaled);
        record.width = width;
        record.height = height;
    }
    MakeTexture(record, image.pixels().data());
    return true;
}

bool TextureLoader::LoadPicture(const std::string& path, TextureRecord& record) {
    CxImage picture;
    if (!picture.Load(path, CxImage::kFormatUnknown)) return false;
    const int maxSize = MaxTextureSize();
    const int width = TextureSide(int(picture.GetWidth()), maxSize);
    const int height = TextureSide(int(picture.GetHeight()), maxSize);
    CxImage stretched;
    if (!picture.Resample(width, height, CxImage::kResampleNearest, &stretched)) return false;
    std::vector<uint8_t> pixels;
    try {
        pixels.resize(size_t(width) * size_t(height) * 4);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Stored rows bottom first, B,G,R → R,G,B,A; the key colour becomes transparent.
    uint8_t* out = pixels.data();
    for (int row = 0; row < height; ++row) {
        const uint8_t* in = stretched.GetBits(uint32_t(row));
        for (int x = 0; x < width; ++x, in += 3, out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            const bool keyed = colorKey_ && in[2] == keyRed_ && in[1] == keyGreen_ && in[0] == keyBlue_;
            out[3] = keyed ? 0 : 255;
        }
    }
    record.width = width;
    record.height = height;
    record.format = GL_RGBA;
    record.bitsPerPixel = 32;
    MakeTexture(record, pixels.data());
    return true;
}

void TextureLoader::MakeTexture(TextureRecord& record, const uint8_t* pixels) {
    GLuint name = 0;
    glGenTextures(1, &name);
    record.name = name;
    Upload(record, pixels);
}

void TextureLoader::Upload(const TextureRecord& record, const uint8_t* pixels) {
    glBindTexture(GL_TEXTURE_2D, record.name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    const GLint filter = filter_ == kLinear ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    // The loader's buffers have packed rows, whatever the filter (a 1- or 2-pixel RGB row is
    // no multiple of 4 bytes).
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLint components = record.format == GL_RGBA ? 4 : 3;
    glTexImage2D(GL_TEXTURE_2D, 0, components, record.width, record.height, 0, record.format, GL_UNSIGNED_BYTE,
                 pixels);
}

void TextureLoader::DeleteTexture(TextureRecord& record) {
    if (record.name != 0) {
        GLuint name = record.name;
        glDeleteTextures(1, &name);
    }
    record.name = 0;
    record.bitsPerPixel = 0;
}
