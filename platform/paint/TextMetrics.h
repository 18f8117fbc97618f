#pragma once
// The measures of a font that layout code reads (a Windows TEXTMETRIC's useful part), in
// pixels: the cell is height = ascent + descent high. Any thread.
struct TextMetrics {
    int height = 0;
    int ascent = 0;
    int descent = 0;
    int internalLeading = 0;
    int externalLeading = 0;
    int aveCharWidth = 0;
    int maxCharWidth = 0;
    friend bool operator==(const TextMetrics&, const TextMetrics&) = default;
};
