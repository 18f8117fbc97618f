#include "tests/platform/paint/FixedMetricsDc.h"

FixedMetricsDc::FixedMetricsDc(int width, int height, int charWidth, int ascent, int descent)
    : MemoryDc(width, height), measurer_(charWidth, ascent, descent) {
    SetTextMeasurer(&measurer_);
    FillSolidRect(Rect(0, 0, width, height), 0xFFFFFF);
}
