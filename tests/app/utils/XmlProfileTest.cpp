#include "app/XmlProfile.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>

#include "app/LogFile.h"
#include "platform/SafeFile.h"
#include "tests/common/TestSupport.h"

using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

// The lines of `text` that hold `part`.
int CountLines(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        if (text.substr(start, end - start).find(part) != std::string::npos) ++count;
        start = end + 1;
    }
    return count;
}

class XmlProfileTest : public ::testing::Test {
protected:
    // Writes `contents` as the profile file and opens it with version 1.
    void OpenWith(CXmlProfile& profile, const std::string& contents) {
        WriteFile(path, contents);
        profile.Open(path, 1);
    }

    TempFolder folder;
    std::string path = folder.file("Profile.xml");
};

TEST_F(XmlProfileTest, ValuesSurviveSaveAndLoadInTheFileFormat) {
    std::string binary(100, '\0');
    for (size_t i = 0; i < binary.size(); ++i) binary[i] = char(i * 7);
    {
        CXmlProfile profile;
        profile.Open(path, 1);
        EXPECT_TRUE(profile.SetInt("model", "size", -42));
        EXPECT_TRUE(profile.SetString("MainDlg\\Text", "caption", "Grüße, 日本 \xF0\x9F\x98\x80 <&\"'>"));
        EXPECT_TRUE(profile.SetBinary("VideoProcessor\\EffectStack", "rect", binary.data(), binary.size()));
    }  // the destructor saves

    std::string text = ReadFile(path);
    EXPECT_EQ(text.rfind("<Profile version=\"1\">", 0), 0u) << text;  // no declaration, no mark
    EXPECT_NE(text.find("<model>"), std::string::npos);
    EXPECT_NE(text.find("<size val=\"-42\" />"), std::string::npos) << text;
    // 100 bytes are 136 Base64 characters: one line break after the 76th, none at the end.
    size_t value = text.find("<rect val=\"") + 11;
    std::string base64 = text.substr(value, text.find('"', value) - value);
    EXPECT_EQ(base64.size(), 136u + 12u);
    EXPECT_EQ(base64.find("&#x0D;&#x0A;"), 76u);
    EXPECT_EQ(base64.find("&#x0D;", 77), std::string::npos);

    CXmlProfile reloaded;
    reloaded.Open(path, 1);
    EXPECT_EQ(reloaded.GetInt("model", "size", 0), -42);
    EXPECT_EQ(reloaded.GetString("MainDlg\\Text", "caption", ""), "Grüße, 日本 \xF0\x9F\x98\x80 <&\"'>");
    std::string read(100, 'x');
    EXPECT_TRUE(reloaded.GetBinary("VideoProcessor\\EffectStack", "rect", read.data(), read.size()));
    EXPECT_EQ(read, binary);
}

TEST_F(XmlProfileTest, MissingFileGivesDefaultsAndMissingKeysAreWrittenEmpty) {
    CXmlProfile profile;
    profile.Open(path, 1);
    EXPECT_EQ(profile.GetInt("model", "size", 17), 17);
    EXPECT_EQ(profile.GetString("MainDlg", "title", "default"), "default");
    char bytes[4] = {1, 2, 3, 4};
    EXPECT_FALSE(profile.GetBinary("MainDlg", "rect", bytes, sizeof bytes));
    EXPECT_EQ(bytes[0], 1);
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(profile.Save());
    EXPECT_EQ(ReadFile(path),
              "<Profile version=\"1\">\n    <model>\n        <size />\n    </model>\n    <MainDlg>\n"
              "        <title />\n        <rect />\n    </MainDlg>\n</Profile>\n");
}

TEST_F(XmlProfileTest, FileOfAnotherVersionIsReplacedAtTheNextSave) {
    for (const char* stored : {"<Profile version=\"2\"><a val=\"5\"/></Profile>", "<Profile><a val=\"5\"/></Profile>",
                               "<Settings version=\"1\"><a val=\"5\"/></Settings>"}) {
        SCOPED_TRACE(stored);
        CXmlProfile profile;
        OpenWith(profile, stored);
        EXPECT_EQ(profile.GetInt("", "a", -1), -1);
        ASSERT_TRUE(profile.Save());
        EXPECT_EQ(ReadFile(path), "<Profile version=\"1\">\n    <a />\n</Profile>\n");
    }
}

TEST_F(XmlProfileTest, DecimalValuesFollowAtoi) {
    struct Case {
        const char* stored;
        int expected;
    } cases[] = {{"12abc", 12}, {"abc", 0}, {"", 0}, {"  -3", -3}, {"+7", 7}, {"99999999999", INT_MAX},
                 {"-99999999999", INT_MIN}, {"0x10", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        CXmlProfile profile;
        OpenWith(profile, std::string("<Profile version=\"1\"><v val=\"") + c.stored + "\"/></Profile>");
        EXPECT_EQ(profile.GetInt("", "v", 55), c.expected);
    }
}

TEST_F(XmlProfileTest, BinaryValueLongerThanTheBufferIsRefused) {
    CXmlProfile profile;
    profile.Open(path, 1);
    const char stored[] = "0123456789";
    profile.SetBinary("s", "k", stored, 10);
    char small[8];
    std::memset(small, '#', sizeof small);
    EXPECT_FALSE(profile.GetBinary("s", "k", small, sizeof small));
    EXPECT_EQ(std::string(small, 8), "########");
    char large[12];
    std::memset(large, '#', sizeof large);
    EXPECT_TRUE(profile.GetBinary("s", "k", large, sizeof large));
    EXPECT_EQ(std::string(large, 12), "0123456789##");

    CXmlProfile damaged;
    OpenWith(damaged, "<Profile version=\"1\"><k val=\"AAE!AA==\"/><e val=\"\"/></Profile>");
    EXPECT_FALSE(damaged.GetBinary("", "k", large, sizeof large));
    EXPECT_TRUE(damaged.GetBinary("", "e", large, sizeof large));  // empty is a value of no bytes
}

TEST_F(XmlProfileTest, BinaryReadReportsTheStoredLength) {
    CXmlProfile profile;
    profile.Open(path, 1);
    profile.SetBinary("s", "k", "0123456789", 10);
    char buffer[16];
    size_t length = 99;
    EXPECT_TRUE(profile.GetBinary("s", "k", buffer, sizeof buffer, &length));
    EXPECT_EQ(length, 10u);
    EXPECT_FALSE(profile.GetBinary("s", "k", buffer, 4, &length));  // too long, but its length is told
    EXPECT_EQ(length, 10u);
    EXPECT_FALSE(profile.GetBinary("s", "missing", buffer, sizeof buffer, &length));
    EXPECT_EQ(length, 0u);
}

TEST_F(XmlProfileTest, DamagedFileKeepsWhatCouldBeRead) {
    CXmlProfile profile;
    OpenWith(profile, "<Profile version=\"1\"><a val=\"5\"/><b><c val=\"x\"/></b><d val=\"7\" <e val=\"8\"/>");
    EXPECT_EQ(profile.GetInt("", "a", -1), 5);
    EXPECT_EQ(profile.GetString("b", "c", ""), "x");
    EXPECT_EQ(profile.GetInt("", "e", -1), -1);
}

// A file cut short, whether between two characters or in the middle of one, is read up to the
// cut and set aside once, byte for byte, under a name of its own that no earlier one of the day
// loses; one log line names both, and the settings are saved as usual from then on. (Kept in
// place, it was never saved over again, and every later run lost what the user set.) Blank
// text holds nothing to keep.
TEST_F(XmlProfileTest, FileCutShortIsReadInPartSetAsideAndTheSettingsSavedAsUsual) {
    const std::string whole = "<Profile version=\"1\">\n    <Size val=\"7\" />\n    <Text>\n"
                              "        <Name val=\"Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5 \xF0\x9F\x98\x80\" />\n"
                              "    </Text>\n    <Last val=\"9\" />\n</Profile>\n";
    const auto at = [&](const char* bytes, size_t into) { return whole.find(bytes) + into; };
    struct Case {
        const char* name;
        size_t length;
    } cases[] = {{"between two characters", at("\xC3\xBC", 0)},
                 {"in a two-byte character", at("\xC3\xBC", 1)},
                 {"in a three-byte character", at("\xE6", 2)},
                 {"in a four-byte character", at("\xF0", 3)},
                 {"before the root's end tag", at("</Profile>", 5)}};
    testsupport::TempFolder logFolder;
    ASSERT_TRUE(g_LogFile.Open(logFolder.file("error.log"), "w"));
    CXmlProfile::TakeSetAsideFiles();
    std::map<std::string, std::string> setAside;  // path, what it holds
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stored = whole.substr(0, c.length);
        std::string error;
        {
            CXmlProfile profile;
            OpenWith(profile, stored);
            EXPECT_EQ(profile.GetInt("", "Size", -1), 7);
            ASSERT_EQ(profile.GetSetAside().rfind(path + ".damaged-", 0), 0u) << profile.GetSetAside();
            EXPECT_EQ(setAside.count(profile.GetSetAside()), 0u) << "an earlier file set aside was replaced";
            setAside[profile.GetSetAside()] = stored;
            profile.SetInt("", "Size", 8);
            EXPECT_TRUE(profile.Save(&error)) << error;
        }
        CXmlProfile next;
        next.Open(path, 1);
        EXPECT_EQ(next.GetInt("", "Size", -1), 8);
        EXPECT_EQ(next.GetSetAside(), "") << "set aside once";
        next.Close();
    }
    for (const auto& [file, stored] : setAside) EXPECT_TRUE(ReadFile(file) == stored) << file;
    std::vector<std::string> told;
    for (const auto& [file, stored] : setAside) told.push_back(file);
    std::vector<std::string> taken = CXmlProfile::TakeSetAsideFiles();
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(taken, told);
    g_LogFile.Close();
    const std::string log = ReadFile(logFolder.file("error.log"));
    EXPECT_EQ(CountLines(log, "The settings file \"" + path + "\" is read only in part: "), int(std::size(cases)))
        << log;
    EXPECT_EQ(CountLines(log, "It is set aside as \"" + path + ".damaged-"), int(std::size(cases))) << log;

    CXmlProfile blank;
    OpenWith(blank, " \n\t\n");
    EXPECT_EQ(blank.GetSetAside(), "");
    blank.SetInt("", "Size", 8);
    EXPECT_TRUE(blank.Save());
}

TEST_F(XmlProfileTest, DamagedDeclarationDoesNotTurnIntoMarkupAtTheNextSave) {
    // A declaration nested in the root whose quoted value holds markup, which the printer would
    // write out unescaped, so the reloaded file would hold an element "a".
    for (const char* stored : {"<Profile version=\"1\"><?xml version='\"><a val=\"5\"/>'?></Profile>",
                               "<?xml version=\"1.0\"?><Profile version=\"1\"><b val=\"2\"/></Profile>"}) {
        SCOPED_TRACE(stored);
        std::string before;
        {
            CXmlProfile profile;
            OpenWith(profile, stored);
            before = profile.GetString("", "a", "none") + profile.GetString("", "b", "none");
        }
        EXPECT_EQ(ReadFile(path).find("<?xml"), std::string::npos);
        CXmlProfile reloaded;
        reloaded.Open(path, 1);
        EXPECT_EQ(reloaded.GetString("", "a", "none") + reloaded.GetString("", "b", "none"), before);
    }
}

TEST_F(XmlProfileTest, DeeplyNestedFileIsReadUpToTheDepthLimit) {
    std::string levels, attributes;
    for (int i = 0; i < 200000; ++i) levels += "<n>", attributes += " a" + std::to_string(i) + "=\"\"";
    // "<!-->" opens a comment that the next "-->" ends, not its own last three characters:
    // the levels lie outside the CDATA section that seems to begin inside it. An element with
    // more attributes than any file of ours has ends the reading as promptly as deep nesting.
    for (const std::string& after : {levels, "<!--><![CDATA[-->" + levels + "]]>", "<b" + attributes + "/>"}) {
        SCOPED_TRACE(after.substr(0, 20));
        CXmlProfile profile;
        OpenWith(profile, "<Profile version=\"1\"><a val=\"5\"/>" + after);
        EXPECT_EQ(profile.GetInt("", "a", -1), 5);
        EXPECT_NE(profile.GetSetAside(), "");  // read in part: set aside, and saved as usual
        EXPECT_TRUE(profile.Save());
    }
}

TEST_F(XmlProfileTest, FailedSaveLeavesTheOldFileIntact) {
    CXmlProfile profile;
    profile.Open(path, 1);
    profile.SetString("s", "k", "old");
    ASSERT_TRUE(profile.Save());
    std::string old = ReadFile(path);
    profile.SetString("s", "k", std::string(5000, 'n'));
    platform::testing::FailNextSafeWrites(1);
    EXPECT_FALSE(profile.Save());
    EXPECT_EQ(ReadFile(path), old);
    int files = 0;
    for (auto& entry : std::filesystem::directory_iterator(folder.path())) (void)entry, ++files;
    EXPECT_EQ(files, 1);

    CXmlProfile unbound;
    EXPECT_FALSE(unbound.Save());
}

TEST_F(XmlProfileTest, SaveCutShortByAFullDiskLeavesTheOldFileIntact) {
    {
        CXmlProfile profile;
        profile.Open(path, 1);
        profile.SetString("s", "k", "old");
    }
    std::string old = ReadFile(path);
    // In a child whose files may not grow past a few hundred bytes, as on a full disk: the
    // write of the larger profile really fails part way.
    pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{old.size() + 200, old.size() + 200};
        setrlimit(RLIMIT_FSIZE, &limit);
        CXmlProfile profile;  // _exit skips its destructor, which would save once more
        profile.Open(path, 1);
        profile.SetString("s", "k", std::string(5000, 'n'));
        _exit(profile.Save() ? 1 : 0);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save did not report its failure";
    EXPECT_EQ(ReadFile(path), old);
    int files = 0;
    for (auto& entry : std::filesystem::directory_iterator(folder.path())) (void)entry, ++files;
    EXPECT_EQ(files, 1);  // no temporary file left behind
}

// An editor may save the profile as UTF-16 or UTF-32 with a byte-order mark: it is text, read
// as such (it was refused whole, and the end wrote defaults over every choice), and saved back
// as UTF-8.
TEST_F(XmlProfileTest, TextWithAByteOrderMarkIsRead) {
    const std::u16string text = u"<Profile version=\"1\"><ColorEffect><Brightness val=\"37\"/>"
                                u"<Name val=\"Grüße \U0001F600\"/></ColorEffect></Profile>";
    const auto units = [&](int width, bool little) {
        std::u32string codes;  // the text's code points, surrogate pairs joined
        for (size_t i = 0; i < text.size(); ++i) {
            const char32_t unit = text[i];
            if (unit >= 0xD800 && unit < 0xDC00)
                codes += char32_t(0x10000 + ((unit - 0xD800) << 10) + (text[++i] - 0xDC00));
            else
                codes += unit;
        }
        std::string bytes;
        const auto put = [&](uint32_t value) {
            for (int i = 0; i < width; ++i) bytes += char(value >> (8 * (little ? i : width - 1 - i)));
        };
        put(0xFEFF);
        if (width == 2)
            for (char16_t unit : text) put(unit);
        else
            for (char32_t code : codes) put(code);
        return bytes;
    };
    for (const auto& [name, bytes] : {std::pair{"UTF-16LE", units(2, true)}, std::pair{"UTF-16BE", units(2, false)},
                                      std::pair{"UTF-32LE", units(4, true)}, std::pair{"UTF-32BE", units(4, false)}}) {
        SCOPED_TRACE(name);
        {
            CXmlProfile profile;
            OpenWith(profile, bytes);
            EXPECT_EQ(profile.GetInt("ColorEffect", "Brightness", 0), 37);
            EXPECT_EQ(profile.GetString("ColorEffect", "Name", ""), "Grüße \xF0\x9F\x98\x80");
            EXPECT_TRUE(profile.Save());
        }
        EXPECT_EQ(ReadFile(path).rfind("<Profile version=\"1\">", 0), 0u);
        CXmlProfile reloaded;
        reloaded.Open(path, 1);
        EXPECT_EQ(reloaded.GetInt("ColorEffect", "Brightness", 0), 37);
    }
}

// A file the reader refuses gives defaults, with a log line naming it, and is never saved over:
// neither by a save nor by the end. A named pipe (or a link to one) is refused at once.
TEST_F(XmlProfileTest, RefusedFileIsKeptAsItWasAndNamedInTheLog) {
    const std::string doctype =
        "<!DOCTYPE Profile [<!ENTITY b \"37\">]>\n"
        "<Profile version=\"1\"><ColorEffect><Brightness val=\"&b;\"/></ColorEffect></Profile>\n";
    const std::string fifo = folder.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(fifo.c_str(), folder.file("pipe-link").c_str()), 0);
    WriteFile(folder.file("large"), "");
    ASSERT_EQ(::truncate(folder.file("large").c_str(), (off_t(64) << 20) + 1), 0);
    const auto contentsOf = [](const std::string& file) {
        return std::filesystem::is_fifo(file) ? std::string("a named pipe") : ReadFile(file);
    };
    struct Case {
        std::string file;
        const char* because;
    } cases[] = {{path, "document type"}, {folder.file("large"), "more than"},
                 {fifo, "named pipe"},     {folder.file("pipe-link"), "named pipe"}};
    if (std::filesystem::exists(path)) std::filesystem::remove(path);
    WriteFile(path, doctype);
    testsupport::TempFolder logFolder;
    ASSERT_TRUE(g_LogFile.Open(logFolder.file("error.log"), "w"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string before = contentsOf(c.file);
        std::string error;
        EXPECT_TRUE(testsupport::ReturnsPromptly(
            [&] {
                CXmlProfile profile;
                profile.Open(c.file, 1);
                EXPECT_EQ(profile.GetInt("ColorEffect", "Brightness", 5), 5);
                profile.SetInt("ColorEffect", "Brightness", 60);
                EXPECT_FALSE(profile.Save(&error));
            },  // and the end saves once more
            {fifo}))
            << "the profile waited on a named pipe";
        EXPECT_NE(error.find("\"" + c.file + "\" could not be read"), std::string::npos) << error;
        EXPECT_NE(error.find(c.because), std::string::npos) << error;
        EXPECT_TRUE(contentsOf(c.file) == before) << "the refused file was saved over";
        // One line tells the refusal: the one that names the settings file.
        const std::string log = ReadFile(logFolder.file("error.log"));
        EXPECT_NE(log.find("The settings file \"" + c.file + "\" is not read: "), std::string::npos);
        EXPECT_EQ(CountLines(log, "\"" + c.file + "\""), 1) << log;
    }
    g_LogFile.Close();
}

TEST_F(XmlProfileTest, FixedBufferGetsTheWholeTextOrNothing) {
    CXmlProfile profile;
    profile.Open(path, 1);
    profile.SetString("s", "short", "abc");
    profile.SetString("s", "long", "0123456789");
    char buffer[8] = "default";
    EXPECT_EQ(profile.GetString("s", "long", "default", buffer, sizeof buffer), std::string("default"));
    EXPECT_STREQ(buffer, "default");
    EXPECT_EQ(profile.GetString("s", "short", "default", buffer, sizeof buffer), buffer);
    EXPECT_STREQ(buffer, "abc");
    const char* fallback = "fallback";
    EXPECT_EQ(profile.GetString("s", "missing", fallback, buffer, sizeof buffer), fallback);
}

TEST_F(XmlProfileTest, TextsThePrinterWouldMangleReadBackUnchanged) {
    const std::string texts[] = {"&#x41;", "a&#xZZ;b", "&#x", "line\r\nbreak\ttab", "&amp; &#x26;#x"};
    {
        CXmlProfile profile;
        profile.Open(path, 1);
        for (size_t i = 0; i < std::size(texts); ++i) profile.SetString("s", "k" + std::to_string(i), texts[i]);
    }
    CXmlProfile reloaded;
    reloaded.Open(path, 1);
    for (size_t i = 0; i < std::size(texts); ++i)
        EXPECT_EQ(reloaded.GetString("s", "k" + std::to_string(i), "?"), texts[i]);
    EXPECT_EQ(reloaded.GetString("s", "k0", "?"), texts[0]);  // and again in memory after a reload
}

TEST_F(XmlProfileTest, SectionPathsAndNames) {
    CXmlProfile profile;
    profile.Open(path, 1);
    EXPECT_TRUE(profile.SetInt(" VideoProcessor \\ EffectStack ", "count", 3));
    EXPECT_EQ(profile.GetInt("VideoProcessor\\EffectStack", "count", 0), 3);
    EXPECT_TRUE(profile.SetInt("", "top", 1));  // the root itself
    EXPECT_EQ(profile.GetInt("\\ignored", "top", 0), 1);  // an empty first part ends the walk
    // Names that would make the saved file unreadable are refused.
    EXPECT_FALSE(profile.SetInt("Bad Name", "k", 1));
    EXPECT_FALSE(profile.SetInt("s", "1st", 1));
    EXPECT_FALSE(profile.SetString("s", "a<b", "x"));
    EXPECT_EQ(profile.GetInt("s", "a b", 9), 9);
    EXPECT_TRUE(profile.SetInt("s", "after", 2));
    ASSERT_TRUE(profile.Save());
    CXmlProfile reloaded;
    reloaded.Open(path, 1);
    EXPECT_EQ(reloaded.GetInt("s", "after", 0), 2);
}

TEST(TextConversion, Utf16AndUtf8) {
    std::u16string text = u"Grüße \U0001F600 日本";
    EXPECT_EQ(Utf16ToUtf8(text), "Grüße \xF0\x9F\x98\x80 日本");
    EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(Utf8ToUtf16("a\xC0\xAF" "b\xE6"), u"a\uFFFD\uFFFDb\uFFFD");
}

}  // namespace
