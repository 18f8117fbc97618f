#pragma once
// The advert panel's picture: the current advert's GIF decoded by the recorder's image
// library into an 8-bit indexed image with the GIF's 256-colour table. The user-interface
// thread (at start-up, after the state was loaded).
#include <QImage>

#include "recorder/vcheck/VersionCheckState.h"

class AdvertImage {
public:
    // A null image when there is no advert, no picture, or the picture cannot be decoded.
    static QImage DecodeAdvertImage(const VersionCheckState& state);
    static QImage DecodeGif(const std::vector<uint8_t>& bytes);
};
