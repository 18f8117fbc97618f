// The markup drawer on a fixed-metrics device context (characters 6 wide, ascent 10, descent
// 3): what it writes where, in which font and colour, its sizes, lines, links and safety.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

#include <filesystem>
#include <vector>

#include "platform/paint/SysColor.h"
#include "platform/ui/MessageTarget.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/toolkit/RecordingDc.h"
#include "ui/toolkit/CPPHtmlDrawer.h"
#include "ui/toolkit/StringTable.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// Measures, then paints into a width x height fixed-metrics context.
struct Drawn {
    explicit Drawn(const QString& markup, int width = 300, int height = 200, CPPHtmlDrawer* drawer = nullptr)
        : dc(width, height) {
        CPPHtmlDrawer& used = drawer ? *drawer : own;
        size = used.MeasureMarkup(dc, markup);
        used.PaintMarkup(dc, Rect(0, 0, width, height));
    }
    CPPHtmlDrawer own;
    RecordingDc dc;
    Size size;
};

const DrawnText& Text(const Drawn& drawn, const char* text) {
    static const DrawnText kMissing{QStringLiteral("<missing>"), 0, 0, LogFont{}, 0, 0, 0};
    const DrawnText* found = drawn.dc.Find(QString::fromUtf8(text));
    EXPECT_TRUE(found) << text;
    return found ? *found : kMissing;
}

TEST(MarkupDrawerTest, EntitiesAndEscapesDrawTheirCharacters) {
    struct Case {
        const char16_t* markup;
        const char16_t* drawn;
    };
    const Case cases[] = {
        {u"a<<b", u"a<b"},          {u"a<b", u"ab"},           {u"x<", u"x<"},
        {u"&lt;", u"<"},            {u"&amp;lt;", u"<"},       {u"&amp;amp;", u"&amp;"},
        {u"&bull;", u"\u0095"},     {u"<B>x", u"x"},           {u"a<>b", u"a>b"},
        {u"<tr><td>a</td>", u"a"},  {u"a<string idres=1>", u"a"},
    };
    for (const Case& c : cases) {
        Drawn drawn(QString::fromUtf16(c.markup));
        EXPECT_EQ(drawn.dc.Joined(), QString::fromUtf16(c.drawn)) << QString::fromUtf16(c.markup).toStdString();
    }
}

TEST(MarkupDrawerTest, SizeIsTheExtentPlusOneAndNothingForEmptyMarkup) {
    EXPECT_EQ(Drawn(QStringLiteral("word")).size, (Size{4 * 6 + 1, 13 + 1}));
    Drawn empty{QString()};
    EXPECT_EQ(empty.size, (Size{0, 0}));
    Drawn invisible(QStringLiteral("<b></b>"));
    EXPECT_EQ(invisible.size, (Size{1, 1}));
    EXPECT_TRUE(invisible.dc.drawn.empty());
}

TEST(MarkupDrawerTest, FontTagsAndStyleLetters) {
    struct Case {
        const char* markup;
        int height;
        int weight;
        bool italic;
        bool underline;
    };
    const Case cases[] = {
        {"x", 13, 400, false, false},  // the body rule: 10 points at 96 pixels per inch
        {"<font size=10pt>x", 13, 400, false, false},
        {"<font size=3>x", 12, 400, false, false},
        {"<font size=12pt>x", 16, 400, false, false},
        {"<font size=150%>x", 20, 400, false, false},
        {"<font size=0>x", 0, 400, false, false},
        {"<font size=99999pt>x", 200, 400, false, false},
        {"<font style=b-iu>x", 13, 700, false, true},
        {"<i><font style=b-i>x", 13, 700, false, false},
        {"<b><b>x</b></b>", 13, 900, false, false},
        {"<i><em>x", 13, 400, false, false},
        {"<font weight=bold face='Liberation Serif'>x", 13, 700, false, false},
    };
    for (const Case& c : cases) {
        Drawn drawn(QString::fromLatin1(c.markup));
        const DrawnText& x = Text(drawn, "x");
        EXPECT_EQ(x.font.height, c.height) << c.markup;
        EXPECT_EQ(x.font.weight, c.weight) << c.markup;
        EXPECT_EQ(x.font.italic, c.italic) << c.markup;
        EXPECT_EQ(x.font.underline, c.underline) << c.markup;
    }
    EXPECT_EQ(Text(Drawn(QStringLiteral("<font face='Liberation Serif'>x")), "x").font.faceName, "Liberation Serif");
}

TEST(MarkupDrawerTest, ColoursOfFontTags) {
    struct Case {
        const char* markup;
        COLORREF colour;
    };
    const Case cases[] = {
        {"<font color=#FF0000>x", kRed},
        {"<font color=0x0000FF>x", kRed},
        {"<font color=Red>x", 0},
        {"<font color=darkseagreen>x", RGB(0x8F, 0xBC, 0x8B)},
        {"<font color=#12>x", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(Drawn(QString::fromLatin1(c.markup)), "x").colour, c.colour) << c.markup;
    const Drawn background(QStringLiteral("<font bkgnd=yellow>x"));
    const DrawnText& opaque = Text(background, "x");
    EXPECT_EQ(opaque.bkMode, OPAQUE);
    EXPECT_EQ(opaque.bkColour, RGB(255, 255, 0));
}

TEST(MarkupDrawerTest, StylesPopByNameAndTheDefaultSheetApplies) {
    Drawn unmatched(QStringLiteral("<b>x</i>y</b>z"));
    EXPECT_EQ(Text(unmatched, "y").font.weight, 800);
    EXPECT_EQ(Text(unmatched, "z").font.weight, 400);

    Drawn title(QStringLiteral("<h1>Title</h1>"));
    const DrawnText& t = Text(title, "Title");
    EXPECT_EQ(t.font.height, 18);
    EXPECT_EQ(t.font.weight, 700);
    EXPECT_EQ(QString::fromStdString(t.font.faceName).compare("Verdana", Qt::CaseInsensitive), 0);
    EXPECT_EQ(t.colour, 0u);

    Drawn pre(QStringLiteral("a <pre>b</pre>"));
    const DrawnText& b = Text(pre, "b");
    EXPECT_EQ(b.font.height, 12);
    EXPECT_EQ(QString::fromStdString(b.font.faceName).compare("Courier", Qt::CaseInsensitive), 0);
    EXPECT_EQ(b.bkMode, OPAQUE);
    EXPECT_EQ(b.bkColour, RGB(0xFB, 0xED, 0xBB));
    EXPECT_EQ(Text(pre, "a ").bkMode, TRANSPARENT);

    // Sub: 65 % of 13 and at the line's bottom; "bottom" closes like vcenter.
    Drawn sub(QStringLiteral("a<sub>2</sub><bottom>c</vcenter>d"));
    EXPECT_EQ(Text(sub, "2").font.height, 8);
    EXPECT_EQ(Text(sub, "2").top, 13 - 10);
    EXPECT_EQ(Text(sub, "a").top, 0);
    EXPECT_EQ(Text(sub, "d").top, 0);

    CPPHtmlDrawer custom;
    custom.LoadStyleSheet(QStringLiteral("H1 {COLOR:RED}\n.note {color:#0000ff; font-style:italic}"));
    Drawn sheet(QStringLiteral("<h1>r</h1><span class=Note>n</span>"), 300, 200, &custom);
    EXPECT_EQ(Text(sheet, "r").colour, kRed);
    EXPECT_EQ(Text(sheet, "n").colour, kBlue);
    EXPECT_TRUE(Text(sheet, "n").font.italic);
}

TEST(MarkupDrawerTest, TextTransforms) {
    CPPHtmlDrawer drawer;
    drawer.LoadStyleSheet(QStringLiteral(".u {text-transform:uppercase} .c {text-transform:capitalize}"));
    Drawn drawn(QStringLiteral("<span class=u>ab</span> <span class=c>one tWO</span>"), 300, 200, &drawer);
    EXPECT_TRUE(drawn.dc.Find(QStringLiteral("AB")));
    EXPECT_TRUE(drawn.dc.Find(QStringLiteral("One Two")));
}

TEST(MarkupDrawerTest, LineBreaksTabsAndRepeatCounts) {
    Drawn lines(QStringLiteral("Line one\nLine two"));
    EXPECT_EQ(Text(lines, "Line one").top, 0);
    EXPECT_EQ(Text(lines, "Line two").top, 13);
    CPPHtmlDrawer joined;
    joined.SetLineBreaksAsTags(false);
    Drawn one(QStringLiteral("Line one\nLine two"), 300, 200, &joined);
    EXPECT_TRUE(one.dc.Find(QStringLiteral("Line oneLine two")));

    Drawn three(QStringLiteral("a<br=3>b"));
    EXPECT_EQ(Text(three, "b").top, 3 * 13);
    EXPECT_EQ(three.size.cy, 4 * 13 + 1);
    Drawn closing(QStringLiteral("a</br>b"));
    EXPECT_EQ(Text(closing, "b").top, 13);
    Drawn hostile(QStringLiteral("a<br=999999999>b"), 300, 2000);
    EXPECT_EQ(Text(hostile, "b").top, 100 * 13);

    struct Case {
        const char* markup;
        int x;  // of "x"
    };
    const Case tabs[] = {
        {"<t><t>x", 64},  {"\t\tx", 64},        {"a<t>x", 32},           {"<t=3>x", 96},
        {"a<t=0>x", 0},   {"aaaaaaaaaa<t=0>x", 32}, {"<t=999999>x", 3200},
    };
    for (const Case& c : tabs) EXPECT_EQ(Text(Drawn(QString::fromLatin1(c.markup), 4000), "x").x, c.x) << c.markup;
}

TEST(MarkupDrawerTest, HorizontalRuleTakesItsPercentOfTheDrawingWidth) {
    Drawn rule(QStringLiteral("<hr width=50%>"), 300, 40);
    EXPECT_EQ(rule.size.cy, 9 + 1);  // size 1 + 8
    EXPECT_LE(rule.size.cx, 3);
    const int middle = 9 / 2;
    EXPECT_EQ(rule.dc.GetPixel(0, middle), 0u);
    EXPECT_EQ(rule.dc.GetPixel(149, middle), 0u);
    EXPECT_EQ(rule.dc.GetPixel(150, middle), 0xFFFFFFu);
    EXPECT_EQ(rule.dc.GetPixel(10, middle - 1), 0xFFFFFFu);

    Drawn fixed(QStringLiteral("a<hr width=20 size=3 color=red>b"), 300, 40);
    EXPECT_EQ(Text(fixed, "b").x, 6 + 20);
    EXPECT_EQ(fixed.size.cy, 3 + 8 + 3 + 1);  // the rule's 11 as the ascent, the text's descent
}

TEST(MarkupDrawerTest, WordBreakingAndJustification) {
    CPPHtmlDrawer drawer;
    drawer.SetMaxWidth(60);
    Drawn broken(QStringLiteral("hello world again"), 60, 100, &drawer);
    EXPECT_EQ(broken.size, (Size{31, 3 * 13 + 1}));
    EXPECT_EQ(Text(broken, "hello").top, 0);
    EXPECT_EQ(Text(broken, "world").top, 13);
    EXPECT_EQ(Text(broken, "again").top, 26);

    CPPHtmlDrawer justified;
    justified.SetMaxWidth(42);
    Drawn spread(QStringLiteral("<justify>aa bb cc dd</justify>"), 42, 100, &justified);
    EXPECT_EQ(Text(spread, "aa").x, 0);
    EXPECT_EQ(Text(spread, "bb").x, 42 - 12);  // the 12 spare pixels went to the space
    EXPECT_TRUE(spread.dc.Find(QStringLiteral("cc dd")));  // the last line is not justified

    // A word wider than the line is broken inside.
    CPPHtmlDrawer narrow;
    narrow.SetMaxWidth(12);
    Drawn pieces(QStringLiteral("abcde"), 12, 100, &narrow);
    EXPECT_EQ(pieces.dc.Joined(), QStringLiteral("abcde"));
    EXPECT_EQ(Text(pieces, "e").top, 2 * 13);
}

TEST(MarkupDrawerTest, DrawingMoreLinesThanMeasuredStops) {
    CPPHtmlDrawer drawer;
    drawer.SetMaxWidth(60);
    RecordingDc dc(200, 200);
    drawer.MeasureMarkup(dc, QStringLiteral("hello world again and more"));
    const size_t measured = drawer.Lines().size();
    drawer.PaintMarkup(dc, Rect(0, 0, 7, 200));  // breaks far more often than measured
    EXPECT_LE(dc.drawn.size(), measured);
    EXPECT_FALSE(dc.Joined().contains(QStringLiteral("more")));
}

TEST(MarkupDrawerTest, StringsComeFromTheStringTable) {
    StringTable::Register(9001, QStringLiteral("Hello"));
    Drawn drawn(QStringLiteral("[<string idres=9001>][<string idres=9002>]"));
    EXPECT_EQ(drawn.dc.Joined(), QStringLiteral("[Hello][]"));
    EXPECT_EQ(Text(drawn, "Hello").x, 6);
    StringTable::Remove(9001);
    EXPECT_TRUE(StringTable::Get(9001).isEmpty());
}

// --- links

class HoverLog {
public:
    std::vector<intptr_t> hot;
    std::function<void()> onHover;
    FunctionMessageTarget target{[this](Message& message) {
        hot.push_back(static_cast<intptr_t>(message.wParam));
        EXPECT_EQ(message.lParam, 7);
        if (onHover) onHover();
        return LResult(1);
    }};
};

TEST(MarkupDrawerTest, HoverSequenceAndHoverStyle) {
    HoverLog log;
    CPPHtmlDrawer drawer;
    drawer.SetHoverNotify(log.target.handle(), 0x8064, 7);
    const QString markup = QStringLiteral("<a href=x>one</a> <a href=y>two</a>");
    RecordingDc first(300, 50);
    drawer.MeasureMarkup(first, markup);
    drawer.PaintMarkup(first, Rect(0, 0, 300, 50));
    ASSERT_EQ(drawer.Links().size(), 2u);
    EXPECT_EQ(first.Find(QStringLiteral("one"))->colour, kBlue);
    EXPECT_FALSE(first.Find(QStringLiteral("one"))->font.underline);

    EXPECT_TRUE(drawer.CursorAt(Point{5, 5}));
    EXPECT_TRUE(drawer.CursorAt(Point{18, 13}));  // the box's right and bottom edges hit
    EXPECT_TRUE(drawer.CursorAt(Point{30, 5}));
    EXPECT_FALSE(drawer.CursorAt(Point{100, 40}));
    EXPECT_FALSE(drawer.CursorAt(Point{100, 41}));
    EXPECT_EQ(log.hot, (std::vector<intptr_t>{0, 1, -2}));

    drawer.CursorAt(Point{5, 5});
    RecordingDc hovered(300, 50);
    drawer.PaintMarkup(hovered, Rect(0, 0, 300, 50));
    EXPECT_TRUE(hovered.Find(QStringLiteral("one"))->font.underline);
    EXPECT_FALSE(hovered.Find(QStringLiteral("two"))->font.underline);

    drawer.SetHoverNotify(0, 0x8064, 7);
    drawer.CursorAt(Point{100, 40});
    EXPECT_EQ(log.hot.size(), 4u);
}

TEST(MarkupDrawerTest, HoverHandlerThatRepaintsAtOnce) {
    HoverLog log;
    CPPHtmlDrawer drawer;
    RecordingDc dc(300, 50);
    log.onHover = [&] {
        // A repaint rebuilds the link list under the caller's feet (larger: it moves).
        drawer.MeasureMarkup(dc, QStringLiteral("<a href=z>changed</a> ").repeated(8));
        drawer.PaintMarkup(dc, Rect(0, 0, 300, 50));
    };
    drawer.SetHoverNotify(log.target.handle(), 0x8064, 7);
    drawer.MeasureMarkup(dc, QStringLiteral("<a href=x>one</a> <a>two</a>"));
    drawer.PaintMarkup(dc, Rect(0, 0, 300, 50));
    EXPECT_TRUE(drawer.CursorAt(Point{5, 5}));
    EXPECT_EQ(log.hot, (std::vector<intptr_t>{0}));
}

// Records what QDesktopServices would open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QStringList urls;
public slots:
    void open(const QUrl& url) { urls << url.toString(); }
};

TEST(MarkupDrawerTest, ClickOpensOnlyWebAddressesAndFolders) {
    UrlRecorder recorder;
    const char* schemes[] = {"http", "https", "file", "javascript", "mailto"};
    for (const char* scheme : schemes) QDesktopServices::setUrlHandler(scheme, &recorder, "open");
    testsupport::TempFolder folder;
    const QString folderUrl = QUrl::fromLocalFile(QString::fromStdString(folder.path())).toString();
    const QString targets[] = {
        QStringLiteral("http://example.org/a"), QStringLiteral("https://example.org/b?c=d"), folderUrl,
        QStringLiteral("javascript:alert(1)"),  QStringLiteral("xterm"), QStringLiteral("file:///nonexistent/x"),
        QStringLiteral("http://"),
    };
    for (const QString& target : targets) {
        CPPHtmlDrawer drawer;
        Drawn drawn(QStringLiteral("<a href=\"%1\">go</a><a msg=\"http://example.org/m\">msg</a>").arg(target), 300, 50,
                    &drawer);
        drawer.ClickAt(Point{3, 3});
        drawer.ClickAt(Point{15, 3});  // a "msg" link opens nothing
    }
    for (const char* scheme : schemes) QDesktopServices::unsetUrlHandler(scheme);
    EXPECT_EQ(recorder.urls, (QStringList{"http://example.org/a", "https://example.org/b?c=d", folderUrl}));
}

// --- untrusted markup

TEST(MarkupDrawerTest, EscapedUserTextOpensNoTag) {
    const QString escaped = CPPHtmlDrawer::EscapeMarkup(QStringLiteral("a&lt;b<c>"));
    EXPECT_EQ(escaped, QStringLiteral("a&lt;b<<c>"));
    Drawn drawn(escaped);
    EXPECT_EQ(drawn.dc.Joined(), QStringLiteral("a<b<c>"));
    Drawn bold(QStringLiteral("<b>") + CPPHtmlDrawer::EscapeMarkup(QStringLiteral("</b><font size=99>x")));
    EXPECT_EQ(bold.dc.Joined(), QStringLiteral("</b><font size=99>x"));
    for (const DrawnText& text : bold.dc.drawn) EXPECT_EQ(text.font.weight, 800);
}

TEST(MarkupDrawerTest, DeepStyleNestingStaysBounded) {
    const QString markup = QStringLiteral("<b><font size=200%>").repeated(3000) + QStringLiteral("x");
    Drawn drawn(markup);
    const DrawnText& x = Text(drawn, "x");
    EXPECT_EQ(x.font.weight, 900);
    EXPECT_EQ(x.font.height, 200);
    EXPECT_LE(drawn.size.cy, 200 + 1);
}

TEST(MarkupDrawerTest, MarkupNeverLoadsALibrary) {
    testsupport::TempFolder folder;
    const std::string marker = folder.file("marker");
    testsupport::ScopedEnv env("PELZORA_MARKER_FILE", marker);
    const QString library = QStringLiteral(MARKUP_MARKER_LIBRARY);
    const QString tags[] = {
        QStringLiteral("<string iddll=1 srcdll=\"%1\">"), QStringLiteral("<bmp iddll=1 srcdll=\"%1\">"),
        QStringLiteral("<icon iddll=1 srcdll=\"%1\">"), QStringLiteral("<ilst iddll=1 srcdll=\"%1\">"),
        QStringLiteral("<table background=\"iddll:1; srcdll:%1\"><tr><td>x</td></tr></table>"),
    };
    for (const QString& tag : tags) Drawn drawn(tag.arg(library));
    EXPECT_FALSE(std::filesystem::exists(marker));
    // The library does leave its marker when it is loaded.
    void* handle = dlopen(MARKUP_MARKER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(handle);
    dlclose(handle);
    EXPECT_TRUE(std::filesystem::exists(marker));
}

}  // namespace

#include "MarkupDrawerTest.moc"
