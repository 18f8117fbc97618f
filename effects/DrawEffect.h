#pragma once
// Drawing on the video with the mouse in the preview: a pen, a brush, an eraser and a fill
// bucket in a chosen colour and brush size. The drawing is a list of strokes in a 320 x 240
// reference space, so it survives size changes, and is kept between runs in the stroke file
// "Pelzora/DrawOverVideo" of the roaming data folder (a 32-bit little-endian count, then
// 32-byte records of eight little-endian 32-bit numbers). The strokes are painted into a
// canvas of the frame's size filled with the key colour (100, 100, 100); every canvas pixel
// of another colour replaces the frame's pixel. Settings live in the profile section
// "DrawEffect".
//
// Threads: ProcessFrame on the frame pump; everything else on the GUI thread. The canvas, the
// strokes and the mouse state live in one Guarded state; the tool, size, colour and the
// drawing switch are atomic.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <QImage>

#include "app/Guarded.h"
#include "pipeline/BaseVideoEffect.h"
#include "platform/paint/ColorRef.h"

class CDrawEffect : public CBaseVideoEffect {
public:
    enum Tool { kPen = 0, kBrush = 1, kEraser = 2, kFill = 3 };
    static constexpr COLORREF kKeyColor = RGB(100, 100, 100);
    static constexpr COLORREF kDefaultColor = RGB(0, 0, 255);
    // Colours are red, green and blue only: whatever a setting or a file holds above them is
    // dropped.
    static constexpr COLORREF kColourBits = 0x00FFFFFF;

    // One stroke as the file keeps it.
    struct StrokeRecord {
        int32_t hidden = 0;  // anything but 0: not painted
        int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // reference space, y down
        int32_t tool = 0;
        int32_t width = 0;  // 6, 10 or 15 reference pixels, 0 for an unknown brush size
        uint32_t colour = 0;
    };
    static_assert(sizeof(StrokeRecord) == 32);

    CDrawEffect(CEffectSubCategory* subCategory, std::string group, std::string name, std::string creator,
                int64_t creationTime);
    ~CDrawEffect() override;

    // The stroke file.
    static std::string StrokeFilePath();

    int LoadPersistentSettings(CXmlProfile* profile) override;
    // Writes the stroke file anew, or deletes it when there are no strokes. 0, with a log line
    // giving the system's reason, when the file cannot be written (the old one stays whole).
    int SavePersistentSettings(CXmlProfile* profile) override;
    int Start() override;
    // Drops the canvas and the strokes: a drawing taken out of the stack is gone.
    int Stop() override;
    int SetFrameSize(int oldWidth, int oldHeight, int newWidth, int newHeight) override;
    int ProcessFrame(const FrameView& frame) override;
    int OnMouseMessage(MessageId message, const FramePoint* point, uintptr_t keyFlags) override;

    // ---- The drawing pane and the main window (any thread; they only store) ----
    int GetToolType() const { return tool_.load(); }
    void SetToolType(int tool) { tool_.store(tool); }
    int GetBrushSize() const { return brushSize_.load(); }
    void SetBrushSize(int size) { brushSize_.store(size); }
    COLORREF GetColor() const { return colour_.load(); }
    void SetColor(COLORREF colour) { colour_.store(colour & kColourBits); }
    void EnableDrawing(int enabled) { enabled_.store(enabled); }

    // GUI thread. The drawing freshly painted at the frame size as packed B,G,R rows, the
    // bottom row first, like a frame (key colour where nothing is drawn); empty when there is
    // no canvas.
    std::vector<uint8_t> GetCanvasBits();
    // GUI thread: what tests read.
    std::vector<StrokeRecord> GetStrokes();
    bool HasCanvas();

private:
    struct State {
        QImage canvas;  // Format_BGR888, top row first; null when there is none
        std::vector<StrokeRecord> strokes;
        FramePoint last;
        bool drawing = false;
    };
    using StateAccess = Guarded<State>::Access;

    QImage CreateCanvas() const;
    void AddStroke(State& state, FramePoint from, FramePoint to);
    void RedrawStrokes(const std::vector<StrokeRecord>& strokes, QImage& canvas) const;
    // Paints one stroke given in frame pixels.
    void PaintStroke(QImage& canvas, int tool, FramePoint from, FramePoint to, COLORREF colour, int width) const;

    std::atomic<int> enabled_{0};
    std::atomic<int> tool_{kBrush};
    std::atomic<int> brushSize_{1};
    std::atomic<COLORREF> colour_{kDefaultColor};
    Guarded<State> state_;
};
