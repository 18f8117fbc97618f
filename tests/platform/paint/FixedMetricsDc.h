#pragma once
// A memory device context that measures and writes text with fixed metrics (FixedTextMeasurer),
// so that text layout can be checked to the pixel without any font. GUI thread.
#include "tests/platform/paint/FixedTextMeasurer.h"
#include "platform/paint/MemoryDc.h"

class FixedMetricsDc : public MemoryDc {
public:
    // A white width x height image; every character charWidth wide, ascent + descent high.
    FixedMetricsDc(int width, int height, int charWidth = 6, int ascent = 10, int descent = 3);

    const FixedTextMeasurer& Measurer() const { return measurer_; }

private:
    FixedTextMeasurer measurer_;
};
