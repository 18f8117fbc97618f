#pragma once
// A GDI-like device context over QPainter, so that drawing code reads like the algorithms it
// implements: a selected font, pen and brush, text and background colours, background mode,
// clipping, text output and layout, and block copies with the raster operations the drawing
// manager combines (SRCAND, SRCPAINT, ...).
//
// Coordinates are pixels; rectangles have exclusive right and bottom edges, and LineTo does
// not paint its end point, as in GDI. Drawing is aliased, so results are exact pixels.
// Block copies and pixel reads need a context over an image (MemoryDc, or Dc over a 32-bit
// QImage); over a widget they copy what they can and read nothing.
//
// Every operation: GUI thread (or the one thread that owns the painted image).
#include <memory>
#include <vector>

#include "platform/paint/Brush.h"
#include "platform/paint/ColorRef.h"
#include "platform/paint/LogFont.h"
#include "platform/paint/Pen.h"
#include "platform/paint/Rect.h"
#include "platform/paint/TextMetrics.h"

class QFont;
class QImage;
class QPaintDevice;
class QPainter;
class QString;
class TextMeasurer;

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// DrawText formats.
constexpr unsigned DT_LEFT = 0x0;
constexpr unsigned DT_TOP = 0x0;
constexpr unsigned DT_CENTER = 0x1;
constexpr unsigned DT_RIGHT = 0x2;
constexpr unsigned DT_VCENTER = 0x4;
constexpr unsigned DT_BOTTOM = 0x8;
constexpr unsigned DT_WORDBREAK = 0x10;
constexpr unsigned DT_SINGLELINE = 0x20;
constexpr unsigned DT_EXPANDTABS = 0x40;
constexpr unsigned DT_NOCLIP = 0x100;
constexpr unsigned DT_CALCRECT = 0x400;
constexpr unsigned DT_NOPREFIX = 0x800;
constexpr unsigned DT_EDITCONTROL = 0x2000;   // a last line that does not fit whole is not drawn
constexpr unsigned DT_END_ELLIPSIS = 0x8000;
constexpr unsigned DT_WORD_ELLIPSIS = 0x40000;  // drawn as DT_END_ELLIPSIS: a line too wide is cut and ends in "..."

// Raster operations of block copies.
constexpr uint32_t SRCCOPY = 0x00CC0020;
constexpr uint32_t SRCPAINT = 0x00EE0086;
constexpr uint32_t SRCAND = 0x008800C6;
constexpr uint32_t SRCINVERT = 0x00660046;
constexpr uint32_t NOTSRCCOPY = 0x00330008;
constexpr uint32_t DSTINVERT = 0x00550009;
constexpr uint32_t BLACKNESS = 0x00000042;
constexpr uint32_t WHITENESS = 0x00FF0062;

// DrawEdge borders, edges and sides.
constexpr unsigned BDR_RAISEDOUTER = 0x1;
constexpr unsigned BDR_SUNKENOUTER = 0x2;
constexpr unsigned BDR_RAISEDINNER = 0x4;
constexpr unsigned BDR_SUNKENINNER = 0x8;
constexpr unsigned EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
constexpr unsigned EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
constexpr unsigned EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
constexpr unsigned EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
constexpr unsigned BF_LEFT = 0x1;
constexpr unsigned BF_TOP = 0x2;
constexpr unsigned BF_RIGHT = 0x4;
constexpr unsigned BF_BOTTOM = 0x8;
constexpr unsigned BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;

// DrawState kinds and states.
constexpr unsigned DST_TEXT = 0x1;
constexpr unsigned DST_PREFIXTEXT = 0x2;
constexpr unsigned DSS_DISABLED = 0x20;

constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// True for the 32-bit formats whose pixels the painting code reads and writes directly
// (B,G,R,X words); other pictures are converted first.
bool IsPixelImage(const QImage& image);

class Dc {
public:
    // Paints on a device: a QImage (32-bit images also allow block copies from and pixel
    // reads), or a widget from inside its paintEvent.
    explicit Dc(QPaintDevice* device);
    // Paints through a painter that is already active (not ended by the Dc).
    explicit Dc(QPainter& painter);
    virtual ~Dc();
    Dc(const Dc&) = delete;
    Dc& operator=(const Dc&) = delete;

    // --- state; each Select/Set returns the previous value so that it can be put back
    COLORREF SetTextColor(COLORREF colour);
    COLORREF GetTextColor() const { return textColour_; }
    COLORREF SetBkColor(COLORREF colour);
    COLORREF GetBkColor() const { return bkColour_; }
    int SetBkMode(int mode);  // TRANSPARENT or OPAQUE
    int GetBkMode() const { return bkMode_; }
    LogFont SelectFont(const LogFont& font);
    // Selects a font whose Qt font the caller already made from it (LogFontToQFont), so a
    // caller that switches between a few fonts converts each once.
    LogFont SelectFont(const LogFont& font, const QFont& converted);
    const LogFont& GetFont() const { return font_; }
    Pen SelectPen(const Pen& pen);
    const Pen& GetPen() const { return pen_; }
    Brush SelectBrush(const Brush& brush);
    const Brush& GetBrush() const { return brush_; }
    // Moves the logical origin: logical (0, 0) lands on device (origin.x, origin.y).
    Point SetViewportOrg(Point origin);
    Point GetViewportOrg() const { return origin_; }
    // Saves everything above plus the clip; RestoreDC puts back the last saved state.
    void SaveDC();
    void RestoreDC();
    // The measurer of text (not owned; null = DefaultTextMeasurer()).
    void SetTextMeasurer(const TextMeasurer* measurer);
    // The measurer in use: the one set, else the default.
    const TextMeasurer& TextMeasurerInUse() const { return Measurer(); }

    // --- clipping, in logical coordinates
    void SelectClipRect(const Rect& rect);
    void IntersectClipRect(const Rect& rect);
    void ExcludeClipRect(const Rect& rect);
    void RemoveClip();

    // --- fills, frames and shapes
    void FillSolidRect(const Rect& rect, COLORREF colour);
    void FillRect(const Rect& rect, const Brush& brush);
    // A one-pixel frame just inside the rectangle.
    void FrameRect(const Rect& rect, COLORREF colour);
    // Inverts every other pixel of the rectangle's one-pixel border; drawing it twice
    // removes it.
    void DrawFocusRect(const Rect& rect);
    void InvertRect(const Rect& rect);
    // Outlined with the pen and filled with the brush; the outline covers the edge pixels
    // left..right-1, top..bottom-1.
    void Rectangle(const Rect& rect);
    void RoundRect(const Rect& rect, int ellipseWidth, int ellipseHeight);
    void Ellipse(const Rect& rect);
    void MoveTo(int x, int y);
    Point GetCurrentPosition() const { return position_; }
    // A line with the selected pen from the current position; the end point is not painted
    // (one-pixel pens) and becomes the current position.
    void LineTo(int x, int y);
    void SetPixel(int x, int y, COLORREF colour);
    // CLR_INVALID outside the image or when the context is not over an image.
    COLORREF GetPixel(int x, int y) const;
    // A three-dimensional border (EDGE_ETCHED, EDGE_RAISED, ...) along the sides BF_*.
    void DrawEdge(const Rect& rect, unsigned edge, unsigned sides);

    // --- text
    // The device's logical pixels per inch (LOGPIXELSY): the painted device's own, 96 when it
    // has none.
    virtual int PixelsPerInch() const;
    TextMetrics GetTextMetrics() const;
    // The text's width (with the justification in force) and the font's cell height.
    Size GetTextExtent(const QString& text) const;
    // Spreads extra pixels over the next breakCount spaces written or measured; (0, 0) resets.
    void SetTextJustification(int extra, int breakCount);
    // Writes the text with its cell's top-left at (x, y); the background mode decides
    // whether the cell is filled with the background colour first.
    void TextOut(int x, int y, const QString& text);
    // Lays text out in the rectangle with DT_* format flags. Returns the height of the text
    // (with DT_VCENTER or DT_BOTTOM, the offset from the rectangle's top to the text's
    // bottom); with DT_CALCRECT only fits the rectangle's right and bottom to the text.
    int DrawText(const QString& text, Rect& rect, unsigned format);
    // DrawState for text: DST_TEXT or DST_PREFIXTEXT, with DSS_DISABLED the embossed look
    // (highlight one pixel down and right, shadow on top). cx/cy 0 mean the text's extent.
    void DrawState(const QString& text, int x, int y, int cx, int cy, unsigned flags);

    // --- pictures
    // Draws an image blending by its alpha, at its own size or stretched into dest.
    void DrawImage(const QImage& image, int x, int y);
    void DrawImage(const QImage& image, const Rect& dest);
    // Block copies with a raster operation; sources must be over an image, and may be this
    // context itself with overlapping areas. False when nothing could be copied.
    bool BitBlt(int x, int y, int width, int height, const Dc& source, int sourceX, int sourceY, uint32_t rop);
    bool BitBlt(int x, int y, int width, int height, const QImage& source, int sourceX, int sourceY, uint32_t rop);
    bool StretchBlt(const Rect& dest, const Dc& source, const Rect& sourceRect, uint32_t rop);
    bool StretchBlt(const Rect& dest, const QImage& source, const Rect& sourceRect, uint32_t rop);

    // --- access
    bool IsOverImage() const { return image_ != nullptr; }
    // The painted image of a context over an image (null otherwise).
    const QImage* Image() const { return image_; }
    // A copy of a logical area of the painted image; empty when not over an image.
    QImage GrabArea(const Rect& rect) const;
    QPainter& Painter() { return *painter_; }
    const QFont& CurrentQFont() const;

protected:
    Dc();  // for MemoryDc, which begins on its own image
    void Begin(QImage* image);
    void End();  // ends the painter before the painted image goes

private:
    struct State;
    void ApplyPen();
    void ApplyBrush();
    void ApplyOrigin();
    const TextMeasurer& Measurer() const;
    int JustifiedWidth(const QString& text, int breaksUsed) const;
    void WriteText(int x, int y, const QString& text, bool consumeBreaks);
    void DrawLine(Point from, Point to);
    bool Blit(const Rect& dest, const QImage& source, const Rect& sourceRect, uint32_t rop);
    uint32_t* PixelRow(int deviceY);
    void DrawTextLine(const QString& line, int x, int y, bool underlinePrefix, int prefixIndex);

    std::unique_ptr<QPainter> ownPainter_;
    QPainter* painter_ = nullptr;
    QImage* image_ = nullptr;
    COLORREF textColour_ = 0x000000;
    COLORREF bkColour_ = 0xFFFFFF;
    int bkMode_ = OPAQUE;
    LogFont font_;
    std::unique_ptr<QFont> qfont_;
    Pen pen_;
    Brush brush_;
    Point origin_;
    Point position_;
    int justifyExtra_ = 0;
    int justifyBreaks_ = 0;
    int justifyBreaksUsed_ = 0;
    const TextMeasurer* measurer_ = nullptr;
    std::vector<State> saved_;
};
