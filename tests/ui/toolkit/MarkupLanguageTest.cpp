// The markup language and style sheet on their own: preparation, tokens, attributes and the
// value grammars, against the cases the language defines.
#include <gtest/gtest.h>

#include "platform/paint/MemoryDc.h"
#include "platform/paint/SysColor.h"
#include "ui/toolkit/MarkupLanguage.h"
#include "ui/toolkit/MarkupStyle.h"
#include "ui/toolkit/MarkupStyleSheet.h"

namespace {

using ML = MarkupLanguage;

TEST(MarkupLanguageTest, PreparationReplacesEntitiesInTableOrderAndTurnsBreaksIntoTags) {
    const ML language;
    struct Case {
        const char16_t* markup;
        const char16_t* prepared;
    };
    const Case cases[] = {
        {u"&amp;lt;", u"<<"},  // a later entity is found in what "&amp;" gave
        {u"&amp;amp;", u"&amp;"},  // but "&amp;" itself is not searched again
        {u"&lt;&gt;&quot;&nbsp;", u"<<>\" "},
        {u"&bull;&euro;&trade;&copy;", u"\u0095\u0088\u0099\u00A9"},
        {u"&AMP;&lt", u"&AMP;&lt"},
        {u"a\r\nb\tc", u"a<br>b<t>c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(language.Prepare(QString::fromUtf16(c.markup), true), QString::fromUtf16(c.prepared))
            << QString::fromUtf16(c.markup).toStdString();
    EXPECT_EQ(language.Prepare(QStringLiteral("a\r\nb\tc"), false), QStringLiteral("abc"));
}

TEST(MarkupLanguageTest, TokensNeverReadPastTheEnd) {
    struct Case {
        QString text;
        QStringList tokens;  // run|tag pairs
    };
    const Case cases[] = {
        {QStringLiteral("x<<y"), {"x<|", "y|"}},
        {QStringLiteral("x<"), {"x<|"}},
        {QStringLiteral("a<b"), {"a|", "b|"}},
        {QStringLiteral("a<>b"), {"a|", ">b|"}},
        {QStringLiteral("<b>x</b>"), {"|b", "x|/b"}},
        {QStringLiteral("<"), {"<|"}},
    };
    for (const Case& c : cases) {
        QStringList tokens;
        qsizetype pos = 0;
        QString run, tag;
        while (pos < c.text.size()) {
            ML::ReadToken(c.text, pos, run, tag);
            ASSERT_LE(pos, c.text.size());
            tokens << run + u'|' + tag;
        }
        EXPECT_EQ(tokens, c.tokens) << c.text.toStdString();
    }
}

TEST(MarkupLanguageTest, TagFinderSkipsEscapesAndMatchesPrefixes) {
    const QString text = QStringLiteral("a<<table b<tablex c<table");
    qsizetype pos = 0;
    ASSERT_TRUE(ML::FindTag(text, QStringLiteral("table"), pos));
    EXPECT_EQ(pos, text.indexOf(QStringLiteral("<tablex")));
    pos += 1;
    ASSERT_TRUE(ML::FindTag(text, QStringLiteral("table"), pos));
    EXPECT_EQ(pos, text.lastIndexOf(u'<'));
    pos += 1;
    EXPECT_FALSE(ML::FindTag(text, QStringLiteral("table"), pos));
    EXPECT_EQ(pos, text.size());
}

TEST(MarkupLanguageTest, SplittingAndAttributes) {
    QString name, attributes;
    ML::SplitTag(QStringLiteral("br=3"), name, attributes);
    EXPECT_EQ(name, "br");
    EXPECT_EQ(attributes, "=3");
    ML::SplitTag(QStringLiteral("font   size=2 color='a b'"), name, attributes);
    EXPECT_EQ(name, "font");
    EXPECT_EQ(attributes, "size=2 color='a b'");

    struct Case {
        QString attributes;
        QStringList pairs;
    };
    const Case cases[] = {
        {QStringLiteral("size=2 color='a b' face=\"x\""), {"size=2", "color=a b", "face=x"}},
        {QStringLiteral("  href = == x  nowrap"), {"href=x", "nowrap="}},
        {QStringLiteral("face=\"unterminated"), {"face=unterminated"}},
        {QStringLiteral("msg='"), {"msg="}},
        {QStringLiteral("--- ;;"), {}},
    };
    for (const Case& c : cases) {
        QStringList pairs;
        qsizetype pos = 0;
        QString attribute, value;
        while (ML::ReadAttribute(c.attributes, pos, attribute, value)) {
            ASSERT_LE(pos, c.attributes.size());
            pairs << attribute + u'=' + value;
        }
        EXPECT_EQ(pairs, c.pairs) << c.attributes.toStdString();
    }
}

TEST(MarkupLanguageTest, Colours) {
    const ML language;
    const ML::Context context;
    constexpr COLORREF kDefault = 0x123456;
    struct Case {
        const char* value;
        COLORREF expected;
    };
    const Case cases[] = {
        {"#FF0000", RGB(255, 0, 0)},  {"0x0000FF", RGB(255, 0, 0)}, {"255", RGB(255, 0, 0)},
        {"Red", kDefault},            {"red", RGB(255, 0, 0)},     {"#12", kDefault},
        {"", kDefault},               {"#GG0000", kDefault},       {"darkseagreen", RGB(0x8F, 0xBC, 0x8B)},
        {"lightgrey", RGB(211, 211, 211)}, {"grey", kDefault},     {"buttonshadow", GetSysColor(COLOR_BTNSHADOW)},
        {"threedlightshadow", GetSysColor(COLOR_3DLIGHT)},
    };
    for (const Case& c : cases) EXPECT_EQ(language.ReadColour(QString::fromLatin1(c.value), kDefault, context), c.expected) << c.value;
    EXPECT_EQ(language.Colours().size(), 140 + 28);
    const ML::Context disabled{nullptr, false, 0x808080};
    EXPECT_EQ(language.ReadColour(QStringLiteral("red"), kDefault, disabled), 0x808080u);
}

TEST(MarkupLanguageTest, LengthsInEveryUnitAt96PixelsPerInch) {
    MemoryDc dc(4, 4);
    const ML::Context context{&dc, true, 0};
    struct Case {
        const char* value;
        int64_t def;
        bool fontSize;
        int64_t expected;
    };
    const Case cases[] = {
        {"3", 16, true, 12},      {"12", 16, true, 12},     {"150%", 16, true, 24},   {"10pt", 16, true, 13},
        {"14pt", 0, true, 18},    {"3", 16, false, 3},      {"7", 0, true, 36},       {"8", 0, true, 8},
        {"", 16, true, 16},       {"2in", 0, false, 192},   {"2cm", 0, false, 75},    {"10mm", 0, false, 37},
        {"1pc", 0, false, 16},    {"-5px", 0, false, 5},    {"+0x10", 0, false, 16},  {"010", 0, false, 8},
        {"x", 7, false, 0},       {"50%", 300, false, 150}, {"-50%", 10, false, -5},
        {"99999999999999999999999pt", 0, false, INT64_MAX / 72},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ML::ReadLength(QString::fromLatin1(c.value), c.def, c.fontSize, context), c.expected) << c.value;
    EXPECT_EQ(ML::ClampFontSize(ML::ReadLength(QStringLiteral("99999pt"), 16, true, context)), 200);
    EXPECT_EQ(ML::ClampFontSize(ML::ReadLength(QStringLiteral("0"), 16, true, context)), 0);
    EXPECT_EQ(ML::ClampPixels(ML::ReadLength(QStringLiteral("1000000"), 0, false, context)), 16384);
    EXPECT_EQ(ML::ClampCount(ML::ReadLength(QStringLiteral("999999999"), 1, false, context)), 100);
    // Identifiers keep every bit.
    EXPECT_EQ(ML::ReadLength(QStringLiteral("0x123456789A"), 0, false, context), 0x123456789ALL);
}

TEST(MarkupLanguageTest, Keywords) {
    EXPECT_EQ(ML::ReadWeight(QStringLiteral("bolder")), 900);
    EXPECT_EQ(ML::ReadWeight(QStringLiteral("")), 400);
    EXPECT_EQ(ML::ReadWeight(QStringLiteral("600x")), 600);
    EXPECT_EQ(ML::ReadWeight(QStringLiteral("heavy")), 0);
    EXPECT_EQ(ML::ReadVerticalAlignment(QStringLiteral("bottom"), 0), 2);
    EXPECT_EQ(ML::ReadVerticalAlignment(QStringLiteral(""), 0), 3);
    EXPECT_EQ(ML::ReadHorizontalAlignment(QStringLiteral("justify"), 2), 2);
    EXPECT_EQ(ML::ReadTextTransform(QStringLiteral("capitalize"), 0), 3);
    EXPECT_EQ(ML::ReadBorderStyle(QStringLiteral("double"), 0), 6);
    EXPECT_EQ(ML::ReadBorderWidth(QStringLiteral("thin"), 4, ML::Context{}), 3);
    EXPECT_EQ(ML::ReadBorderWidth(QStringLiteral("thick"), 4, ML::Context{}), 5);
    EXPECT_EQ(ML::ReadBackgroundEffect(QStringLiteral("metal"), -1, ML::Context{}), 15);
    EXPECT_EQ(ML::ReadBackgroundEffect(QStringLiteral("9"), -1, ML::Context{}), 9);
    EXPECT_EQ(ML::ReadBackgroundEffect(QStringLiteral(""), 4, ML::Context{}), 4);
    int underline = 1, strike = 0, overline = 0;
    ML::ReadTextDecoration(QStringLiteral("none,line-through overline"), underline, strike, overline);
    EXPECT_EQ(underline * 100 + strike * 10 + overline, 11);
}

TEST(MarkupStyleSheetTest, DefaultSheetAndDeclarations) {
    EXPECT_EQ(MarkupStyleSheet::DefaultText().count(QStringLiteral("\r\n")), 17);
    const ML language;
    MemoryDc dc(4, 4);
    const ML::Context context{&dc, true, 0};
    MarkupStyleSheet sheet;
    MarkupStyle style;
    sheet.Apply(QStringLiteral("H1"), style, language, context);
    EXPECT_EQ(style.fontSize, 18);
    EXPECT_EQ(style.weight, 700);
    EXPECT_EQ(style.fontFamily, "verdana");
    MarkupStyle pre;
    sheet.Apply(QStringLiteral("pre"), pre, language, context);
    EXPECT_EQ(pre.fontFamily, "courier");
    EXPECT_EQ(pre.backgroundMode, 2);
    EXPECT_EQ(pre.backgroundColour, RGB(0xFB, 0xED, 0xBB));

    // A selector ends at its first space; declarations are read in lower case.
    sheet.Load(QStringLiteral("H1, h2 {COLOR:RED} td {margin: 5px; padding:3; border-style: dotted} x {}"));
    MarkupStyle h1, h2, td;
    sheet.Apply(QStringLiteral("h1,"), h1, language, context);
    sheet.Apply(QStringLiteral("h2"), h2, language, context);
    sheet.Apply(QStringLiteral("td"), td, language, context);
    EXPECT_EQ(h1.textColour, RGB(255, 0, 0));
    EXPECT_EQ(h2.textColour, 0u);
    EXPECT_EQ(td.cellPadding, 5);
    EXPECT_EQ(td.cellSpacing, 3);
    EXPECT_EQ(td.borderStyle, 3);
    EXPECT_EQ(td.borderWidth, 1);

    MarkupStyle quoted;
    MarkupStyleSheet::ApplyDeclarations(QStringLiteral("font-family: \"Courier New; x\"; color blue; font-size:"),
                                        quoted, language, context);
    EXPECT_EQ(quoted.fontFamily, "courier new; x");
    EXPECT_EQ(quoted.textColour, 0u);
    EXPECT_EQ(quoted.fontSize, 16);
}

}  // namespace
