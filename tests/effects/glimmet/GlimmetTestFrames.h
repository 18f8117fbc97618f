#pragma once
// Shared by the binding's and the effect's tests: a binding over a freshly loaded copy of the
// built library, and frames whose pixels tell where they came from.
#include <cstdint>
#include <memory>
#include <string>

#include "app/Frame.h"
#include "effects/GlimmetLibrary.h"
#include "tests/common/TestSupport.h"

// A binding over a private copy of build/bin/libglimmet.so (a library loaded twice by one
// path is one library, with one engine) and the built data tree's cascades.
class FreshGlimmet {
public:
    FreshGlimmet();
    CGlimmetLibrary& binding() { return *binding_; }

private:
    testsupport::TempFolder folder_;
    std::unique_ptr<CGlimmetLibrary> binding_;
};

// Pixel (x, y) in memory order holds y·width + x in B (low), G, R; the bytes that pad each
// row hold kPadding.
constexpr uint8_t kPadding = 0xEE;
Frame IndexFrame(int width, int height);
inline int PixelIndex(const uint8_t* pixel) { return pixel[0] | (pixel[1] << 8) | (pixel[2] << 16); }
// Whether every row is the mirror image the lens kind 2 makes (the left half unchanged, each
// column x from width / 2 on taking column width − x) and its padding is untouched.
bool IsMirroredIndexFrame(const Frame& frame);
bool PaddingIsUntouched(const Frame& frame);
// Whether two frames hold the same bytes, padding included.
bool SameBytes(const Frame& a, const Frame& b);
