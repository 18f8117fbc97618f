#pragma once
// The description of a layer's source that the panes and the video layers exchange. Which
// fields matter depends on the type. A plain value: copying copies every field. Not shared
// between threads; each holder uses its own copy.
#include <cstdint>
#include <string>

#include "app/Utilities.h"

struct VideoSourceDesc {
    // The kinds of source, as stored in the settings.
    static constexpr int kNone = -1;
    static constexpr int kCamera = 0;
    static constexpr int kDesktop = 1;
    static constexpr int kBlank = 2;
    static constexpr int kMovies = 3;
    static constexpr int kStillImages = 4;
    static constexpr int kSnapshots = 5;
    static constexpr int kUserPlaylist = 6;

    // Desktop capture modes.
    static constexpr int kEntireDesktop = 0;
    static constexpr int kAroundCursor = 1;
    static constexpr int kCustomArea = 2;

    int type = kNone;
    std::string name;                       // the camera's display name (type kCamera)
    int captureMode = kAroundCursor;        // desktop capture mode
    RectLTRB captureArea{0, 0, 320, 240};   // the custom desktop area
    int refreshInterval = 500;              // milliseconds between desktop captures
    uint32_t blankColor = 0;                // 0x00BBGGRR colour of a blank source

    bool operator==(const VideoSourceDesc&) const = default;
};
