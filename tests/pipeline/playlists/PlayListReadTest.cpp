// Reading a playlist file in pieces: a long list's items parsed piece by piece give exactly the
// items and settings of the whole parse, and a fault in any piece refuses the file as the whole
// parse refuses it.
#include <gtest/gtest.h>
#include <tinyxml.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>

#include "pipeline/PlayListRead.h"
#include "platform/AddressSanitizer.h"
#include "tests/common/TestSupport.h"

namespace {

// Every element's name and attributes in order, the root's first; "refused" for no root.
std::string Describe(PlayListRead& read) {
    if (!read.Root()) return "refused";
    auto element = [](const TiXmlElement& each) {
        std::string text = each.ValueStr();
        for (const TiXmlAttribute* attribute = each.FirstAttribute(); attribute; attribute = attribute->Next())
            text += std::string(" ") + attribute->Name() + "=[" + attribute->Value() + "]";
        return text + ";\n";
    };
    std::string text = element(*read.Root());
    for (const TiXmlElement* item : read.Items()) text += element(*item);
    return text;
}

// Resident bytes of this process.
size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * size_t(::sysconf(_SC_PAGESIZE));
}

size_t ThreadCount() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

std::string Item(int n) {
    return "<PlayListItem Type=\"Image\" Name=\"/p/" + std::to_string(n) + ".png\" Duration=\"" + std::to_string(n) +
           "\" CurPos=\"0\" Thumbnail=\"t" + std::to_string(n) + ".png\" />\n";
}

std::string Items(int from, int count) {
    std::string text;
    for (int n = from; n < from + count; ++n) text += Item(n);
    return text;
}

std::string List(const std::string& items, const std::string& beforeItems = "", const std::string& afterItems = "") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PlayList ActiveItemIndex=\"3\" PlaybackMode=\"Loop\">\n" +
           beforeItems + "<PlayListItems>\n" + items + "</PlayListItems>\n" + afterItems + "</PlayList>\n";
}

class PlayListReadTest : public ::testing::Test {
protected:
    void TearDown() override {
        PlayListRead::SetPiecesFromForTests(0);
        PlayListRead::FailThreadStartsForTests(0);
    }

    // The read of `text` with files of `piecesFrom` bytes and more parsed in pieces; the
    // documents it was parsed into in *documents.
    static std::string ReadWith(const std::string& text, size_t piecesFrom, size_t* documents = nullptr) {
        PlayListRead::SetPiecesFromForTests(piecesFrom);
        PlayListRead read("case.pzl", text);
        if (documents) *documents = read.Documents();
        std::string described = Describe(read);
        read.Release();
        EXPECT_EQ(read.Documents(), 0u) << "the documents are let go";
        return described;
    }
};

TEST_F(PlayListReadTest, AListReadInPiecesHoldsWhatTheWholeHolds) {
    const std::string broken = "<PlayListItem Type=\"Image\" Name=\"b\" Duration=\"1\"><Sub></Other></PlayListItem>\n";
    const std::string twice = "<PlayListItem Type=\"Image\" Name=\"b\" Name=\"c\" Duration=\"1\" />\n";
    struct Case {
        const char* name;
        std::string text;
        bool read;
    } cases[] = {
        {"items alone", List(Items(0, 40)), true},
        {"comments and CDATA between and inside items",
         List(Items(0, 10) + "<!-- <PlayListItem Type=\"Image\" Name=\"hidden\" Duration=\"1\"/> -->\n" + Items(10, 10) +
              "<![CDATA[ <PlayListItem Name=\"cdata\"/> ]]>\n" +
              "<PlayListItem Type=\"Image\" Name=\"in\" Duration=\"1\"><!-- </PlayListItem> --><![CDATA[</PlayListItem>"
              "<PlayListItem>]]></PlayListItem>\n" +
              Items(20, 10) + "<!--> not the end --> -->\n" + Items(30, 10)),
         true},
        {"entities and quotes in values",
         List(Items(0, 10) + "<PlayListItem Type=\"Image\" Name=\"a &amp; b &lt;c/&gt; &quot;q&quot; '&gt;' /> <x\" "
                             "Duration=\"1\" />\n<PlayListItem Type='Image' Name='said \"</PlayListItems>\"' "
                             "Duration='2' />\n" +
              Items(10, 10)),
         true},
        {"items lacking fields",
         List(Items(0, 10) + "<PlayListItem Type=\"Image\" />\n<PlayListItem Name=\"x\" Duration=\"3\" />\n" +
              Items(10, 10)),
         true},
        {"text and other elements between items",
         List("before &amp; < text >\n<Note A=\"1\" />\n" + Items(0, 10) + "some text\n" + Items(10, 10) +
              "<Other B=\"2\"><PlayListItem Name=\"nested\" /></Other>\n" + Items(20, 10) + "after\n"),
         true},
        {"other children of the root before and after the items",
         List(Items(0, 30), "<Settings><PlayListItems><PlayListItem Name=\"not\" /></PlayListItems></Settings>\n",
              "<PlayListItems>" + Items(100, 5) + "</PlayListItems>\n<After><X /></After>\n"),
         true},
        {"elements before the root", "<Pre><PlayList><PlayListItems>" + Items(200, 3) +
                                         "</PlayListItems></PlayList></Pre>\n" + List(Items(0, 30)),
         true},
        {"an end tag that is not the item's", List(Items(0, 20) + broken + Items(20, 20)), false},
        {"an attribute named twice", List(Items(0, 30) + twice), false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        size_t documents = 0;
        const std::string whole = ReadWith(each.text, std::numeric_limits<size_t>::max(), &documents);
        EXPECT_EQ(whole != "refused", each.read);
        if (each.read) {
            EXPECT_EQ(documents, 1u);
        }
        const size_t threads = ThreadCount();
        EXPECT_EQ(ReadWith(each.text, 64, &documents), whole);
        if (each.read) {
            EXPECT_GT(documents, 2u) << "the items are parsed in pieces";
        }
        // Another test's thread may still be ending: what counts is that none is left over.
        EXPECT_TRUE(testsupport::WaitUntil([&] { return ThreadCount() <= threads; }, std::chrono::seconds(5)))
            << "the pieces' threads end with the read: " << ThreadCount() << " threads, " << threads << " before";
    }
}

TEST_F(PlayListReadTest, AListOfExactlyThePiecesSizeIsReadInPieces) {
    const std::string text = List(Items(0, 40));
    size_t documents = 0;
    const std::string whole = ReadWith(text, text.size() + 1, &documents);
    EXPECT_EQ(documents, 1u);
    EXPECT_EQ(ReadWith(text, text.size(), &documents), whole);
    EXPECT_EQ(documents, 3u);
}

TEST_F(PlayListReadTest, AFileReadInPiecesOnTheReadingThreadHoldsItsItems) {
    testsupport::TempFolder folder;
    const std::string text = List(Items(0, 40));
    testsupport::WriteFile(folder.file("case.pzl"), text);
    const std::string whole = ReadWith(text, std::numeric_limits<size_t>::max());
    PlayListRead::SetPiecesFromForTests(64);
    PlayListRead read(folder.file("case.pzl"));
    EXPECT_GT(read.Documents(), 2u);
    EXPECT_EQ(Describe(read), whole);
}

// A read for which no thread can be started (the user's limit on threads reached) is made
// on the calling thread, in pieces too, and holds what a read on its own thread holds; its
// document is let go there.
TEST_F(PlayListReadTest, AReadWithoutAThreadIsMadeOnTheCallingThread) {
    testsupport::TempFolder folder;
    const std::string text = List(Items(0, 40));
    testsupport::WriteFile(folder.file("case.pzl"), text);
    const std::string whole = ReadWith(text, std::numeric_limits<size_t>::max());
    for (size_t piecesFrom : {std::numeric_limits<size_t>::max(), size_t(64)}) {
        SCOPED_TRACE(piecesFrom == 64 ? "in pieces" : "whole");
        PlayListRead::SetPiecesFromForTests(piecesFrom);
        PlayListRead::FailThreadStartsForTests(1000);
        std::unique_ptr<PlayListRead> read;
        ASSERT_NO_THROW(read = std::make_unique<PlayListRead>(folder.file("case.pzl")));
        EXPECT_EQ(Describe(*read), whole);
        read->Release();
        EXPECT_EQ(read->Documents(), 0u);
    }
}

TEST_F(PlayListReadTest, ALongListReadInPiecesGivesItsMemoryBack) {
    if (platform::kAddressSanitizer) GTEST_SKIP() << "the sanitizer's allocator holds freed blocks back for its checks";
    testsupport::TempFolder folder;
    testsupport::WriteFile(folder.file("long.pst"), List(Items(0, 50000)));
    const size_t before = ResidentBytes();
    {
        PlayListRead read(folder.file("long.pst"));
        ASSERT_EQ(read.Items().size(), 50000u);
        EXPECT_GT(read.Documents(), 2u);
    }
    // The documents took some 50 MB; the allocator may keep a little for reuse.
    EXPECT_LT(ResidentBytes(), before + (size_t(12) << 20));
}

}  // namespace
