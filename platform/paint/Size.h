#pragma once
// A width and height in device pixels. Any thread.
struct Size {
    int cx = 0;
    int cy = 0;
    friend bool operator==(const Size&, const Size&) = default;
};
