#pragma once
// The markup language of the markup drawer: its tag, entity and colour dictionaries, the
// preparation of a markup text, the token reader, the tag finder, attributes, and the
// grammar of every kind of attribute or style-sheet value. Texts are UTF-16 (QString);
// positions never pass the end of the text they index.
//
// Numbers are read in 64 bits and kept so; a value is clamped only where it becomes a pixel
// size or a count (ClampPixels, ClampCount, ClampFontSize), never where it is an identifier.
//
// Construction reads the system colours, so it needs the application object. Every
// operation: GUI thread (the drawer that owns the dictionaries).
#include <cstdint>

#include <QHash>
#include <QString>

#include "platform/paint/ColorRef.h"

class Dc;

class MarkupLanguage {
public:
    // What the opening of a tag does; None is a name missing from the tag table.
    enum class Tag {
        None,
        Bold,
        Italic,
        Underline,
        StrikeOut,
        Font,
        Left,
        Center,
        Right,
        Justify,
        Baseline,
        Top,
        VCenter,
        Bottom,
        SheetRule,  // body, h1 ... h6, code, pre, big, small, sub, sup
        Span,
        Link,
        Rule,  // hr
        LineBreak,
        Tab,
        String,
        Bitmap,
        Icon,
        ImageStrip,
    };

    struct TagEntry {
        Tag kind = Tag::None;
        QString styleName;  // empty for tags without a style
    };

    // Where lengths and colours are read: the device's pixels per inch and font (ex, em),
    // whether the drawer is enabled and its disabled colour. A null device reads ex and em
    // as 0 and inches at 96 pixels.
    struct Context {
        const Dc* dc = nullptr;
        bool enabled = true;
        COLORREF disabledColour = 0;
    };

    static constexpr int64_t kMaxPixels = 16384;
    static constexpr int64_t kMaxCount = 100;
    static constexpr int64_t kMaxFontSize = 200;
    // Coordinates of the laid-out markup stay far from the int limits whatever the text asks
    // for.
    static constexpr int64_t kMaxCoordinate = 1 << 30;

    MarkupLanguage();

    // Entities replaced (each in table order, left to right), carriage returns removed, line
    // feeds and tabs turned into "<br>" and "<t>" or removed.
    QString Prepare(const QString& markup, bool lineBreaksAsTags) const;

    // From pos: the text up to the next tag (escaped "<<" and a final "<" give one "<") and
    // the tag's text (empty when the token has no tag). pos moves past what was read.
    static void ReadToken(const QString& text, qsizetype& pos, QString& run, QString& tag);
    // Finds "<" + name from pos (a prefix match, not preceded by "<"); pos becomes the match
    // or the end of the text.
    static bool FindTag(const QString& text, const QString& name, qsizetype& pos);
    // Name (before the first space or "=") and the attribute text with its leading spaces
    // removed.
    static void SplitTag(const QString& tag, QString& name, QString& attributes);
    // The entry of a tag name; a leading "/" is removed and reported as closing.
    TagEntry LookUpTag(QString name, bool& closing) const;
    // The next attribute of an attribute text from pos; false when there is none.
    static bool ReadAttribute(const QString& attributes, qsizetype& pos, QString& name, QString& value);
    // The first character of an attribute or style-sheet name: an ASCII letter or digit, or ".".
    static bool IsNameStart(QChar c);

    // --- values ("def" is the value before)
    COLORREF ReadColour(const QString& value, COLORREF def, const Context& context) const;
    // ReadColour when the context is enabled, else the context's disabled colour.
    COLORREF ReadEnabledColour(const QString& value, COLORREF def, const Context& context) const;
    static int64_t ReadLength(const QString& value, int64_t def, bool fontSizeMode, const Context& context);
    static int ReadWeight(const QString& value);
    static int ReadFontStyle(const QString& value, int italic);
    static int ReadHorizontalAlignment(const QString& value, int current);
    static int ReadVerticalAlignment(const QString& value, int current);
    static int ReadTextTransform(const QString& value, int current);
    // Underline, strike-out and overline, each 0 or 1.
    static void ReadTextDecoration(const QString& value, int& underline, int& strikeOut, int& overline);
    static int ReadBorderStyle(const QString& value, int current);
    static int64_t ReadBorderWidth(const QString& value, int64_t def, const Context& context);
    static int64_t ReadBackgroundEffect(const QString& value, int64_t current, const Context& context);

    // --- numbers
    // strtoll with base 0 on the text (leading white space, sign, 0x, leading 0 octal);
    // saturates at the 64-bit limits; 0 when there is no number.
    static int64_t ReadNumber(QStringView text);
    // The leading decimal integer (white space and sign allowed), saturating; 0 for none.
    static int64_t LeadingInteger(QStringView text);
    // a * b / c rounded half away from zero, computed in 128 bits and saturated to 64; -1
    // for c = 0.
    static int64_t MulDiv(int64_t a, int64_t b, int64_t c);
    static int ClampPixels(int64_t value);
    static int ClampCount(int64_t value);
    static int ClampFontSize(int64_t value);
    // -kMaxCoordinate..kMaxCoordinate.
    static int ClampCoordinate(int64_t value);

    const QHash<QString, COLORREF>& Colours() const { return colours_; }

private:
    QHash<QString, TagEntry> tags_;
    QHash<QString, COLORREF> colours_;
};
