#pragma once
// What the preview draws over the composed picture besides the layers: the layers without a
// source dimmed and labelled, the active layer framed, the paused picture and the logo blended
// in. The paused and logo pictures are R,G,B,A with rows in the preview's order (bottom-up).
// Every write is clipped to the preview picture, whatever sizes the layers or pictures have.
//
// Threads: GUI thread only (the paused picture and the logo may be read on workers of their own).
#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include "app/Frame.h"
#include "app/Utilities.h"

class CPreviewOverlay {
public:
    // An R,G,B,A picture with tightly packed rows.
    struct RgbaPicture {
        std::vector<uint8_t> pixels;
        int width = 0;
        int height = 0;
        bool empty() const { return width <= 0 || height <= 0; }
        RgbaImageView view() const { return {pixels.data(), width, height, width * 4}; }
    };

    // Halves every byte of the preview rectangle (y downwards from the top).
    static void Dim(const FrameView& preview, const RectLTRB& rect);
    // "Choose source for" / "Picture in Picture." centred in the rectangle, white.
    static void Label(const FrameView& preview, const RectLTRB& rect);
    // The outline of the rectangle in memory rows, 2 pixels, B 128 G 255 R 255.
    static void Outline(const FrameView& preview, const RectLTRB& memoryRect);
    // The paused picture centred, blended with its alpha.
    void DrawPaused(const FrameView& preview);
    // The logo scaled for the preview width, blended into the bottom-right corner.
    void DrawLogo(const FrameView& preview);

    // Read the paused picture (the file with "Paused" written into its middle) and the logo
    // on a worker each: the first picture read and the first text drawn load the image
    // readers and the fonts, which takes a while and is not needed before the preview shows
    // them. The first draw waits; a file that cannot be read leaves no picture.
    void StartLoadingPaused(const std::string& path);
    void StartLoadingLogo(const std::string& path);

    // Blends `source` into `destination` at (x, memory row y) with the alpha weights the
    // logo uses, clipped to the destination.
    static void BlendLogo(const RgbaPicture& source, const FrameView& destination, int x, int y);

private:
    // A picture that may still be made on a worker; Get waits for it.
    class PendingPicture {
    public:
        void Start(RgbaPicture (*make)(const std::string&), const std::string& path);
        const RgbaPicture& Get();

    private:
        std::future<RgbaPicture> pending_;  // valid while the worker runs
        RgbaPicture picture_;
    };

    static RgbaPicture DrawPausedPicture(const std::string& path);
    static RgbaPicture ReadLogoPicture(const std::string& path);

    PendingPicture paused_;
    PendingPicture logo_;
    RgbaPicture scaledLogo_;
};
