// Skin class files with their base classes, and the text-style language of the skins.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/paint/Dc.h"
#include "tests/ui/toolkit/SkinFixture.h"
#include "tests/common/TestSupport.h"
#include "ui/toolkit/SkinClassReader.h"
#include "ui/toolkit/SkinImages.h"
#include "ui/toolkit/TextStyleParser.h"

namespace {

using Props = std::vector<std::pair<std::string, std::string>>;

TEST(SkinClassReaderTest, ResultsOfTheLoad) {
    skinfixture::ImagesFolder images;
    images.WriteClass("ok/class.xml", {{"a", "1"}});
    images.WriteText("noclass/class.xml", "<?xml version=\"1.0\"?><skin><prop name=\"a\" val=\"1\"/></skin>");
    images.WriteText("broken/class.xml", "<class><prop name=\"a\" val=\"1\"></class");
    images.WriteClass("badbase/class.xml", {{"own", "1"}}, "/missing/class.xml");
    images.WriteClass("nobase/class.xml", {{"own", "1"}}, "/noclass/class.xml");
    std::string deep = "<class>";
    for (int i = 0; i < 100; ++i) deep += "<a>";
    for (int i = 0; i < 100; ++i) deep += "</a>";
    images.WriteText("deep/class.xml", deep + "</class>");  // nested past the parser's safe depth
    images.WriteText("bom/class.xml", "\xEF\xBB\xBF<class>\r\n<prop name=\"a\" val=\"1\"/></class>");
    images.WriteText("bytes/class.xml", "<class><prop name=\"\xFF\xFF\xFF\xFF\xFF\xFF");
    const struct {
        const char* file;
        int result;
    } cases[] = {{"ok/class.xml", 0}, {"noclass/class.xml", 2}, {"broken/class.xml", 1},
                 {"absent/class.xml", 1}, {"badbase/class.xml", 1}, {"nobase/class.xml", 1},
                 {"deep/class.xml", 1},   {"bom/class.xml", 0},      {"bytes/class.xml", 1}};
    for (const auto& c : cases) {
        SkinClassReader reader;
        EXPECT_EQ(reader.Load(images.file(c.file), images.root()), c.result) << c.file;
        if (c.result != 0) {
            EXPECT_TRUE(reader.Properties().empty()) << c.file;
        }
    }
}

TEST(SkinClassReaderTest, BaseValuesWinAndTheFirstOfTwoCounts) {
    skinfixture::ImagesFolder images;
    images.WriteClass("common/class.xml", {{"shared", "base"}, {"style", "icon"}});
    images.WriteText("btn/class.xml",
                     "<class base_class=\"/common/class.xml\">"
                     "<other name=\"before\" val=\"skipped\"/>"
                     "<prop name=\"style\" val=\"text\"/>"
                     "<prop name=\"mine\" val=\"first\"/>"
                     "<!-- a comment --><prop name=\"mine\" val=\"second\"/>"
                     "<item name=\"other\" val=\"counted\"/><item name=\"noval\"/>"
                     "</class>");
    SkinClassReader reader;
    ASSERT_EQ(reader.Load(images.file("btn/class.xml"), images.root()), 0);
    const std::map<std::string, std::string> expected = {
        {"shared", "base"}, {"style", "icon"}, {"mine", "first"}, {"other", "counted"}};
    EXPECT_EQ(reader.Properties(), expected);
    EXPECT_EQ(reader.GetProperty("noval", "dflt"), "dflt");
    EXPECT_EQ(reader.GetProperty("Style", "case"), "case");
}

TEST(SkinClassReaderTest, PathsResolveAgainstTheClassFolderAndTheImagesFolder) {
    skinfixture::ImagesFolder images;
    images.WriteClass("CameraDlg/btn_up/class.xml", {{"own", "./left.png"},
                                                     {"common", "/common/left.png"},
                                                     {"plain", "a\\b/c.png"},
                                                     {"dotback", ".\\left.png"}});
    SkinClassReader reader;
    ASSERT_EQ(reader.Load(images.file("CameraDlg/btn_up/class.xml"), images.root()), 0);
    EXPECT_EQ(reader.GetProperty("own", ""), images.file("CameraDlg/btn_up/left.png"));
    EXPECT_EQ(reader.GetProperty("common", ""), images.file("common/left.png"));
    EXPECT_EQ(reader.GetProperty("plain", ""), "a/b/c.png");
    EXPECT_EQ(reader.GetProperty("dotback", ""), "./left.png");
}

TEST(SkinClassReaderTest, ChainsStopAtTheDepthLimitAndLoopsFail) {
    skinfixture::ImagesFolder images;
    images.WriteClass("loop/a/class.xml", {{"a", "1"}}, "/loop/b/class.xml");
    images.WriteClass("loop/b/class.xml", {{"b", "1"}}, "/loop/a/class.xml");
    images.WriteClass("self/class.xml", {{"a", "1"}}, "./class.xml");
    SkinClassReader loop;
    EXPECT_EQ(loop.Load(images.file("loop/a/class.xml"), images.root()), 1);
    SkinClassReader self;
    EXPECT_EQ(self.Load(images.file("self/class.xml"), images.root()), 1);

    // c0 <- c1 <- ... <- cN: each class names the one before as its base.
    auto chain = [&](int bases) {
        images.WriteClass("chain/c0/class.xml", {{"p0", "0"}});
        for (int i = 1; i <= bases; ++i)
            images.WriteClass("chain/c" + std::to_string(i) + "/class.xml", {{"p" + std::to_string(i), "x"}},
                              "/chain/c" + std::to_string(i - 1) + "/class.xml");
        SkinClassReader reader;
        const int result = reader.Load(images.file("chain/c" + std::to_string(bases) + "/class.xml"), images.root());
        return std::make_pair(result, reader.Properties().size());
    };
    EXPECT_EQ(chain(SkinClassReader::kMaxBaseDepth), std::make_pair(0, size_t(SkinClassReader::kMaxBaseDepth + 1)));
    EXPECT_EQ(chain(SkinClassReader::kMaxBaseDepth + 1).first, 1);
}

TEST(TextStyleParserTest, StyleItems) {
    const struct {
        const char* style;
        std::map<std::string, std::string> items;
    } cases[] = {
        {"", {}},
        {"color: #FF0000;;font-size:-12 ;", {{"color", "#FF0000"}, {"font-size", "-12"}}},
        {"font-family: 'Arial'", {{"font-family", "'Arial"}}},
        {"font-family:'Arial'", {{"font-family", "Arial"}}},
        {"font-family:\"Arial\"; font-family: Verdana", {{"font-family", "Arial"}}},
        {"font-family:\"Arial\" ", {{"font-family", "Arial\""}}},
        {"a::b:c; d;:e; :f", {{"a", "b"}, {"d", ""}, {"e", ""}, {"", "f"}}},
        {"  key  :  value  ", {{"key", "value"}}},
    };
    for (const auto& c : cases) {
        TextStyleParser parser;
        std::map<std::string, std::string> items = {{"stale", "x"}};
        EXPECT_EQ(parser.ParseStyle(c.style, items), 0);
        EXPECT_EQ(items, c.items) << c.style;
        EXPECT_EQ(parser.GetLastError(), "Success.");
    }
}

TEST(TextStyleParserTest, Colours) {
    const struct {
        const char* text;
        int result;
        COLORREF colour;
        const char* error;
    } cases[] = {
        {"#FF8000", 0, 0x0080FF, "Success."},
        {" # 12 34 56 ", 0, 0x563412, "Success."},
        {"#abc", 1, 0, "Error parsing color field: wrong number of symbols after '#'"},
        {"#12345678", 1, 0, "Error parsing color field: wrong number of symbols after '#'"},
        {"#zz1000", 0, 0x001000, "Success."},
        {"rgb(10, 20, 30)", 0, 0x302010, "Success."},
        {"RGB(ff,0,0)", 0, 0x0000FF, "Success."},
        {"rgb(255,0,0)", 0, 0x000255, "Success."},
        {"rgb(1,2)", 1, 0, "Error parsing color field: one of color components is not specified"},
        {"rgb(1,,2)", 1, 0, "Error parsing color field: one of color components is not specified"},
        {"rgb(x,1,2)", 0, 0x020100, "Success."},
        {"red", 1, 0, "Error parsing color field: unexpected symbols 'red'."},
        {"", 1, 0, "Error parsing color field: unexpected symbols ''."},
    };
    for (const auto& c : cases) {
        TextStyleParser parser;
        StyleColor colour{9, 9, 9};
        EXPECT_EQ(parser.ParseColor(c.text, colour), c.result) << c.text;
        EXPECT_EQ(colour.Value(), c.colour) << c.text;
        EXPECT_EQ(parser.GetLastError(), c.error) << c.text;
    }
}

TEST(TextStyleParserTest, FontsColoursAndAlignment) {
    const struct {
        const char* style;
        int height;
        int weight;
        const char* face;
        COLORREF colour;
        unsigned alignment;
    } cases[] = {
        {"", 0, 0, "Tahoma", 0, 0},
        {"font-weight: 600", 0, 600, "Tahoma", 0, 0},
        {"font-weight: bold; font-size: -11", -11, 700, "Tahoma", 0, 0},
        {"font-weight: normal; font-size: 12px", 12, 400, "Tahoma", 0, 0},
        {"font-weight: heavy; font-size: big", 0, 0, "Tahoma", 0, 0},
        {"font-family: Verdana; color: #102030", 0, 0, "Verdana", 0x302010, 0},
        {"font-family: ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 0, 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", 0, 0},
        {"color: nonsense", 0, 0, "Tahoma", 0, 0},
        {"text-align: right; vertical-align: bottom", 0, 0, "Tahoma", 0, DT_RIGHT | DT_BOTTOM},
        {"text-align: center; vertical-align: middle", 0, 0, "Tahoma", 0, DT_CENTER | DT_VCENTER},
        {"text-align: Center; vertical-align: top", 0, 0, "Tahoma", 0, 0},
        {"font-size: 99999999999", 2147483647, 0, "Tahoma", 0, 0},
    };
    for (const auto& c : cases) {
        TextStyleParser parser;
        TextStyleParser::Items items;
        parser.ParseStyle(c.style, items);
        LogFont font;
        font.italic = true;
        COLORREF colour = 1;
        unsigned alignment = 99;
        EXPECT_EQ(parser.BuildFont(items, font, colour, alignment), 0);
        LogFont expected;
        expected.height = c.height;
        expected.weight = c.weight;
        expected.faceName = c.face;
        EXPECT_EQ(font, expected) << c.style;
        EXPECT_EQ(colour, c.colour) << c.style;
        EXPECT_EQ(alignment, c.alignment) << c.style;
    }
}

}  // namespace

namespace {

// The data generator draws every picture the controls load, under the names they load.
TEST(GeneratedSkinsTest, EveryPictureTheControlsLoadExists) {
    const std::string images = testsupport::BuildDir() + "/data/images/";
    const struct {
        const char* folder;
        std::vector<const char*> names;
    } skins[] = {
        {"iconList", {"checked", "delete"}},
        {"selectedEffects", {"delete_normal", "delete_over", "background_center", "background_left", "background_right"}},
        {"playList", {"progressLeft", "progressRight", "progressEmpty", "progressFull", "timeDown", "close_normal",
                      "close_over", "close_push", "selected", "ico_camera", "ico_video", "ico_image", "ico_blank",
                      "ico_desktop"}},
        {"trackBar", {"thumb", "channel", "back"}},
        {"tree", {"group_left", "group_center", "group_right", "group_tr", "group_tr_expanded", "group_left_selected",
                  "group_center_selected", "group_right_selected", "group_tr_selected", "group_tr_expanded_selected"}},
    };
    for (const auto& skin : skins)
        for (const char* name : skin.names)
            EXPECT_FALSE(SkinImages::Load(images + skin.folder + "/" + name + ".png").isNull()) << skin.folder << "/" << name;

    SkinClassReader reader;
    ASSERT_EQ(reader.Load(images + "selectedEffects/btn_clear/class.xml", images), 0);
    for (const char* part : {"topleft", "left", "bottomleft", "top", "center", "bottom", "topright", "right", "bottomright"})
        for (const char* state : {"normal", "hover", "pressed", "disabled"}) {
            const std::string name = std::string(part) + "_" + state;
            EXPECT_FALSE(SkinImages::Load(reader.GetProperty(name, "")).isNull()) << name;
        }
    EXPECT_NE(reader.GetProperty("text_normal_style", ""), "");
}

}  // namespace
