#pragma once
// A rectangle by its edges; right and bottom are exclusive, so width = right - left. Any
// thread.

struct RectLTRB {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const RectLTRB&) const = default;
};
