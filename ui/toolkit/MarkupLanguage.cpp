#include "ui/toolkit/MarkupLanguage.h"

#include <QColor>
#include <QStringList>

#include <algorithm>
#include <limits>

#include "platform/paint/Dc.h"
#include "platform/paint/SysColor.h"

namespace {

using Tag = MarkupLanguage::Tag;

struct TagRow {
    const char* name;
    Tag kind;
    const char* styleName;
};

const TagRow kTags[] = {
    {"b", Tag::Bold, "bold"},
    {"i", Tag::Italic, "italic"},
    {"em", Tag::Italic, "italic"},
    {"u", Tag::Underline, "underline"},
    {"s", Tag::StrikeOut, "strikeout"},
    {"strike", Tag::StrikeOut, "strikeout"},
    {"font", Tag::Font, "font"},
    {"left", Tag::Left, "left"},
    {"center", Tag::Center, "center"},
    {"right", Tag::Right, "right"},
    {"justify", Tag::Justify, "justify"},
    {"baseline", Tag::Baseline, "baseline"},
    {"top", Tag::Top, "top"},
    {"vcenter", Tag::VCenter, "vcenter"},
    {"middle", Tag::VCenter, "vcenter"},
    // "bottom" closes with the vcenter tags: it shares their style name.
    {"bottom", Tag::Bottom, "vcenter"},
    {"body", Tag::SheetRule, "body"},
    {"h1", Tag::SheetRule, "h1"},
    {"h2", Tag::SheetRule, "h2"},
    {"h3", Tag::SheetRule, "h3"},
    {"h4", Tag::SheetRule, "h4"},
    {"h5", Tag::SheetRule, "h5"},
    {"h6", Tag::SheetRule, "h6"},
    {"code", Tag::SheetRule, "code"},
    {"pre", Tag::SheetRule, "pre"},
    {"big", Tag::SheetRule, "big"},
    {"small", Tag::SheetRule, "small"},
    {"sub", Tag::SheetRule, "sub"},
    {"sup", Tag::SheetRule, "sup"},
    {"span", Tag::Span, "span"},
    {"a", Tag::Link, "link"},
    {"hr", Tag::Rule, ""},
    {"br", Tag::LineBreak, ""},
    {"\n", Tag::LineBreak, ""},
    {"t", Tag::Tab, ""},
    {"\t", Tag::Tab, ""},
    {"string", Tag::String, ""},
    {"bmp", Tag::Bitmap, ""},
    {"icon", Tag::Icon, ""},
    {"ilst", Tag::ImageStrip, ""},
};

struct Entity {
    const char16_t* name;
    const char16_t* replacement;
};

// In the order of their names: a later entity is found in what an earlier one produced.
const Entity kEntities[] = {
    {u"&amp;", u"&"},       {u"&bull;", u"\u0095"}, {u"&copy;", u"\u00A9"}, {u"&euro;", u"\u0088"},
    {u"&gt;", u">"},        {u"&iquest;", u"\u00BF"}, {u"&lt;", u"<<"},    {u"&nbsp;", u" "},
    {u"&para;", u"\u00B6"}, {u"&pound;", u"\u00A3"}, {u"&quot;", u"\""},    {u"&reg;", u"\u00AE"},
    {u"&trade;", u"\u0099"},
};

const char* const kColourNames[] = {
    "aqua", "black", "blue", "brown", "cyan", "gold", "gray", "green", "magenta", "maroon", "navy", "olive",
    "orange", "pink", "purple", "red", "silver", "snow", "violet", "white", "yellow", "aliceblue",
    "antiquewhite", "aquamarine", "azure", "beige", "bisque", "blanchedalmond", "blueviolet", "burlywood",
    "cadetblue", "chartreuse", "chocolate", "coral", "cornflowerblue", "cornsilk", "crimson", "darkblue",
    "darkcyan", "darkgoldenrod", "darkgray", "darkgreen", "darkkhaki", "darkmagenta", "darkolivegreen",
    "darkorange", "darkorchid", "darkred", "darksalmon", "darkseagreen", "darkslateblue", "darkslategray",
    "darkturquoise", "darkviolet", "deeppink", "deepskyblue", "dimgray", "dodgerblue", "firebrick",
    "floralwhite", "forestgreen", "fuchsia", "gainsboro", "ghostwhite", "goldenrod", "greenyellow", "honeydew",
    "hotpink", "indianred", "indigo", "ivory", "khaki", "lavender", "lavenderblush", "lawngreen",
    "lemonchiffon", "lightblue", "lightcoral", "lightcyan", "lightgoldenrodyellow", "lightgreen", "lightgrey",
    "lightpink", "lightsalmon", "lightseagreen", "lightskyblue", "lightslategray", "lightsteelblue",
    "lightyellow", "lime", "limegreen", "linen", "mediumaquamarine", "mediumblue", "mediumorchid",
    "mediumpurple", "mediumseagreen", "mediumslateblue", "mediumspringgreen", "mediumturquoise",
    "mediumvioletred", "midnightblue", "mintcream", "mistyrose", "moccasin", "navajowhite", "oldlace",
    "olivedrab", "orangered", "orchid", "palegoldenrod", "palegreen", "paleturquoise", "palevioletred",
    "papayawhip", "peachpuff", "peru", "plum", "powderblue", "rosybrown", "royalblue", "saddlebrown", "salmon",
    "sandybrown", "seagreen", "seashell", "sienna", "skyblue", "slateblue", "slategray", "springgreen",
    "steelblue", "tan", "teal", "thistle", "tomato", "turquoise", "wheat", "whitesmoke", "yellowgreen",
};

struct SystemColour {
    const char* name;
    int index;
};

const SystemColour kSystemColours[] = {
    {"activeborder", COLOR_ACTIVEBORDER},
    {"activecaption", COLOR_ACTIVECAPTION},
    {"appworkspace", COLOR_APPWORKSPACE},
    {"background", COLOR_BACKGROUND},
    {"buttonface", COLOR_BTNFACE},
    {"buttonhighlight", COLOR_BTNHIGHLIGHT},
    {"buttonshadow", COLOR_BTNSHADOW},
    {"buttontext", COLOR_BTNTEXT},
    {"captiontext", COLOR_CAPTIONTEXT},
    {"graytext", COLOR_GRAYTEXT},
    {"highlight", COLOR_HIGHLIGHT},
    {"highlighttext", COLOR_HIGHLIGHTTEXT},
    {"inactiveborder", COLOR_INACTIVEBORDER},
    {"inactivecaption", COLOR_INACTIVECAPTION},
    {"inactivecaptiontext", COLOR_INACTIVECAPTIONTEXT},
    {"infobackground", COLOR_INFOBK},
    {"infotext", COLOR_INFOTEXT},
    {"menu", COLOR_MENU},
    {"menutext", COLOR_MENUTEXT},
    {"scrollbar", COLOR_SCROLLBAR},
    {"threeddarkshadow", COLOR_3DDKSHADOW},
    {"threedface", COLOR_BTNFACE},
    {"threedhighlight", COLOR_BTNHIGHLIGHT},
    {"threedlightshadow", COLOR_3DLIGHT},
    {"threedshadow", COLOR_BTNSHADOW},
    {"window", COLOR_WINDOW},
    {"windowframe", COLOR_WINDOWFRAME},
    {"windowtext", COLOR_WINDOWTEXT},
};

struct Keyword {
    const char* word;
    int value;
};

// The value of the first keyword equal to the text, or `otherwise`.
template <size_t N>
int Lookup(const QString& value, const Keyword (&table)[N], int otherwise) {
    for (const Keyword& keyword : table)
        if (value == QLatin1StringView(keyword.word)) return keyword.value;
    return otherwise;
}

bool IsSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v'; }

int DigitValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'z') return u - u'a' + 10;
    if (u >= u'A' && u <= u'Z') return u - u'A' + 10;
    return 99;
}

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

int64_t Saturate(__int128 value) {
    if (value > kInt64Max) return kInt64Max;
    if (value < kInt64Min) return kInt64Min;
    return static_cast<int64_t>(value);
}

int64_t Multiply(int64_t a, int64_t b) { return Saturate(static_cast<__int128>(a) * b); }

// The position after leading white space and a sign, as strtol reads them.
qsizetype SkipSpaceAndSign(QStringView text, bool& negative) {
    qsizetype i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    return i;
}

}  // namespace

MarkupLanguage::MarkupLanguage() {
    for (const TagRow& row : kTags)
        tags_.insert(QString::fromLatin1(row.name), TagEntry{row.kind, QString::fromLatin1(row.styleName)});
    for (const char* name : kColourNames) colours_.insert(QString::fromLatin1(name), QColorToColorRef(QColor::fromString(name)));
    colours_.insert(QStringLiteral("darkseagreen"), RGB(0x8F, 0xBC, 0x8B));
    for (const SystemColour& colour : kSystemColours) colours_.insert(QString::fromLatin1(colour.name), GetSysColor(colour.index));
}

QString MarkupLanguage::Prepare(const QString& markup, bool lineBreaksAsTags) const {
    QString text = markup;
    for (const Entity& entity : kEntities)
        if (text.contains(u'&')) text.replace(QString::fromUtf16(entity.name), QString::fromUtf16(entity.replacement));
    text.remove(u'\r');
    if (lineBreaksAsTags) {
        text.replace(u'\n', QStringLiteral("<br>"));
        text.replace(u'\t', QStringLiteral("<t>"));
    } else {
        text.remove(u'\n');
        text.remove(u'\t');
    }
    return text;
}

void MarkupLanguage::ReadToken(const QString& text, qsizetype& pos, QString& run, QString& tag) {
    run.clear();
    tag.clear();
    const qsizetype length = text.size();
    pos = std::clamp<qsizetype>(pos, 0, length);
    const qsizetype open = text.indexOf(u'<', pos);
    if (open < 0) {
        run = text.mid(pos);
        pos = length;
        return;
    }
    run = text.mid(pos, open - pos);
    if (open + 1 >= length || text[open + 1] == u'<') {
        run += u'<';
        pos = std::min(open + 2, length);
        return;
    }
    const qsizetype close = text.indexOf(u'>', open + 1);
    if (close < 0 || close == open + 1) {
        pos = open + 1;
        return;
    }
    tag = text.mid(open + 1, close - open - 1);
    pos = close + 1;
}

bool MarkupLanguage::FindTag(const QString& text, const QString& name, qsizetype& pos) {
    const QString pattern = u'<' + name;
    qsizetype from = std::clamp<qsizetype>(pos, 0, text.size());
    while (true) {
        const qsizetype match = text.indexOf(pattern, from);
        if (match < 0) break;
        if (match == 0 || text[match - 1] != u'<') {
            pos = match;
            return true;
        }
        from = match + 2;
    }
    pos = text.size();
    return false;
}

void MarkupLanguage::SplitTag(const QString& tag, QString& name, QString& attributes) {
    qsizetype end = 0;
    while (end < tag.size() && tag[end] != u' ' && tag[end] != u'=') ++end;
    name = tag.left(end);
    qsizetype start = end;
    while (start < tag.size() && tag[start] == u' ') ++start;
    attributes = tag.mid(start);
}

MarkupLanguage::TagEntry MarkupLanguage::LookUpTag(QString name, bool& closing) const {
    closing = name.startsWith(u'/');
    if (closing) name.remove(0, 1);
    return tags_.value(name);
}

bool MarkupLanguage::ReadAttribute(const QString& attributes, qsizetype& pos, QString& name, QString& value) {
    const qsizetype length = attributes.size();
    name.clear();
    value.clear();
    pos = std::clamp<qsizetype>(pos, 0, length);
    while (pos < length && !IsNameStart(attributes[pos])) ++pos;
    if (pos >= length) return false;
    const qsizetype nameStart = pos;
    while (pos < length && attributes[pos] != u' ' && attributes[pos] != u'=') ++pos;
    name = attributes.mid(nameStart, pos - nameStart);
    while (pos < length && attributes[pos] == u' ') ++pos;
    if (pos >= length || attributes[pos] != u'=') return true;
    while (pos < length && (attributes[pos] == u' ' || attributes[pos] == u'=')) ++pos;
    if (pos < length && (attributes[pos] == u'"' || attributes[pos] == u'\'')) {
        const QChar mark = attributes[pos++];
        qsizetype end = attributes.indexOf(mark, pos);
        if (end < 0) end = length;  // an unterminated value runs to the end
        value = attributes.mid(pos, end - pos);
        pos = std::min(end + 1, length);
        return true;
    }
    qsizetype end = attributes.indexOf(u' ', pos);
    if (end < 0) end = length;
    value = attributes.mid(pos, end - pos);
    pos = end;
    return true;
}

// --- values

COLORREF MarkupLanguage::ReadColour(const QString& value, COLORREF def, const Context& context) const {
    if (value.isEmpty()) return def;
    if (value[0] == u'#') {
        if (value.size() != 7) return def;
        COLORREF rgb = 0;
        for (qsizetype i = 1; i < 7; ++i) {
            const int digit = DigitValue(value[i]);
            if (digit > 15) return def;
            rgb = (rgb << 4) | static_cast<COLORREF>(digit);
        }
        return RGB(int(rgb >> 16), int(rgb >> 8), int(rgb));
    }
    if (value[0].isDigit() && value[0].unicode() < 128) return static_cast<COLORREF>(ReadNumber(value));
    const auto found = colours_.constFind(value);
    if (found == colours_.constEnd()) return def;
    return context.enabled ? found.value() : context.disabledColour;
}

COLORREF MarkupLanguage::ReadEnabledColour(const QString& value, COLORREF def, const Context& context) const {
    return context.enabled ? ReadColour(value, def, context) : context.disabledColour;
}

int64_t MarkupLanguage::ReadLength(const QString& value, int64_t def, bool fontSizeMode, const Context& context) {
    if (value.isEmpty()) return def;
    if (value.endsWith(u'%')) return MulDiv(def, LeadingInteger(QStringView(value).chopped(1)), 100);
    QStringView text(value);
    if (text.startsWith(u'+') || text.startsWith(u'-')) text = text.mid(1);
    const int64_t n = LeadingInteger(text);
    const QStringView unit = text.size() >= 2 ? text.right(2) : QStringView();
    const int64_t dpi = context.dc ? context.dc->PixelsPerInch() : 96;
    auto fontHeight = [&] { return context.dc ? int64_t(context.dc->GetTextMetrics().height) : 0; };
    if (unit == u"px") return n;
    if (unit == u"ex") return Multiply(n, context.dc ? context.dc->GetTextExtent(QStringLiteral("x")).cy : 0);
    if (unit == u"em") return Multiply(n, fontHeight());
    if (unit == u"in") return Multiply(n, dpi);
    if (unit == u"cm") return Saturate(static_cast<__int128>(n) * dpi * 100 / 254);
    if (unit == u"mm") return Saturate(static_cast<__int128>(n) * dpi * 10 / 254);
    if (unit == u"pt") return Multiply(n, dpi) / 72;
    if (unit == u"pc") return Multiply(n, dpi) / 6;
    const int64_t number = ReadNumber(text);
    if (fontSizeMode && number >= 1 && number <= 7) {
        static constexpr int kSizes[] = {8, 10, 12, 14, 18, 24, 36};
        return kSizes[number - 1];
    }
    return number;
}

int MarkupLanguage::ReadWeight(const QString& value) {
    static const Keyword kWeights[] = {{"normal", 400}, {"", 400}, {"bold", 700}, {"bolder", 900}, {"lighter", 100}};
    const int keyword = Lookup(value, kWeights, -1);
    if (keyword >= 0) return keyword;
    return static_cast<int>(std::clamp<int64_t>(LeadingInteger(value), 0, 1000));
}

int MarkupLanguage::ReadFontStyle(const QString& value, int italic) {
    static const Keyword kStyles[] = {{"normal", 0}, {"", 0}, {"italic", 1}, {"oblique", 1}};
    return Lookup(value, kStyles, italic);
}

int MarkupLanguage::ReadHorizontalAlignment(const QString& value, int current) {
    static const Keyword kAlignments[] = {{"left", 0}, {"", 0}, {"center", 1}, {"right", 2}};
    return Lookup(value, kAlignments, current);
}

int MarkupLanguage::ReadVerticalAlignment(const QString& value, int current) {
    static const Keyword kAlignments[] = {{"baseline", 3}, {"", 3}, {"middle", 1}, {"vcenter", 1}, {"top", 0}, {"bottom", 2}};
    return Lookup(value, kAlignments, current);
}

int MarkupLanguage::ReadTextTransform(const QString& value, int current) {
    static const Keyword kTransforms[] = {{"none", 0}, {"", 0}, {"uppercase", 1}, {"lowercase", 2}, {"capitalize", 3}};
    return Lookup(value, kTransforms, current);
}

void MarkupLanguage::ReadTextDecoration(const QString& value, int& underline, int& strikeOut, int& overline) {
    const QString text = value.isEmpty() ? QStringLiteral("none") : value;
    QString current;
    auto apply = [&](const QString& word) {
        if (word == u"none") underline = strikeOut = overline = 0;
        else if (word == u"underline") underline = 1;
        else if (word == u"line-through") strikeOut = 1;
        else if (word == u"overline") overline = 1;
    };
    for (QChar c : text) {
        if (c == u' ' || c == u',') {
            apply(current);
            current.clear();
        } else {
            current += c;
        }
    }
    apply(current);
}

int MarkupLanguage::ReadBorderStyle(const QString& value, int current) {
    static const Keyword kStyles[] = {{"none", 0}, {"", 0}, {"solid", 1}, {"dashed", 2}, {"dotted", 3}, {"double", 6}};
    return Lookup(value, kStyles, current);
}

int64_t MarkupLanguage::ReadBorderWidth(const QString& value, int64_t def, const Context& context) {
    if (value == u"thin") return MulDiv(75, def, 100);
    if (value == u"thick") return MulDiv(125, def, 100);
    if (value == u"medium") return def;
    return ReadLength(value, def, false, context);
}

int64_t MarkupLanguage::ReadBackgroundEffect(const QString& value, int64_t current, const Context& context) {
    static const Keyword kEffects[] = {
        {"transparent", -1}, {"solid", 0},     {"hgradient", 1}, {"vgradient", 2},  {"hcgradient", 3},
        {"vcgradient", 4},   {"3hgradient", 5}, {"3vgradient", 6}, {"noise", 7},     {"diagshade", 8},
        {"hshade", 9},       {"vshade", 10},    {"hbump", 11},     {"vbump", 12},    {"softbump", 13},
        {"hardbump", 14},    {"metal", 15},
    };
    if (value.isEmpty()) return current;
    const int keyword = Lookup(value, kEffects, -2);
    if (keyword != -2) return keyword;
    return ReadLength(value, current, false, context);
}

// --- numbers

int64_t MarkupLanguage::ReadNumber(QStringView text) {
    bool negative = false;
    qsizetype i = SkipSpaceAndSign(text, negative);
    int base = 10;
    if (i < text.size() && text[i] == u'0') {
        base = 8;
        if (i + 2 < text.size() && (text[i + 1] == u'x' || text[i + 1] == u'X') && DigitValue(text[i + 2]) < 16) {
            base = 16;
            i += 2;
        }
    }
    __int128 value = 0;
    for (; i < text.size(); ++i) {
        const int digit = DigitValue(text[i]);
        if (digit >= base) break;
        if (value <= kInt64Max) value = value * base + digit;
    }
    return Saturate(negative ? -value : value);
}

int64_t MarkupLanguage::LeadingInteger(QStringView text) {
    bool negative = false;
    qsizetype i = SkipSpaceAndSign(text, negative);
    __int128 value = 0;
    for (; i < text.size() && DigitValue(text[i]) < 10; ++i)
        if (value <= kInt64Max) value = value * 10 + DigitValue(text[i]);
    return Saturate(negative ? -value : value);
}

int64_t MarkupLanguage::MulDiv(int64_t a, int64_t b, int64_t c) {
    if (c == 0) return -1;
    __int128 product = static_cast<__int128>(a) * b;
    const bool negative = (product < 0) != (c < 0);
    const __int128 magnitude = product < 0 ? -product : product;
    const __int128 divisor = c < 0 ? -static_cast<__int128>(c) : c;
    const __int128 rounded = (magnitude + divisor / 2) / divisor;
    return Saturate(negative ? -rounded : rounded);
}

bool MarkupLanguage::IsNameStart(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'.';
}

int MarkupLanguage::ClampPixels(int64_t value) { return static_cast<int>(std::clamp(value, -kMaxPixels, kMaxPixels)); }
int MarkupLanguage::ClampCount(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, 0, kMaxCount)); }
int MarkupLanguage::ClampFontSize(int64_t value) {
    return static_cast<int>(std::clamp(value, -kMaxFontSize, kMaxFontSize));
}
int MarkupLanguage::ClampCoordinate(int64_t value) {
    return static_cast<int>(std::clamp(value, -kMaxCoordinate, kMaxCoordinate));
}
