#pragma once
// Turns picture files into OpenGL 2D textures for the 3D masks: TGA pictures (TgaImage) keep
// their own pixels and alpha; BMP, JPEG and the other kinds CxImage reads are stretched without
// smoothing to the texture size and get an alpha channel from a colour key (pure black by
// default), which stays exact. Texture sizes are powers of two nearest to the picture's sides
// on a logarithmic scale, at most OpenGL's largest. No mipmaps.
//
// Threads: works on whatever OpenGL context is current on the calling thread; textures live
// in that context. An object is used by one thread at a time.
#include <cstdint>
#include <string>

// A texture made by the loader. bitsPerPixel 0: holds no texture.
struct TextureRecord {
    unsigned name = 0;         // OpenGL texture name
    int type = 0;              // 0 other, 1 BMP, 2 JPEG, 5 GIF, 6 ICO, 7 EMF, 8 WMF; kept for TGA
    int width = 0;
    int height = 0;
    unsigned format = 0;       // GL_RGB or GL_RGBA
    int bitsPerPixel = 0;      // 24 or 32
};

class TextureLoader {
public:
    static constexpr int kNearest = 0;
    static constexpr int kLinear = 1;

    // The colour key on with black; the nearest filter.
    TextureLoader();
    virtual ~TextureLoader();

    // The colour that becomes transparent in pictures other than TGA.
    void SetColorKey(bool on, uint8_t red, uint8_t green, uint8_t blue);
    // kNearest or kLinear, for textures made from now on.
    void SetFilter(int filter);
    // Reads the file (".tga" in any case: the TGA reader; anything else: CxImage) and makes a
    // texture; false, without a texture, when it cannot be read or decoded. The record may
    // then hold a TGA header's size and format.
    bool LoadFromFile(const std::string& path, TextureRecord& record);
    // Binds the record's texture and fills it: clamped at the edges, the loader's filter,
    // width x height of the record's format, packed rows (null pixels: undefined content).
    void Upload(const TextureRecord& record, const uint8_t* pixels);
    // Deletes the record's texture and empties the record's texture fields.
    void DeleteTexture(TextureRecord& record);

    // The texture side for a picture side d, when OpenGL allows `maxSize`.
    static int TextureSide(int d, int maxSize);
    // The type code of a file name's extension (see TextureRecord).
    static int TypeOfExtension(const std::string& extension);

private:
    bool LoadTga(const std::string& path, TextureRecord& record);
    bool LoadPicture(const std::string& path, TextureRecord& record);
    void MakeTexture(TextureRecord& record, const uint8_t* pixels);

    bool colorKey_ = true;
    uint8_t keyRed_ = 0, keyGreen_ = 0, keyBlue_ = 0;
    int filter_ = kNearest;
};
