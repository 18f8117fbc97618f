// The colour blended through a grey mask, byte for byte: fully-on mask pixels (read from a
// table) and anti-aliased ones (worked out each) against values worked out by hand.
#include <gtest/gtest.h>

#include <QImage>

#include "app/Frame.h"
#include "effects/MaskBlend.h"

TEST(MaskBlend, FullAndPartialMaskPixelsGiveTheFormulasBytes) {
    struct Case {
        uint8_t m;
        float transparency;
        uint8_t b, g, r;  // the result for the frame pixel (100, 100, 100), colour (200, 100, 0)
    };
    const Case cases[] = {
        {255, 0.0f, 200, 100, 0},    // a = 0: the colour
        {255, 0.5f, 150, 100, 50},   // a = 0.5
        {255, 1.0f, 100, 100, 100},  // a = 1: the frame
        {128, 0.0f, 100, 100, 99},   // a = 255/128 - 1: 200/128 + 99.2, 99.2 + 0.78, 99.2 (truncated)
        {0, 0.0f, 100, 100, 100},    // no mask: the frame
    };
    for (const Case& c : cases) {
        QImage mask(4, 1, QImage::Format_Grayscale8);
        mask.fill(c.m);
        Frame frame(4, 1);
        frame.fill(100, 100, 100);
        BlendMask(mask, 0, 0, {1, 0, 3, 1}, frame.view(), RGB(0, 100, 200), c.transparency);
        const uint8_t* pixel = frame.view().pixel(1, 0);
        EXPECT_EQ(pixel[0], c.b) << int(c.m) << " " << c.transparency;
        EXPECT_EQ(pixel[1], c.g) << int(c.m) << " " << c.transparency;
        EXPECT_EQ(pixel[2], c.r) << int(c.m) << " " << c.transparency;
        EXPECT_EQ(frame.view().pixel(0, 0)[0], 100) << "outside the area";
        EXPECT_EQ(frame.view().pixel(3, 0)[0], 100) << "outside the area";
    }
}
