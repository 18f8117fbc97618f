#pragma once
// A plain colour in a playlist. Threads: as CPlayListItem.
#include <cstdint>

#include "pipeline/PlayListItem.h"

class CBlankPlayListItem : public CPlayListItem {
public:
    static constexpr int kType = kBlank;
    // colour: 0x00BBGGRR.
    CBlankPlayListItem(CPlayList& playList, uint32_t colour, int64_t duration)
        : CPlayListItem(playList, kBlank, "Blank Image", duration), colour_(colour) {}

    uint32_t GetColor() const { return colour_; }

private:
    const uint32_t colour_;
};
