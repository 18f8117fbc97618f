// The plain reader of playlist files: the writer's form is taken with its values, any other
// form declined with the text given back byte for byte, for the document parser to read.
#include <gtest/gtest.h>

#include <string>

#include "pipeline/PlainPlayListText.h"

namespace {

const std::string kHead = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PlayList ActiveItemIndex=\"1\" MuteVolume=\"1\">\n";
const std::string kItem = "<PlayListItem Type=\"Image\" Name=\"/p/\xC3\xA9t\xC3\xA9 >.png\" Duration=\"5000\" />\n";

std::string List(const std::string& items) {
    return kHead + "<PlayListItems>\n" + items + "</PlayListItems>\n</PlayList>\n";
}

TEST(PlainPlayListTextTest, TheWritersFormIsTakenWithItsValues) {
    std::string text = List(kItem + "<PlayListItem Type=\"Blank\" Name=\"\" Duration=\"-1\" Red=\"7\"/>");
    PlainPlayListText plain;
    ASSERT_TRUE(plain.Read(text));
    EXPECT_TRUE(text.empty());
    EXPECT_STREQ(plain.Root().Attribute("ActiveItemIndex"), "1");
    EXPECT_EQ(plain.Root().Attribute("PlaybackMode"), nullptr);
    ASSERT_EQ(plain.Items().size(), 2u);
    EXPECT_STREQ(plain.Items()[0].Attribute("Name"), "/p/\xC3\xA9t\xC3\xA9 >.png");
    EXPECT_STREQ(plain.Items()[0].Attribute("Duration"), "5000");
    EXPECT_EQ(plain.Items()[0].Attribute("Red"), nullptr);
    EXPECT_STREQ(plain.Items()[1].Attribute("Name"), "");
    EXPECT_STREQ(plain.Items()[1].Attribute("Red"), "7");

    for (std::string empty : {std::string("<PlayList><PlayListItems /></PlayList>"),
                              std::string(" \r\n<PlayList>\t<PlayListItems></PlayListItems></PlayList>\n")}) {
        SCOPED_TRACE(empty);
        EXPECT_TRUE(plain.Read(empty));
        EXPECT_TRUE(plain.Items().empty());
    }
}

TEST(PlainPlayListTextTest, AnyOtherFormIsGivenBackAsItWas) {
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"a comment", List(kItem + "<!-- x -->" + kItem)},
        {"an entity", List("<PlayListItem Type=\"Image\" Name=\"a&amp;b\" Duration=\"1\"/>")},
        {"single quotes", List("<PlayListItem Type='Image' Name=\"a\" Duration=\"1\"/>")},
        {"a space before =", List("<PlayListItem Type =\"Image\" Name=\"a\" Duration=\"1\"/>")},
        {"no space between attributes", List("<PlayListItem Type=\"Image\"Name=\"a\" Duration=\"1\"/>")},
        {"an attribute given twice", List("<PlayListItem Type=\"Image\" Name=\"a\" Name=\"b\" Duration=\"1\"/>")},
        {"an unknown attribute", List("<PlayListItem Type=\"Image\" Name=\"a\" Rating=\"5\" Duration=\"1\"/>")},
        {"a line break in a value", List("<PlayListItem Type=\"Image\" Name=\"a\nb\" Duration=\"1\"/>")},
        {"an item with an end tag", List("<PlayListItem Type=\"Image\" Name=\"a\" Duration=\"1\"></PlayListItem>")},
        {"another element", List(kItem + "<Other Type=\"Image\" Name=\"a\" Duration=\"1\"/>")},
        {"another declaration", "<?xml version=\"1.0\"?>" + List(kItem).substr(kHead.find('\n') + 1)},
        {"a byte-order mark", "\xEF\xBB\xBF" + List(kItem)},
        {"text after the root", List(kItem) + "x"},
        {"a NUL after the root", List(kItem) + std::string(1, '\0')},
        {"a value not closed", kHead + "<PlayListItems>\n<PlayListItem Type=\"Image\" Name=\"a"},
        {"no end of the root", kHead + "<PlayListItems>\n" + kItem + "</PlayListItems>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = c.text;
        PlainPlayListText plain;
        EXPECT_FALSE(plain.Read(text));
        EXPECT_EQ(text, c.text);
        EXPECT_TRUE(plain.Items().empty());
    }
}

}  // namespace
