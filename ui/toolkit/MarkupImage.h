#pragma once
// The attributes of one image tag of the markup ("bmp", "icon", "ilst"), with the values
// every tag starts from. Identifiers are kept as read (64 bits), never clamped. Plain data;
// any thread.
#include <cstdint>

#include <QString>

#include "platform/paint/ColorRef.h"

struct MarkupImage {
    int64_t index = 0;  // frame of a strip
    int64_t idres = 0;  // key of a picture registered with the drawer
    int64_t iddll = 0;  // a library's resource: never loaded
    int64_t handle = 0;  // key of a picture registered with the drawer
    int cx = 0;  // frame size of a strip; 0 = derived
    int cy = 0;
    int width = 100;  // drawn size, pixels or percent
    int height = 100;
    int speed = 0;
    unsigned style = 0;  // image filter flags
    unsigned hotStyle = 0;  // the flags while the image's link is the hot link
    int useMask = 0;
    int widthIsPercent = 1;
    int heightIsPercent = 1;
    COLORREF maskColour = 0xFF00FF;
    QString file;
    QString srcdll;

    bool HasShadow() const { return ((style | hotStyle) & 0x300u) != 0; }
    bool HasSource() const { return idres != 0 || iddll != 0 || handle != 0 || !file.isEmpty(); }
};
