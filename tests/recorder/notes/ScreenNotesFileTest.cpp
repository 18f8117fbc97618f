// The stored forms of a note set: ".scn" files byte for byte and the settings-store subkeys.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <tuple>

#include <unistd.h>

#include "platform/SafeFile.h"
#include "platform/registry/RegistryKey.h"
#include "recorder/notes/NotesRegistry.h"
#include "recorder/notes/ScreenNotesFile.h"
#include "tests/common/TestSupport.h"

namespace {

// A block with every key, values as given; the text's lines end with `textEnd`.
std::string Block(const std::string& text, const std::string& extra = {}) {
    return "ScreenNote\r\nText=\r\n" + text + "\r\n=EndText\r\n" + extra + "EndScreenNote\r\n";
}

std::string FileOf(const std::string& blocks) { return "BeginScreenNotes\r\n" + Block("") + blocks + "EndScreenNotes\r\n\r\n"; }

NoteSetData OneNote(const std::string& text) {
    NoteSetData set;
    CNoteAtt note;
    note.Text = text;
    set.notes.push_back(note);
    return set;
}

std::string RoundTripText(const std::string& text) {
    const auto outcome = ScreenNotesFile::Read(ScreenNotesFile::Write(OneNote(text)));
    EXPECT_TRUE(outcome.ok) << outcome.problem;
    return outcome.set.notes.empty() ? "<none>" : outcome.set.notes[0].Text;
}

TEST(ScreenNotesFile, WritesTheBlockLayoutWithCrLfAndReadsItBack) {
    NoteSetData set = OneNote("two\r\nlines");
    CNoteAtt& note = set.notes[0];
    note.BackColor = 0xA0B0C0;
    note.FrameWidth = 3;
    note.Font.height = -15;
    note.Font.weight = 700;
    note.Font.italic = 5;
    note.Font.SetFaceName("DejaVu Sans");
    note.PosSize = {-10, 20, 300, 400};
    note.HotKey = 120;
    note.HotKeyMod = 3;
    note.PassKey = 2;
    note.TimeChk = 2;
    note.Timeout = 1500;
    note.Visible = 1;
    const std::string bytes = ScreenNotesFile::Write(set);
    EXPECT_EQ(bytes.rfind("BeginScreenNotes\r\nScreenNote\r\nText=\r\n\r\n=EndText\r\nBackColor=FFFFFF\r\n", 0), 0u);
    EXPECT_NE(bytes.find("Text=\r\ntwo\r\r\nlines\r\n=EndText\r\nBackColor=A0B0C0\r\nFrameColor=0\r\nFontColor=0\r\n"
                         "FrameWidth=3\r\nTopmost=1\r\nVisible=1\r\nMovable=0\r\nFontHeight=-15\r\nFontWidth=0\r\n"
                         "FontWeight=700\r\nFontItalic=5\r\nFontUnderline=0\r\nFontStrikeOut=0\r\nFontCharSet=0\r\n"
                         "FontQuality=0\r\nFontPitchAndFamily=0\r\nFontFaceName=DejaVu Sans\r\nPosSizeL=-10\r\n"
                         "PosSizeT=20\r\nPosSizeR=300\r\nPosSizeB=400\r\nHotKey=120\r\nHotKeyMod=3\r\nTimeChk=2\r\n"
                         "Timeout=1500\r\nPassKey=2\r\nEndScreenNote\r\nEndScreenNotes\r\n\r\n"),
              std::string::npos)
        << bytes;
    const auto outcome = ScreenNotesFile::Read(bytes);
    ASSERT_TRUE(outcome.ok) << outcome.problem;
    ASSERT_EQ(outcome.set.notes.size(), 1u);
    note.UsesKey = 0;
    const CNoteAtt& read = outcome.set.notes[0];
    EXPECT_EQ(read.Text, note.Text);
    EXPECT_EQ(read.Font, note.Font);
    EXPECT_EQ(read.PosSize, note.PosSize);
    EXPECT_EQ(std::tie(read.BackColor, read.FrameWidth, read.HotKey, read.HotKeyMod, read.PassKey, read.TimeChk,
                       read.Timeout, read.Visible),
              std::tie(note.BackColor, note.FrameWidth, note.HotKey, note.HotKeyMod, note.PassKey, note.TimeChk,
                       note.Timeout, note.Visible));
    EXPECT_EQ(ScreenNotesFile::Write(outcome.set), bytes);
}

TEST(ScreenNotesFile, TextLineEnds) {
    EXPECT_EQ(RoundTripText("two\r\nlines"), "two\r\nlines");
    EXPECT_EQ(RoundTripText("ends with a break\r\n"), "ends with a break\r\n");
    EXPECT_EQ(RoundTripText("lone cr\r"), "lone cr");
    EXPECT_EQ(RoundTripText(""), "");
    EXPECT_EQ(RoundTripText("%key% and %date%"), "%key% and %date%");
}

TEST(ScreenNotesFile, ValueParsing) {
    struct Case {
        std::string line;
        COLORREF back;
        int frameWidth;
    } cases[] = {{"BackColor=ff\r\n", 255, 1},  {"BackColor=0xFF\r\n", 255, 1}, {"FrameWidth= 3\r\n", 0xFFFFFF, 3},
                 {"FrameWidth=x\r\n", 0xFFFFFF, 0}, {"BackColor=x\r\n", 0, 1},  {"FrameWidth=4abc\r\n", 0xFFFFFF, 4},
                 {"Unknown=5\r\n", 0xFFFFFF, 1}};
    for (const auto& c : cases) {
        const auto outcome = ScreenNotesFile::Read(FileOf(Block("t", c.line)));
        ASSERT_TRUE(outcome.ok) << c.line << outcome.problem;
        ASSERT_EQ(outcome.set.notes.size(), 1u);
        EXPECT_EQ(outcome.set.notes[0].BackColor, c.back) << c.line;
        EXPECT_EQ(outcome.set.notes[0].FrameWidth, c.frameWidth) << c.line;
    }
}

TEST(ScreenNotesFile, BlockAndSectionLines) {
    const std::string templ = Block("");
    struct Case {
        std::string file;
        size_t notes;
    } cases[] = {
        {"BeginScreenNotes\r\n" + templ + "ScreenNote   \t\r\nText=\r\na\r\n=EndText\r\nEndScreenNote\r\n", 1},
        {"BeginScreenNotes\r\n" + templ + "  ScreenNote\r\nText=\r\na\r\n=EndText\r\nEndScreenNote\r\n", 0},
        {"junk before\r\nmore\r\n" + FileOf(Block("a")), 1},
        {FileOf(Block("a")) + FileOf(Block("b") + Block("c")), 1},
        {"BeginScreenNotes\r\n" + templ + "ScreenNote\r\nText=\r\ncut off", 1},
        {"\xEF\xBB\xBF" + FileOf(Block("a")), 1},  // a UTF-8 byte-order mark first
    };
    for (const auto& c : cases) {
        const auto outcome = ScreenNotesFile::Read(c.file);
        ASSERT_TRUE(outcome.ok) << c.file << outcome.problem;
        EXPECT_EQ(outcome.set.notes.size(), c.notes) << c.file;
    }
}

TEST(ScreenNotesFile, At256NotesTheRestIsLeft) {
    std::string blocks;
    for (int i = 0; i < 300; ++i) blocks += Block("note " + std::to_string(i));
    const auto outcome = ScreenNotesFile::Read(FileOf(blocks));
    ASSERT_TRUE(outcome.ok);
    ASSERT_EQ(outcome.set.notes.size(), 256u);
    EXPECT_EQ(outcome.set.notes.back().Text, "note 255");
}

TEST(ScreenNotesFile, FaceNames) {
    // "Ｍ" is three bytes: ten of them and a byte more do not fit 31 bytes whole.
    std::string wide;
    for (int i = 0; i < 11; ++i) wide += "\xEF\xBC\xAD";
    struct Case {
        std::string value, expected;
    } cases[] = {{"Gothic\xE6\x98\x8E", "Gothic\xE6\x98\x8E"},
                 {"Name \xC3\xA9\xC3\xA9", "Name \xC3\xA9\xC3\xA9"},
                 {std::string(40, 'a'), std::string(31, 'a')},
                 {wide, wide.substr(0, 30)},
                 {"Sans" + std::string(30, '\x01') + "X", "Sans"}};
    for (const auto& c : cases) {
        const auto outcome = ScreenNotesFile::Read(FileOf(Block("t", "FontFaceName=" + c.value + "\r\n")));
        ASSERT_TRUE(outcome.ok);
        EXPECT_EQ(outcome.set.notes.at(0).Font.faceName, c.expected);
    }
}

TEST(ScreenNotesFile, DamagedFilesAreRefusedWhole) {
    const std::string begin = "BeginScreenNotes\r\n";
    const std::string cases[] = {
        "no begin line\r\n" + Block("a"),
        begin,
        begin + "ScreenNote\r\nText=\r\n\r\n=EndText\r\nBackColor=0\r\n",
        FileOf(Block("a", "PosSizeL=99999999999\r\n")),
        FileOf(Block("a", "PosSizeR=40000\r\n")),
        FileOf(Block("a", "FontHeight=-40000\r\n")),
        FileOf(Block("a", "BackColor=123456789\r\n")),
        FileOf(Block("a", "FrameWidth=17\r\n")),
        FileOf(Block("a", "Timeout=3600001\r\n")),
        FileOf(Block("a", "Timeout=-1\r\n")),
        FileOf(Block("a", "FrameWidth=-1\r\n")),
        FileOf(Block("a", "FontItalic=4294967296\r\n")),  // past 32 bits
        FileOf(Block("a", "HotKey=-2147483649\r\n")),
        FileOf(Block("a", "FontFaceName=" + std::string(2000, 'f') + "\r\n")),
        FileOf(Block(std::string(70000, 't'))),
    };
    for (const auto& file : cases) {
        const auto outcome = ScreenNotesFile::Read(file);
        EXPECT_FALSE(outcome.ok) << file.substr(0, 200);
        EXPECT_FALSE(outcome.problem.empty());
    }
}

// A font byte or a key word keeps the low 8 or 16 bits of its number, as the format always
// did: a file written so loads all its notes.
TEST(ScreenNotesFile, FontBytesAndKeyWordsKeepTheirLowBits) {
    struct Case {
        const char* line;
        uint8_t italic, charSet;
        uint16_t hotKey, hotKeyMod;
    } cases[] = {
        {"FontItalic=257\r\n", 1, 0, 0, 0},        {"FontItalic=-1\r\n", 255, 0, 0, 0},
        {"FontCharSet=256\r\n", 0, 0, 0, 0},       {"FontCharSet=2147483647\r\n", 0, 255, 0, 0},
        {"HotKey=-1\r\n", 0, 0, 65535, 0},         {"HotKey=65656\r\n", 0, 0, 120, 0},
        {"HotKeyMod=65536\r\n", 0, 0, 0, 0},       {"HotKeyMod=-2147483648\r\n", 0, 0, 0, 0},
        {"HotKeyMod=131075\r\n", 0, 0, 0, 3},
    };
    testsupport::TempFolder folder;
    for (const auto& c : cases) {
        const std::string path = folder.file("set.scn");
        ASSERT_TRUE(platform::WriteFileSafely(path, FileOf(Block("a", c.line) + Block("b"))));
        const auto outcome = ScreenNotesFile::ReadFile(path);
        ASSERT_TRUE(outcome.ok) << c.line << outcome.problem;
        ASSERT_EQ(outcome.set.notes.size(), 2u) << c.line;
        const CNoteAtt& note = outcome.set.notes[0];
        EXPECT_EQ(std::tie(note.Font.italic, note.Font.charSet, note.HotKey, note.HotKeyMod),
                  std::tie(c.italic, c.charSet, c.hotKey, c.hotKeyMod))
            << c.line;
    }
}

TEST(ScreenNotesFile, FilesOver16MiBAndUnwritableFolders) {
    testsupport::TempFolder folder;
    const std::string big = folder.file("big.scn");
    {
        std::string bytes = FileOf(Block("a"));
        bytes.resize(ScreenNotesFile::kMaxFileBytes + 1, '\n');
        ASSERT_TRUE(platform::WriteFileSafely(big, bytes));
    }
    EXPECT_FALSE(ScreenNotesFile::ReadFile(big).ok);
    const std::string locked = folder.file("locked");
    ASSERT_EQ(::mkdir(locked.c_str(), 0500), 0);
    std::string error;
    if (::geteuid() == 0) platform::testing::FailNextSafeWrites(1);
    EXPECT_FALSE(ScreenNotesFile::WriteFile(locked + "/set.scn", OneNote("x"), &error));
    EXPECT_FALSE(error.empty());
    ASSERT_TRUE(ScreenNotesFile::WriteFile(folder.file("set.scn"), OneNote("x"), &error)) << error;
    EXPECT_EQ(ScreenNotesFile::ReadFile(folder.file("set.scn")).set.notes.at(0).Text, "x");
}

// A named pipe chosen as a notes file kept the dialog waiting for a writer for good.
TEST(ScreenNotesFile, ANamedPipeIsRefusedAtOnceSayingSo) {
    testsupport::TempFolder folder;
    const std::string pipe = folder.file("set.scn");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ScreenNotesFile::ReadOutcome outcome;
    EXPECT_TRUE(testsupport::ReturnsPromptly([&] { outcome = ScreenNotesFile::ReadFile(pipe); }, {pipe}));
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.problem.find("is a named pipe"), std::string::npos) << outcome.problem;
}

TEST(NotesRegistry, ThreeNotesOverFiveLeaveSubkeysZeroToThree) {
    using registry::RegistryKey;
    using registry::Root;
    const std::string path = NotesRegistry::NotesKeyPath();
    RegistryKey::deleteKey(Root::CurrentUser, path);
    NoteSetData five;
    for (int i = 0; i < 5; ++i) five.notes.push_back(OneNote("n" + std::to_string(i)).notes[0]);
    ASSERT_TRUE(NotesRegistry::Save(Root::CurrentUser, path, five));
    NoteSetData three = five;
    three.notes.resize(3);
    three.notes[1].PosSize = {1, -2, 300, 32767};
    three.notes[1].Font.height = -13;
    three.notes[1].Font.SetFaceName("Liberation \xC3\xA9");
    three.notes[2].HotKey = 0x78;
    three.templ.FrameWidth = 4;
    ASSERT_TRUE(NotesRegistry::Save(Root::CurrentUser, path, three));
    RegistryKey key;
    ASSERT_EQ(key.open(Root::CurrentUser, path), registry::kSuccess);
    EXPECT_EQ(key.subKeyNames(), (std::vector<std::string>{"Note000", "Note001", "Note002", "Note003"}));
    const NoteSetData read = NotesRegistry::Load(Root::CurrentUser, path, CNoteAtt());
    ASSERT_EQ(read.notes.size(), 3u);
    EXPECT_EQ(read.templ.FrameWidth, 4);
    EXPECT_EQ(read.notes[1].PosSize, three.notes[1].PosSize);
    EXPECT_EQ(read.notes[1].Font, three.notes[1].Font);
    EXPECT_EQ(read.notes[2].HotKey, 0x78);
    EXPECT_EQ(read.notes[2].Text, "n2");
}

TEST(NotesRegistry, ValuesOutOfBoundsAreRefused) {
    using registry::RegistryKey;
    using registry::Root;
    const std::string path = NotesRegistry::NotesKeyPath();
    RegistryKey::deleteKey(Root::CurrentUser, path);
    ASSERT_TRUE(NotesRegistry::Save(Root::CurrentUser, path, OneNote("kept")));
    RegistryKey key;
    ASSERT_EQ(key.create(Root::CurrentUser, path + "\\Note001"), registry::kSuccess);
    key.setDword("FrameWidth", 99);
    key.setDword("Timeout", 0xFFFFFFFF);
    key.setDword("HotKey", 0xFFFFFFFF);
    const uint8_t wide[16] = {0, 0, 1, 0};  // left 65536
    key.setValue("PosSize", registry::kTypeBinary, wide, sizeof wide);
    std::vector<std::string> log;
    const NoteSetData read = NotesRegistry::Load(Root::CurrentUser, path, CNoteAtt(), [&](const std::string& l) { log.push_back(l); });
    ASSERT_EQ(read.notes.size(), 1u);
    EXPECT_EQ(read.notes[0].FrameWidth, 1);
    EXPECT_EQ(read.notes[0].Timeout, 2000);
    EXPECT_EQ(read.notes[0].PosSize, RectLTRB{});
    EXPECT_EQ(read.notes[0].HotKey, 0);
    EXPECT_EQ(log.size(), 4u);
}

}  // namespace
