#include "ui/toolkit/ControlFont.h"

LogFont ControlFont(int height, int weight) {
    LogFont font;
    font.height = height;
    font.weight = weight;
    font.charSet = 204;
    font.outPrecision = 3;
    font.clipPrecision = 2;
    font.quality = NONANTIALIASED_QUALITY;
    return font;
}
