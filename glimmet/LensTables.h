#pragma once
// The lens effects' lookup tables: the swirl table of the warp and the displacement map of
// the other distortions, built once per kind and size, and the scratch copy of the frame
// they read from. Not thread-safe: the engine's caller serialises every use.
#include <cstdint>
#include <vector>

namespace glimmet {

// Source point of a lens distortion for (x, y) in −1..1 around the frame centre.
struct LensPoint {
    double x = 0;
    double y = 0;
};
LensPoint LensSourcePoint(double x, double y, int kind);

class CLensTables {
public:
    // The swirl inside the circle inscribed in the largest square centred in the frame.
    void BuildWarpTable(int width, int height);
    void ApplyWarp(uint8_t* frame, int width, int height);

    // The displacement map of lens kinds 3..7 for a frame of width × height.
    void BuildLensMap(int width, int height, int kind);
    // The frame as the map distorts it, in the scratch frame (valid until the next call);
    // null when the map was built for another size.
    const uint8_t* GatherLensMap(const uint8_t* frame, int pixelCount);

    // Frees every table and the scratch frame.
    void Release();

    // Side of the warp square and its table: byte offsets relative to each pixel, 0 = keep.
    int warpSize() const { return warpSize_; }
    const std::vector<int32_t>& warpTable() const { return warpTable_; }
    // Per pixel, the absolute byte offset of its source pixel, or −1 to keep it.
    const std::vector<int32_t>& lensMap() const { return lensMap_; }

private:
    int warpSize_ = 0;
    std::vector<int32_t> warpTable_;
    std::vector<int32_t> lensMap_;
    std::vector<uint8_t> scratch_;
};

}  // namespace glimmet
