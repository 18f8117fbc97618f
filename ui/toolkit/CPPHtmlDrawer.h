#pragma once
// Lays out and paints a short text in the toolkit's small HTML-like markup (MarkupLanguage,
// MarkupStyleSheet): text in styles, line breaks, tab stops, horizontal rules, texts of the
// string table, pictures, tables and hyperlinks. A measuring pass computes the size and
// records every line and table; drawing passes paint into a rectangle from those records.
// It keeps the areas of the links drawn, tracks the link under the mouse and opens a web
// link when it is clicked.
//
// Markup is untrusted (messages carry file and effect names): it never loads a library, runs
// a program or takes a handle. Pictures come from files (within the picture limits) or are
// registered by the caller under a number, which "idres" and "handle" name. Sizes and counts
// read from the text are bounded, and so are tables.
//
// GUI thread only, one window's drawer; not re-entrant from the hover notification (which
// may repaint it).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <QFont>
#include <QHash>
#include <QImage>
#include <QString>

#include "platform/paint/ColorRef.h"
#include "platform/paint/Point.h"
#include "platform/paint/Rect.h"
#include "platform/paint/Size.h"
#include "platform/paint/TextMetrics.h"
#include "platform/ui/MessageTarget.h"
#include "ui/toolkit/CPPDrawManager.h"
#include "ui/toolkit/Icon.h"
#include "ui/toolkit/MarkupImage.h"
#include "ui/toolkit/MarkupLanguage.h"
#include "ui/toolkit/MarkupStyle.h"
#include "ui/toolkit/MarkupStyleSheet.h"
#include "ui/toolkit/TableLayout.h"

class Dc;
class TextMeasurer;

class CPPHtmlDrawer {
public:
    // One laid-out line.
    struct LineRecord {
        int width = 0;  // from the run's left edge to the end of the last item
        int height = 0;  // the tallest ascent while measuring; ascent + descent once ended
        int descent = 0;
        int percent = 0;  // sum of the percentage widths of the rules on the line
        int alignment = 0;
        int spaces = 0;
        int wrapped = 0;  // 1 when ended by word breaking
    };

    // One fragment of linked text or picture drawn.
    struct LinkArea {
        Rect box;  // a point hits it on every edge too (right and bottom included)
        int kind = 0;  // 1 href, 2 msg
        int anchor = 0;  // the link's number in reading order
        QString target;
    };

    struct AnimationRecord {
        int64_t currentFrame = 0;
        int64_t frames = 0;
        int ticks = 0;
        int speed = 0;
    };

    static constexpr int kNoHotLink = -2;

    CPPHtmlDrawer();
    virtual ~CPPHtmlDrawer();
    CPPHtmlDrawer(const CPPHtmlDrawer&) = delete;
    CPPHtmlDrawer& operator=(const CPPHtmlDrawer&) = delete;

    // Prepares the markup and measures it: the laid-out width + 1 and height + 1 (0 x 0 for
    // empty markup). Replaces the lines, tables and pictures' records of the last text.
    Size MeasureMarkup(Dc& dc, const QString& markup);
    // Paints the last measured text into the rectangle; nothing when it laid out to nothing.
    void PaintMarkup(Dc& dc, const Rect& rect);
    // Hover tracking at a point of the last drawing: sends the hover notification when the
    // link under the point changed; true when the point is over a link with a target (the
    // owner then shows Qt::PointingHandCursor).
    bool CursorAt(Point point);
    // Opens the target of the web link under the point, if any (see OpenTarget).
    void ClickAt(Point point);
    // sendMessage(window, message, hot link, parameter) whenever the hot link changes; a
    // window of 0 turns it off.
    void SetHoverNotify(WindowHandle window, MessageId message, LParam parameter);
    CPPDrawManager& DrawingManager() { return drawManager_; }

    // --- settings (the defaults are what the program uses)
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    void SetLineBreaksAsTags(bool asTags) { lineBreaksAsTags_ = asTags; }
    void SetMaxWidth(int width) { maxWidth_ = width; }
    void SetTabSize(int size) { tabSize_ = size > 0 ? size : 32; }
    // Replaces the style sheet; a null text restores the default sheet.
    void LoadStyleSheet(const QString& text) { styleSheet_.Load(text); }
    // Pictures the markup names by number ("idres" and "handle" of "bmp", "ilst", "icon" and
    // a table's "background"); the drawer keeps its own copies.
    void RegisterImage(int64_t key, const QImage& image);
    void RegisterIcon(int64_t key, const Icon& icon);

    int HotLink() const { return hotLink_; }
    const std::vector<LineRecord>& Lines() const { return lines_; }
    const std::vector<LinkArea>& Links() const { return links_; }
    const std::vector<TableLayout>& Tables() const { return tables_; }
    // The text as the passes read it (entities replaced, line breaks as tags).
    const QString& PreparedText() const { return prepared_; }

    // Puts user text into markup as plain text: every "<" is doubled, so the text opens no
    // tag. Entities stay as they are.
    static QString EscapeMarkup(const QString& text);
    // Opens a web link's target: an http or https address, or a file URL of an existing
    // folder, through QDesktopServices; anything else is refused with a log line.
    static bool OpenTarget(const QString& target);

private:
    enum class Mode { Measuring, Drawing };

    struct RunState {
        Rect rect;
        int width = 0;  // right - left
        int x = 0;
        int y = 0;
        int lineStartX = 0;
        int remainingWidth = 0;
        int remainingSpaces = 0;
        int maxWidth = 0;
        COLORREF imageColour = 0;
    };

    // A font the text used: converted and measured once, its texts' widths kept from the
    // measuring pass for the drawing passes.
    struct FontEntry {
        LogFont font;
        QFont converted;
        TextMetrics metrics;
        QHash<QString, int> widths;
    };

    MarkupLanguage::Context ValueContext() const;
    FontEntry& FontFor(const LogFont& font);
    void Justify(int extra, int count);
    // body
    Size BodyLayout(const Rect& rect);
    Size RunLayout(const QString& segment, const Rect& rect);
    void HandleTag(const QString& tag);
    void OpenStyleTag(MarkupLanguage::Tag kind, const QString& attributes);
    void OpenFontTag(const QString& attributes);
    void OpenLinkTag(const QString& attributes);
    void ApplyRule(const QString& selector, MarkupStyle& style) const;
    void PutStyleIntoEffect();
    bool PushStyle();
    bool PopStyle();
    // runs
    void Text(QString s);
    QString Transformed(const QString& s) const;
    bool BreakWord(QString& s, QString& fragment, int runWidth, int& available);
    int PlaceText(int cy);
    int PlaceBox(int h);
    int BeginLine(int x);
    // Begins a line at x (moved by its alignment) and resets the run's line start, remaining
    // width and remaining spaces to it.
    void StartRunLine(int x);
    // Ends the line (wrapped: 1 when ended by word breaking), moves down count lines and
    // starts the next.
    void EndLine(int wrapped, int64_t count);
    void LineBreak(const QString& attributes);
    void TabStop(const QString& attributes);
    void HorizontalRule(const QString& attributes);
    void StringText(const QString& attributes);
    static int64_t RepeatCount(const QString& attributes, const MarkupLanguage::Context& context);
    void AddLinkArea(int left, int top, int right, int bottom);
    Size Extent(const QString& text);
    // tables
    Size TableLayoutPass(const QString& table, const Rect& rect);
    void CountTable(const QString& table, TableLayout& layout) const;
    void RowLayout(const QString& row, const Rect& inner, TableLayout& layout, int rowIndex);
    void CellLayoutPass(const QString& text, const Rect& box, CellLayout& cell);
    void ReadTableAttributes(const QString& attributes, bool tableAttributes, int& columnSpan, int& rowSpan);
    // Pushes the style of a table, row or cell: its rule, then the attributes of its own tag.
    void OpenTablePart(const QString& name, const QString& text, bool tableAttributes, int& columnSpan, int& rowSpan);
    void CloseTablePart(const QString& name);
    void PaintTableBackground(const Rect& box);
    void MeasureColumnsAndRows(TableLayout& layout) const;
    // The start of the "</table" that ends the table starting at start.
    static qsizetype TableEnd(const QString& text, qsizetype start);
    // images
    MarkupImage ReadImageAttributes(const QString& attributes) const;
    unsigned ImageStyleLetters(const QString& value) const;
    QImage LoadBitmap(const MarkupImage& image) const;
    Icon LoadIcon(const MarkupImage& image, Size request) const;
    using PaintPicture = std::function<void(int x, int top, unsigned flags)>;
    void PlaceImage(const MarkupImage& image, bool placeByBox, const PaintPicture& paint);
    unsigned ImageFlags(const MarkupImage& image) const;
    void Bitmap(const QString& attributes);
    void IconImage(const QString& attributes);
    void ImageStrip(const QString& attributes);
    // links
    const LinkArea* HitTest(Point point) const;
    void NotifyHover();

    // settings
    bool enabled_ = true;
    COLORREF disabledColour_;
    bool lineBreaksAsTags_ = true;
    int maxWidth_ = 0;
    int tabSize_ = 32;
    int shadowDx_ = 4;
    int shadowDy_ = 4;
    int shadowDarkness_ = 50;
    bool shadowBlurred_ = true;
    int blurWidth_ = 7;
    int blurHeight_ = 7;
    COLORREF shadowColour_;
    WindowHandle hoverWindow_ = 0;
    MessageId hoverMessage_ = 0;
    LParam hoverParameter_ = 0;

    MarkupLanguage language_;
    MarkupStyleSheet styleSheet_;
    CPPDrawManager drawManager_;
    std::map<int64_t, QImage> images_;
    std::map<int64_t, Icon> icons_;

    std::vector<std::unique_ptr<FontEntry>> fonts_;
    const TextMeasurer* fontsMeasurer_ = nullptr;

    // per pass
    Dc* dc_ = nullptr;
    FontEntry* font_ = nullptr;
    bool justifying_ = false;
    Mode mode_ = Mode::Measuring;
    bool stopped_ = false;
    QString prepared_;
    MarkupStyle style_;
    std::vector<MarkupStyle> styleStack_;
    TextMetrics metrics_;
    LineRecord line_;
    int lineCounter_ = 0;
    int tableCounter_ = -1;
    int anchorCounter_ = -1;
    int animationCounter_ = -1;
    int tableDepth_ = 0;
    int hotLink_ = kNoHotLink;
    RunState run_;
    std::vector<LineRecord> lines_;
    std::vector<LinkArea> links_;
    std::vector<AnimationRecord> animations_;
    std::vector<TableLayout> tables_;
};
