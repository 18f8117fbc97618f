// Effect packages: the writer, the folder compiler and the reader, against each other and
// against byte-level damage.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <map>
#include <set>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <opencv2/core.hpp>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "effects/EffectLibrary.h"
#include "effects/EffectPacker.h"
#include "effects/PackageFileWriter.h"
#include "effects/PZFPackageFile.h"
#include "platform/LockedTemporaryFile.h"
#include "platform/SafeFile.h"
#include "tests/common/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

std::string PngBytes(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// An effect folder with nested items, in the shape the effects and the compiler expect.
void MakeEffectFolder(const std::string& folder, const std::string& properties) {
    fs::create_directories(folder + "/frames/small");
    fs::create_directories(folder + "/empty");
    WriteFile(folder + "/InternalProperties", properties);
    WriteFile(folder + "/a.txt", "first file");
    WriteFile(folder + "/picture.png", PngBytes(8, 6));
    WriteFile(folder + "/frames/1.bin", std::string("\x00\x01\x02\xff", 4));
    WriteFile(folder + "/frames/small/deep.txt", "deep");
    WriteFile(folder + "/frames/InternalProperties", "type_id=4\ncategory_id=9\n");
    WriteFile(folder + "/.hidden", "never packed");
    fs::create_directories(folder + "/.hiddenfolder");
    WriteFile(folder + "/.hiddenfolder/x.txt", "never packed");
}

std::string Pack(const TempFolder& temp, const std::string& properties, const std::string& name = "Effect") {
    const std::string folder = temp.file(name);
    MakeEffectFolder(folder, properties);
    EXPECT_EQ(CEffectPacker().WritePackage(folder, 0), 1);
    return folder + ".pzf";
}

// Every regular file under `root`, relative path -> contents.
std::map<std::string, std::string> Tree(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string relative = fs::relative(entry.path(), root).string();
        files[relative] = entry.is_regular_file() ? ReadFile(entry.path().string()) : "<folder>";
    }
    return files;
}

// An object package <temp>/E.pzf of the given files (relative path -> contents; a path ending
// in "/" is an empty folder).
std::string PackFiles(const TempFolder& temp, const std::map<std::string, std::string>& files) {
    const std::string folder = temp.file("E");
    fs::create_directories(folder);
    WriteFile(folder + "/InternalProperties", "type_id=1\n");
    for (const auto& [path, contents] : files) {
        fs::create_directories(fs::path(folder + "/" + path).parent_path());
        if (path.back() != '/') WriteFile(folder + "/" + path, contents);
    }
    EXPECT_EQ(CEffectPacker().WritePackage(folder, 0), 1);
    return folder + ".pzf";
}

// The names in `folder`, hidden ones too.
std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// A temporary package a writer that died left: made by a process that writes `bytes` into it
// and ends at once, as a killed one does (no clean-up runs). Its name, empty when not made.
std::string LeftByAWriterThatDied(const std::string& folder, const std::string& bytes) {
    return testsupport::LeftByAProcessThatDied([&](const testsupport::DiesLeaving& dies) {
        platform::LockedTemporaryFile file;
        if (file.Make(folder, std::string(packagefile::kTemporaryPrefix), packagefile::kTemporaryUniqueChars, 0644) == 0 &&
            ::write(file.descriptor(), bytes.data(), bytes.size()) == ssize_t(bytes.size()))
            dies(fs::path(file.path()).filename().string());
    });
}

PZFHeader ReadRawHeader(const std::string& bytes) {
    PZFHeader header;
    std::memcpy(&header, bytes.data(), sizeof header);
    auto* run = reinterpret_cast<uint8_t*>(&header) + kPZFScrambledOffset;
    UnscrambleBytes(run, kPZFScrambledSize, run, kPZFKey);
    return header;
}

void WriteRawHeader(std::string& bytes, const PZFHeader& header) {
    bytes.replace(0, kPZFHeaderSize, EncodePZFHeader(header));
}

PZFEntry EntryAt(const std::string& bytes, size_t offset) {
    PZFEntry entry;
    std::memcpy(&entry, bytes.data() + offset, sizeof entry);
    return entry;
}

void PutEntry(std::string& bytes, size_t offset, const PZFEntry& entry) {
    std::memcpy(bytes.data() + offset, &entry, sizeof entry);
}

}  // namespace

TEST(PackageScrambling, AddsTheKeyCyclicallyAndUndoesIt) {
    uint8_t bytes[15] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 250, 255};
    uint8_t scrambled[15];
    ScrambleBytes(bytes, 15, scrambled, kPZFKey);
    EXPECT_EQ(scrambled[0], uint8_t('_'));
    EXPECT_EQ(scrambled[13], uint8_t(250 + '_'));  // key index wraps after 13, sum wraps at 256
    EXPECT_EQ(scrambled[14], uint8_t(255 + 'k'));
    UnscrambleBytes(scrambled, 15, scrambled, kPZFKey);
    EXPECT_EQ(std::memcmp(scrambled, bytes, 15), 0);
}

TEST(PackageRoundTrip, CompiledTreeExtractsToTheSameBytes) {
    TempFolder temp;
    const std::string source = temp.file("source"), target = temp.file("target");
    MakeEffectFolder(source + "/group/Sparkle",
                     "type_id = 1 \r\ncategory_name=Avatars\r\ncreator_info=Someone\r\nblocked=7\r\n");
    ASSERT_TRUE(CEffectPacker().CompileTree(source, target));
    const std::string package = target + "/group/Sparkle.pzf";
    ASSERT_TRUE(fs::exists(package));
    EXPECT_FALSE(fs::exists(source + "/group/Sparkle.pzf"));  // moved, not left beside the source

    CPZFPackageFile file(package);
    ASSERT_TRUE(file.IsValid());
    EXPECT_FALSE(file.IsNewerVersion());
    EXPECT_EQ(file.GetName(), "Sparkle");
    EXPECT_EQ(file.GetVersion(), 200);
    PZFPackageInfo info;
    file.GetInfo(info);
    EXPECT_EQ(info.type, 0);
    EXPECT_EQ(info.category, -1);
    EXPECT_EQ(info.category_name, "Avatars");
    EXPECT_EQ(info.creator_info, "Someone");
    EXPECT_EQ(info.blocked, 1);
    EXPECT_EQ(info.user_made, 0);
    EXPECT_EQ(info.effect_word_1, 0u);
    EXPECT_EQ(info.effect_word_2, 0u);
    EXPECT_NEAR(double(info.creation_time), double(time(nullptr)), 60.0);
    const PZFHeader& header = file.GetHeader();
    EXPECT_EQ(header.reserved1, 0u);
    EXPECT_EQ(header.user_block_offset, 0u);
    EXPECT_EQ(header.user_block_size, 0u);

    std::string extracted = temp.file("out");
    ASSERT_TRUE(file.ExtractTo(extracted));
    EXPECT_EQ(extracted, temp.file("out"));
    auto expected = Tree(source + "/group/Sparkle");
    for (auto it = expected.begin(); it != expected.end();) {
        const bool skipped = it->first.find("InternalProperties") != std::string::npos || it->first[0] == '.';
        it = skipped ? expected.erase(it) : std::next(it);
    }
    EXPECT_EQ(Tree(extracted), expected);
    EXPECT_TRUE(fs::is_directory(extracted + "/empty"));
}

TEST(PackageRoundTrip, EntriesAreStoredInNameOrderWithChainsBehindTheirParents) {
    TempFolder temp;
    const std::string bytes = ReadFile(Pack(temp, "type_id=2\ncategory_id=1\n"));
    // Top chain: a.txt, empty, frames, picture.png; then frames' chain, then small's chain.
    std::vector<std::string> names;
    size_t offset = kPZFHeaderSize;
    while (offset != 0) {
        PZFEntry entry = EntryAt(bytes, offset);
        ASSERT_EQ(entry.name_offset, offset + 32);
        names.push_back(PZFFieldToUtf8(reinterpret_cast<const char16_t*>(bytes.data() + entry.name_offset), 260));
        offset = entry.next;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "empty", "frames", "picture.png"}));
    PZFEntry empty = EntryAt(bytes, kPZFHeaderSize + 32 + 12 + 10);  // behind "a.txt" and its data
    EXPECT_EQ(empty.kind, kPZFEntryFolder);
    EXPECT_EQ(empty.first_child, 0u);
}

TEST(PackageRoundTrip, LookUpsByFolderAndPattern) {
    TempFolder temp;
    const std::string folder = temp.file("Look");
    fs::create_directories(folder + "/one/two");
    WriteFile(folder + "/InternalProperties", "type_id=4\ncategory_id=7\n");
    WriteFile(folder + "/aPNG", "upper");
    WriteFile(folder + "/b.png", "lower");
    WriteFile(folder + "/cpng", "nodot");
    WriteFile(folder + "/properties", "exact");
    WriteFile(folder + "/one/two/x.png", "twice nested");
    WriteFile(folder + "/one/y.png", "nested");
    ASSERT_EQ(CEffectPacker().WritePackage(folder, 1), 1);
    CPZFPackageFile file(folder + ".pzf");
    ASSERT_TRUE(file.IsValid());
    PZFPackageInfo info;
    file.GetInfo(info);
    EXPECT_EQ(info.type, 3);
    EXPECT_EQ(info.category, 6);
    EXPECT_EQ(info.category_name, "");
    EXPECT_EQ(info.user_made, 1);

    struct Case {
        std::string folder, pattern;
        int found;
        std::string bytes;
    } cases[] = {
        {"", "*.png", 1, "lower"},         // first match in chain order; "aPNG" does not match
        {"", "*png", 1, "lower"},          // more than 3 characters with "*": only the last three count
        {"", "*ng", 0, ""},                // exactly 3 characters: needs the exact name
        {"", "properties", 1, "exact"},
        {"", "propertie", 0, ""},
        {"one", "*.png", 1, "nested"},
        {"one\\two", "x.png", 1, "twice nested"},
        {"one/two", "x.png", 1, "twice nested"},
        {"one\\missing", "x.png", 0, ""},
        {"b.png", "x", 0, ""},             // a file is not a folder
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data;
        EXPECT_EQ(file.GetEntryData(c.folder, c.pattern, data), c.found) << c.folder << " " << c.pattern;
        EXPECT_EQ(std::string(data.begin(), data.end()), c.bytes) << c.folder << " " << c.pattern;
    }
    EXPECT_EQ(file.CountEntries("", "png"), 2);  // b.png and cpng; not aPNG, not the sub-folders'
    EXPECT_EQ(file.CountEntries("one", "png"), 1);
    // The preview: no "preview" key, the first name ending in png or PNG.
    EXPECT_EQ(file.GetHeader().preview_size, 5u);
    const std::string bytes = ReadFile(folder + ".pzf");
    EXPECT_EQ(bytes.substr(file.GetHeader().preview_offset, 5), "upper");
}

TEST(PackageWriter, PropertiesFileRules) {
    struct Case {
        const char* properties;
        int type, categoryId, version;
        const char* categoryName;
    } cases[] = {
        {"type_id=2\r\ncategory_id=1\r\n", 2, 1, 200, ""},
        {"  type_id \t=  2  \r\ncategory_id=2\n", 2, 2, 200, ""},
        {"type_id=1\nno equals sign\ncategory_id=5\n", 1, 0, 200, ""},  // reading ends at the bare line
        {"type_id=1\ncategory_id=-5\n", 1, -1, 200, ""},
        {"type_id=1\ncategory_id=-99999999999\n", 1, -1, 200, ""},
        {"type_id=1\nversion=150\nversion=160\n", 1, 0, 160, ""},        // a later line replaces
        {"type_id=4abc\ncategory_id=6\ncategory_name= Hats and more \n", 4, 6, 200, "Hats and more"},
    };
    for (const Case& c : cases) {
        TempFolder temp;
        const std::string folder = temp.file("E");
        fs::create_directories(folder);
        WriteFile(folder + "/InternalProperties", c.properties);
        WriteFile(folder + "/x.bin", "x");
        ASSERT_EQ(CEffectPacker().WritePackage(folder, 0), 1) << c.properties;
        PZFHeader header = ReadRawHeader(ReadFile(folder + ".pzf"));
        EXPECT_EQ(header.type_id, c.type) << c.properties;
        EXPECT_EQ(header.category_id, c.categoryId) << c.properties;
        EXPECT_EQ(header.version, c.version) << c.properties;
        EXPECT_EQ(PZFFieldToUtf8(header.category_name, 260), c.categoryName) << c.properties;
    }
}

TEST(PackageWriter, PreviewChoice) {
    struct Case {
        const char* properties;
        std::vector<std::string> files;
        std::string preview;  // contents of the chosen file; "" for none
    } cases[] = {
        {"preview=preview.jpg\n", {"aPNG", "preview.jpg"}, "aPNG"},  // upper-case PNG wins when listed first
        {"preview=preview.jpg\n", {"b.png", "preview.jpg"}, "preview.jpg"},
        {"\n", {"b.gif", "c.png", "d.png"}, "c.png"},
        {"\n", {"b.gif", "c.txt"}, ""},
    };
    for (const Case& c : cases) {
        TempFolder temp;
        const std::string folder = temp.file("E");
        fs::create_directories(folder);
        WriteFile(folder + "/InternalProperties", std::string("type_id=1\n") + c.properties);
        for (const std::string& name : c.files) WriteFile(folder + "/" + name, name);
        ASSERT_EQ(CEffectPacker().WritePackage(folder, 0), 1);
        const std::string bytes = ReadFile(folder + ".pzf");
        PZFHeader header = ReadRawHeader(bytes);
        EXPECT_EQ(bytes.substr(header.preview_offset, header.preview_size), c.preview);
        if (c.preview.empty()) {
            EXPECT_EQ(header.preview_offset, 0u);
        }
    }
}

TEST(PackageWriter, LongTextsAreCutToTheirFieldsAndFillerIsNotSignificant) {
    TempFolder temp;
    const std::string folder = temp.file("E");
    fs::create_directories(folder);
    WriteFile(folder + "/InternalProperties", "type_id=1\ncategory_name=" + std::string(400, 'c') +
                                                  "\ncreator_info=" + std::string(400, 'k') + "\n");
    WriteFile(folder + "/x.bin", "x");
    ASSERT_EQ(CEffectPacker().WritePackage(folder, 0), 1);
    CPZFPackageFile file(folder + ".pzf");
    ASSERT_TRUE(file.IsValid());
    PZFPackageInfo info;
    file.GetInfo(info);
    EXPECT_EQ(info.category_name, std::string(55, 'c'));  // the record's field
    EXPECT_EQ(info.creator_info, std::string(260, 'k'));
    EXPECT_EQ(PZFFieldToUtf8(file.GetHeader().category_name, 260), std::string(259, 'c'));
}

TEST(PackageWriter, NothingToPackOrNoPropertiesWritesNothing) {
    TempFolder temp;
    const std::string bare = temp.file("Bare"), plain = temp.file("Plain");
    fs::create_directories(bare);
    fs::create_directories(plain);
    WriteFile(bare + "/InternalProperties", "type_id=1\n");
    WriteFile(plain + "/x.png", "x");
    EXPECT_EQ(CEffectPacker().WritePackage(bare, 0), 0);
    EXPECT_EQ(CEffectPacker().WritePackage(plain, 0), 0);
    EXPECT_FALSE(fs::exists(bare + ".pzf"));
    EXPECT_FALSE(fs::exists(plain + ".pzf"));
}

TEST(PackageWriter, FailedWriteKeepsTheOldPackage) {
    TempFolder temp;
    const std::string package = Pack(temp, "type_id=1\n");
    const std::string before = ReadFile(package);
    WriteFile(temp.file("Effect/added.txt"), "new");
    packagefile::testing::FailNextWrites(1);
    std::string reason;
    EXPECT_EQ(CEffectPacker().WritePackage(temp.file("Effect"), 0, &reason), 0);
    EXPECT_NE(reason.find(std::strerror(ENOSPC)), std::string::npos) << reason;
    EXPECT_EQ(ReadFile(package), before);
    EXPECT_EQ(Listing(temp.path()), (std::set<std::string>{"Effect", "Effect.pzf"})) << "a temporary package stayed";
}

TEST(PackageCompiler, PlacesPackagesAtEveryDepthAndReplacesOldOnes) {
    TempFolder temp;
    const std::string source = temp.file("src"), target = temp.file("dst");
    MakeEffectFolder(source, "type_id=2\ncategory_id=2\n");  // the source itself is an effect folder
    MakeEffectFolder(source + "/a/b/Inner", "type_id=1\n");
    fs::create_directories(source + "/.secret/Secret");
    WriteFile(source + "/.secret/Secret/InternalProperties", "type_id=1\n");
    WriteFile(source + "/.secret/Secret/x", "x");
    fs::create_directories(target + "/a/b");
    WriteFile(target + "/a/b/Inner.pzf", "old");
    ASSERT_TRUE(CEffectPacker().CompileTree(source, target));
    EXPECT_TRUE(CPZFPackageFile(target + ".pzf").IsValid());
    EXPECT_TRUE(CPZFPackageFile(target + "/a/b/Inner.pzf").IsValid());
    EXPECT_FALSE(fs::exists(target + "/.secret"));
    // The parent was packed after its sub-folders had been moved away: "a" is an entry folder.
    CPZFPackageFile parent(target + ".pzf");
    std::vector<uint8_t> data;
    EXPECT_EQ(parent.GetEntryData("a\\b\\Inner", "a.txt", data), 1);
    EXPECT_EQ(parent.GetEntryData("a\\b", "Inner.pzf", data), 0);
}

TEST(PackageCompiler, CompilingIntoTheSourceFolderKeepsThePackage) {
    TempFolder temp;
    MakeEffectFolder(temp.file("src/Effect"), "type_id=1\n");
    ASSERT_TRUE(CEffectPacker().CompileTree(temp.file("src"), temp.file("src")));
    EXPECT_TRUE(CPZFPackageFile(temp.file("src/Effect.pzf")).IsValid());
}

TEST(PackageCompiler, TheSourceTreeIsOnlyRead) {
    TempFolder temp;
    MakeEffectFolder(temp.file("src/Effect"), "type_id=1\n");
    WriteFile(temp.file("src/Effect.pzf"), "the user's own file");
    ASSERT_TRUE(CEffectPacker().CompileTree(temp.file("src"), temp.file("dst")));
    EXPECT_EQ(ReadFile(temp.file("src/Effect.pzf")), "the user's own file");
    EXPECT_TRUE(CPZFPackageFile(temp.file("dst/Effect.pzf")).IsValid());
}

TEST(PackageCompiler, FailedPackKeepsTheTargetsOldPackage) {
    TempFolder temp;
    fs::create_directories(temp.file("src/Effect"));
    WriteFile(temp.file("src/Effect/InternalProperties"), "type_id=1\n");
    WriteFile(temp.file("src/Effect/x.png"), "x");
    fs::create_directories(temp.file("dst"));
    WriteFile(temp.file("dst/Effect.pzf"), "old package");
    packagefile::testing::FailNextWrites(1);
    EXPECT_FALSE(CEffectPacker().CompileTree(temp.file("src"), temp.file("dst")));
    EXPECT_EQ(ReadFile(temp.file("dst/Effect.pzf")), "old package");
    EXPECT_EQ(Listing(temp.file("dst")), std::set<std::string>{"Effect.pzf"}) << "a temporary package stayed";
    EXPECT_FALSE(fs::exists(temp.file("src/Effect.pzf")));
}

// Names the reader would take as damage are refused when packing, naming the file; the
// compiler reports every failure and still packs the other effect folders.
TEST(PackageCompiler, EveryFailureIsNamedAndTheOthersAreStillPacked) {
    TempFolder temp;
    const std::string source = temp.file("src"), target = temp.file("dst");
    MakeEffectFolder(source + "/Good", "type_id=1\n");
    MakeEffectFolder(source + "/Slash", "type_id=1\n");
    WriteFile(source + "/Slash/a\\b.txt", "x");
    MakeEffectFolder(source + "/Drive", "type_id=1\n");
    WriteFile(source + "/Drive/empty/C:evil.dll", "x");
    std::vector<std::string> failures;
    EXPECT_FALSE(CEffectPacker().CompileTree(source, target, &failures));
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_NE(failures[0].find(source + "/Drive/empty/C:evil.dll: "), std::string::npos) << failures[0];
    EXPECT_NE(failures[1].find(source + "/Slash/a\\b.txt: "), std::string::npos) << failures[1];
    EXPECT_TRUE(CPZFPackageFile(target + "/Good.pzf").IsValid());
    EXPECT_FALSE(fs::exists(target + "/Slash.pzf"));
    EXPECT_FALSE(fs::exists(target + "/Drive.pzf"));

    std::string reason;
    EXPECT_EQ(CEffectPacker().WritePackage(source + "/Slash", 0, &reason), 0);
    EXPECT_NE(reason.find("a\\b.txt"), std::string::npos) << reason;
    EXPECT_FALSE(fs::exists(source + "/Slash.pzf"));

    failures.clear();
    EXPECT_FALSE(CEffectPacker().CompileTree(temp.file("missing"), target, &failures));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].rfind(temp.file("missing") + ": ", 0), 0u) << failures[0];
}

// What the program would not read or would ignore is refused, saying why, and nothing is
// written: a kind of effect it does not take, a version older than it reads, a package past the reader's 2 GiB
// (sparse files: nothing is read), folders nested deeper than the reader walks (it would take
// the package as damaged), a name it would read as another, a place that cannot be made, and a
// source without any effect folder.
TEST(PackageCompiler, WhatTheProgramWouldNotUseIsRefusedSayingWhy) {
    struct Case {
        const char* name;
        std::function<void(const std::string& source)> make;
        std::string target;  // relative to the temporary folder
        std::string said;
    };
    auto effect = [](const std::string& properties) {
        return [properties](const std::string& source) { MakeEffectFolder(source + "/Fire", properties); };
    };
    const Case cases[] = {
        {"no type", effect("category_id=1\n"), "dst", "InternalProperties: type_id 0 is no kind of effect"},
        {"type 0", effect("type_id=0\n"), "dst", "InternalProperties: type_id 0 is no kind of effect"},
        {"old version", effect("type_id=1\nversion=100\n"), "dst", "InternalProperties: version 100 is older"},
        {"no version", effect("type_id=1\nversion=abc\n"), "dst", "InternalProperties: version 0 is older"},
        {"past 2 GiB",
         [](const std::string& source) {
             MakeEffectFolder(source + "/Fire", "type_id=1\n");
             for (const char* name : {"/Fire/one.bin", "/Fire/two.bin"}) {
                 WriteFile(source + name, "");
                 fs::resize_file(source + name, uint64_t(1) << 30);
             }
         },
         "dst", "Fire: the package would take 2147485"},
        {"folders deeper than the reader goes",
         [](const std::string& source) {
             std::string deepest = source + "/Fire";
             for (int depth = 0; depth <= kPZFMaxDepth; ++depth) deepest += "/d";
             MakeEffectFolder(source + "/Fire", "type_id=1\n");
             fs::create_directories(deepest);
             WriteFile(deepest + "/bottom.txt", "lost at the bottom");
         },
         "dst", "/d: folders nested more than 64 deep, deeper than the program reads"},
        {"a name that is not UTF-8",
         [](const std::string& source) {
             MakeEffectFolder(source + "/Fire", "type_id=1\n");
             WriteFile(source + "/Fire/caf\xe9.txt", "Latin-1");
         },
         "dst", "/Fire/caf\xe9.txt: a name that is not UTF-8 text"},
        {"place not made", effect("type_id=1\n"), "file/dst", "Fire: not packed: cannot make the folder "},
        {"no effect folder", [](const std::string& source) { WriteFile(source + "/notes.txt", "x"); }, "dst",
         "src: holds no effect folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        fs::create_directories(temp.file("src"));
        c.make(temp.file("src"));
        WriteFile(temp.file("file"), "a file where a folder would be made");
        std::vector<std::string> failures;
        EXPECT_FALSE(CEffectPacker().CompileTree(temp.file("src"), temp.file(c.target), &failures));
        ASSERT_FALSE(failures.empty());
        EXPECT_NE(failures.back().find(c.said), std::string::npos) << failures.back();  // the folder's own
        EXPECT_FALSE(fs::exists(temp.file(c.target + "/Fire.pzf")));
    }
}

// A package holds what lies in its effect folder: a link that leads out of it (a private file
// beside it, a system file, a folder) is left out and told, one that stays inside is packed;
// a target inside the effect folder never packs the compile's own packages, however often
// it runs.
TEST(PackageCompiler, APackageHoldsOnlyWhatLiesInItsFolder) {
    TempFolder temp;
    const std::string source = temp.file("src"), fire = source + "/Fire";
    MakeEffectFolder(fire, "type_id=1\n");
    fs::create_directories(temp.file("private"));
    WriteFile(temp.file("private/secret.txt"), "private");
    fs::create_symlink("../../private/secret.txt", fire + "/secret.txt");
    fs::create_symlink("/etc/hostname", fire + "/hostname");
    fs::create_directory_symlink(temp.file("private"), fire + "/private");
    fs::create_symlink("a.txt", fire + "/same.txt");
    std::vector<uintmax_t> sizes;
    for (int run = 0; run < 3; ++run) {
        std::vector<std::string> failures, notices;
        ASSERT_TRUE(CEffectPacker().CompileTree(source, fire + "/out", &failures, &notices)) << failures[0];
        sizes.push_back(fs::file_size(fire + "/out/Fire.pzf"));
        for (const char* link : {"/secret.txt", "/hostname", "/private"}) {
            const std::string told = fire + link + ": a link to ";
            EXPECT_EQ(std::count_if(notices.begin(), notices.end(),
                                    [&](const std::string& n) { return n.rfind(told, 0) == 0; }),
                      1)
                << link;
        }
        const bool ownTold = std::count(notices.begin(), notices.end(),
                                        fire + "/out/Fire.pzf: a package this compile writes; left out of the "
                                               "package of the folder it lies in") == 1;
        EXPECT_EQ(ownTold, run > 0) << "the earlier run's package";
    }
    EXPECT_EQ(sizes[1], sizes[0]);
    EXPECT_EQ(sizes[2], sizes[0]);
    CPZFPackageFile package(fire + "/out/Fire.pzf");
    std::vector<uint8_t> data;
    EXPECT_EQ(package.GetEntryData("", "same.txt", data), 1);
    EXPECT_EQ(std::string(data.begin(), data.end()), "first file");
    for (const char* name : {"secret.txt", "hostname"}) EXPECT_EQ(package.GetEntryData("", name, data), 0) << name;
    EXPECT_EQ(package.GetEntryData("private", "secret.txt", data), 0);
    EXPECT_EQ(package.GetEntryData("out", "Fire.pzf", data), 0);
}

// A compile stays inside the source it was given, and a package inside its effect folder. The
// search follows no link to a folder: one outside the source (a folder beside it, one that
// holds the source, the root of the file system) is left out and told, one inside leads to a
// folder compiled at its own place. In an effect folder, a link inside it is packed as what it
// leads to, while one outside it, one to the folder holding it (a loop), one that leads nowhere
// and whatever is neither file nor folder is left out and told, without waiting on a pipe. The
// folders outside effect folders tell the same, and settings linked from outside the source
// make no effect folder.
TEST(PackageCompiler, ACompileStaysInItsSourceAndNeverLoops) {
    TempFolder temp;
    const std::string source = temp.file("src"), target = temp.file("dst");
    const std::string e1 = source + "/cat/e1";
    const std::string real = fs::canonical(temp.path()).string();  // as the notices name targets
    fs::create_directories(temp.file("ext/theirs"));
    WriteFile(temp.file("ext/theirs/InternalProperties"), "type_id=1\n");
    WriteFile(temp.file("ext/theirs/secret.txt"), "someone else's");
    WriteFile(temp.file("ext/secret.txt"), "someone else's");
    fs::create_directories(source + "/other");
    WriteFile(source + "/other/InternalProperties", "type_id=1\n");
    WriteFile(source + "/other/x.txt", "other");
    fs::create_directories(e1 + "/frames");
    WriteFile(e1 + "/InternalProperties", "type_id=1\n");
    WriteFile(e1 + "/a.txt", "first file");
    WriteFile(e1 + "/frames/deep.txt", "deep");
    struct Link {
        std::string at;      // relative to the source
        std::string target;  // as written
        std::string told;    // the notice's text behind "<path>: "; empty: not told
    };
    const Link links[] = {
        {"cat/alsoaway", "../../ext", "a link to " + real + "/ext, outside the source folder; left out"},
        {"cat/up", "../..", "a link to " + real + ", outside the source folder; left out"},
        {"cat/inside", "../other", ""},
        {"cat/e1/root", "/", "a link to /, outside the source folder; left out"},
        {"cat/e1/secret.txt", "../../../ext/secret.txt",
         "a link to " + real + "/ext/secret.txt, outside the effect folder; left out of its package"},
        {"cat/e1/zero", "/dev/zero", "a link to /dev/zero, outside the effect folder; left out of its package"},
        {"cat/e1/dangling", "nowhere", "a link that leads nowhere or into a loop; left out of its package"},
        {"cat/e1/self", "self", "a link that leads nowhere or into a loop; left out of its package"},
        {"cat/e1/again", ".", "a link to " + real + "/src/cat/e1 that holds it; left out of its package, which would hold itself"},
        {"cat/e1/frames/back", "..",
         "a link to " + real + "/src/cat/e1 that holds it; left out of its package, which would hold itself"},
        {"cat/e1/alias", "frames", ""},
        {"cat/e1/same.txt", "a.txt", ""},
        {"loop", "loop", "a link that leads nowhere or into a loop; left out"},
        {"again", ".", "a link to " + real + "/src, a folder that holds it; left out"},
        {"cat/borrowed/InternalProperties", "../../../ext/theirs/InternalProperties",
         "a link to " + real + "/ext/theirs/InternalProperties, outside the source folder; left out"},
    };
    fs::create_directories(source + "/cat/borrowed");
    WriteFile(source + "/cat/borrowed/b.txt", "borrowed");
    for (const Link& link : links) fs::create_symlink(link.target, source + "/" + link.at);
    ASSERT_EQ(::mkfifo((e1 + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((source + "/fifo").c_str(), 0600), 0);

    std::vector<std::string> failures, notices;
    bool compiled = false;
    EXPECT_TRUE(testsupport::ReturnsPromptly(
        [&] { compiled = CEffectPacker().CompileTree(source, target, &failures, &notices); }, {e1 + "/fifo", source + "/fifo"},
        std::chrono::seconds(10)))
        << "the compile walked on";
    EXPECT_TRUE(compiled) << (failures.empty() ? std::string() : failures[0]);
    std::set<std::string> packages;
    for (const auto& entry : fs::recursive_directory_iterator(target))
        if (!entry.is_directory()) packages.insert(fs::relative(entry.path(), target).string());
    EXPECT_EQ(packages, (std::set<std::string>{"cat/e1.pzf", "other.pzf"}));

    auto toldAbout = [&](const std::string& path) {
        return std::count_if(notices.begin(), notices.end(),
                             [&](const std::string& n) { return n.rfind(path + ": ", 0) == 0; });
    };
    for (const Link& link : links) {
        const std::string path = source + "/" + link.at;
        if (link.told.empty()) {
            EXPECT_EQ(toldAbout(path), 0) << link.at;
        } else {
            EXPECT_EQ(std::count(notices.begin(), notices.end(), path + ": " + link.told), 1) << link.at;
            EXPECT_EQ(toldAbout(path), 1) << link.at;
        }
    }
    EXPECT_EQ(std::count(notices.begin(), notices.end(),
                         e1 + "/fifo: a named pipe, neither a file nor a folder; left out of its package"),
              1);
    EXPECT_EQ(std::count(notices.begin(), notices.end(), source + "/fifo: a named pipe, neither a file nor a folder; left out"),
              1);
    // Settings read through a link come only from inside the effect folder.
    std::string reason;
    EXPECT_EQ(CEffectPacker().WritePackage(source + "/cat/borrowed", 0, &reason), 0);
    EXPECT_EQ(reason, source + "/cat/borrowed/InternalProperties: a link to " + real +
                          "/ext/theirs/InternalProperties, outside the effect folder; not read");
    // The copy of "frames" meets the same loop.
    EXPECT_EQ(toldAbout(e1 + "/alias/back"), 1);

    // The links inside are packed as what they lead to, the real folder as itself.
    std::string extracted = temp.file("out");
    ASSERT_TRUE(CPZFPackageFile(target + "/cat/e1.pzf").ExtractTo(extracted));
    EXPECT_EQ(Tree(extracted), (std::map<std::string, std::string>{{"a.txt", "first file"},
                                                                   {"same.txt", "first file"},
                                                                   {"frames", "<folder>"},
                                                                   {"frames/deep.txt", "deep"},
                                                                   {"alias", "<folder>"},
                                                                   {"alias/deep.txt", "deep"}}));
}

// The compile packs what the catalogue lists and nothing else: for every version, kind and
// place, a folder the compile refuses (exit 1 and the reason) is one whose package the
// catalogue would not list, and one it packs is listed. A number past 32 bits is refused as
// written rather than held at the field's limit.
TEST(PackageCompiler, PacksExactlyWhatTheCatalogueLists) {
    struct Case {
        const char* properties;
        const char* refusal;  // "": packed
    } cases[] = {
        {"type_id=1\n", ""},
        {"type_id=1\ncategory_id=3\ncategory_name=Cars\n", ""},
        {"type_id=2\ncategory_id=1\n", ""},
        {"type_id=2\ncategory_id=2\n", ""},
        {"type_id=2\n", "category_id 0 is no place of a background"},
        {"type_id=2\ncategory_id=3\n", "category_id 3 is no place of a background"},
        {"type_id=4\ncategory_id=6\n", ""},
        {"type_id=4\ncategory_id=10\n", ""},
        {"type_id=4\ncategory_id=5\n", "category_id 5 is no place of a face accessory"},
        {"type_id=4\ncategory_id=11\n", "category_id 11 is no place of a face accessory"},
        {"type_id=0\n", "type_id 0 is no kind of effect"},
        {"type_id=-1\n", "type_id -1 is no kind of effect"},
        {"type_id=3\ncategory_id=1\n", "type_id 3 is no kind of effect"},
        {"type_id=2147483647\n", "type_id 2147483647 is no kind of effect"},
        {"type_id=99999999999\n", "type_id 99999999999 does not fit"},
        {"type_id=-99999999999\n", "type_id -99999999999 does not fit"},
        {"type_id=1\ncategory_id=99999999999\n", "category_id 99999999999 does not fit"},
        {"type_id=1\nversion=100\n", "version 100 is older than any the program reads (101 to 200)"},
        {"type_id=1\nversion=101\n", ""},
        {"type_id=1\nversion=200\n", ""},
        {"type_id=1\nversion=201\n", "version 201 is newer than any the program reads (101 to 200)"},
        {"type_id=1\nversion=999\n", "version 999 is newer"},
        {"type_id=1\nversion=99999999999\n", "version 99999999999 does not fit"},
    };
    CEffectLibrary catalogue;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.properties);
        TempFolder temp;
        const std::string folder = temp.file("src/Fire");
        fs::create_directories(folder);
        WriteFile(folder + "/InternalProperties", c.properties);
        WriteFile(folder + "/x.png", "x");
        std::vector<std::string> failures;
        const bool packed = CEffectPacker().CompileTree(temp.file("src"), temp.file("dst"), &failures);
        std::string category, subCategory;
        if (*c.refusal == '\0') {
            EXPECT_TRUE(packed) << (failures.empty() ? std::string() : failures[0]);
            EXPECT_EQ(catalogue.GetPackageCategory(CPZFPackageFile(temp.file("dst/Fire.pzf")), category, subCategory), 1);
            continue;
        }
        EXPECT_FALSE(packed);
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_NE(failures[0].find(folder + "/InternalProperties: " + c.refusal), std::string::npos) << failures[0];
        EXPECT_FALSE(fs::exists(temp.file("dst/Fire.pzf")));
        // The same values in the header of a package made otherwise, where a header holds them.
        EffectFolderProperties wanted;
        ASSERT_TRUE(CEffectPacker::ReadProperties(folder + "/InternalProperties", wanted));
        if (!wanted.outOfRange.empty()) continue;
        WriteFile(folder + "/InternalProperties", "type_id=1\n");
        ASSERT_EQ(CEffectPacker().WritePackage(folder, 0), 1);
        std::string bytes = ReadFile(folder + ".pzf");
        PZFHeader header = ReadRawHeader(bytes);
        header.type_id = wanted.typeId;
        header.category_id = wanted.categoryId;
        header.version = wanted.version;
        WriteRawHeader(bytes, header);
        WriteFile(folder + ".pzf", bytes);
        EXPECT_EQ(catalogue.GetPackageCategory(CPZFPackageFile(folder + ".pzf"), category, subCategory), 0);
    }
}

// A package being written lies beside its place under a name of its own, locked and marked by
// its writer. The next package written there removes what a writer that died left, and keeps
// what a live one (another compile) is writing and every file of the user's, also one of a
// temporary package's very name and shape.
TEST(PackageCompiler, WhatAnUnfinishedWriteLeftIsRemovedByTheNextThere) {
    TempFolder temp;
    PackFiles(temp, {{"x.png", "x"}});
    const std::string target = temp.file("dst");
    fs::create_directories(target);
    const std::string prefix = std::string(packagefile::kTemporaryPrefix);
    const std::string abandoned = LeftByAWriterThatDied(target, std::string(4096, 'p'));
    ASSERT_FALSE(abandoned.empty());
    platform::LockedTemporaryFile live;
    ASSERT_EQ(live.Make(target, prefix, packagefile::kTemporaryUniqueChars, 0644), 0);
    const std::set<std::string> users = {".tmp-Ab3dEf",         prefix + "short",  prefix + "Ab3dEf6hIj9k.bak",
                                         prefix + "Ab3dEf6hIj-k", "Effect.pzf.old", prefix + "Ab3dEf6hIj9k"};
    for (const std::string& name : users) WriteFile(target + "/" + name, "the user's");
    fs::create_directory(target + "/" + prefix + "AFolderHere1");
    fs::create_symlink(target + "/Effect.pzf.old", target + "/" + prefix + "ALinkHere123");

    std::vector<std::string> failures, notices;
    ASSERT_TRUE(CEffectPacker().CompileTree(temp.file("E"), target + "/Effect", &failures, &notices));
    std::set<std::string> expected = users;
    expected.insert({"Effect.pzf", fs::path(live.path()).filename(), prefix + "AFolderHere1", prefix + "ALinkHere123"});
    EXPECT_EQ(Listing(target), expected);
    for (const std::string& name : users) EXPECT_EQ(ReadFile(target + "/" + name), "the user's") << name;
    EXPECT_EQ(std::count(notices.begin(), notices.end(),
                         target + ": removed 1 package that an earlier write left unfinished"),
              1);
    EXPECT_TRUE(CPZFPackageFile(target + "/Effect.pzf").IsValid());
}

// Between making its temporary package and locking it, a write may meet another process's
// clean-up: the temporary has no name yet, or none the clean-up takes, and the write ends
// whole, leaving nothing beside the package.
TEST(PackageCompiler, ACleanUpThatMeetsAWriteBeforeItsLockLeavesItAlone) {
    TempFolder temp;
    PackFiles(temp, {{"x.png", "x"}});
    const std::string target = temp.file("dst");
    int removedMeanwhile = -1;
    packagefile::testing::BeforeNextLock([&] { removedMeanwhile = packagefile::RemoveAbandoned(target); });
    std::vector<std::string> failures;
    EXPECT_TRUE(CEffectPacker().CompileTree(temp.file("E"), target + "/Effect", &failures))
        << (failures.empty() ? std::string() : failures[0]);
    EXPECT_EQ(removedMeanwhile, 0) << "the clean-up ran meanwhile, and removed nothing";
    EXPECT_EQ(Listing(target), std::set<std::string>{"Effect.pzf"});
    EXPECT_TRUE(CPZFPackageFile(target + "/Effect.pzf").IsValid());
}

TEST(PackageHeader, VersionAndLengthChecks) {
    TempFolder temp;
    const std::string package = Pack(temp, "type_id=1\n");
    const std::string good = ReadFile(package);
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        bool open, valid, newer;
    } cases[] = {
        {"intact", [](std::string&) {}, true, true, false},
        {"version 100", [](std::string& b) { PZFHeader h = ReadRawHeader(b); h.version = 100; WriteRawHeader(b, h); }, false, false, false},
        {"version 101", [](std::string& b) { PZFHeader h = ReadRawHeader(b); h.version = 101; WriteRawHeader(b, h); }, true, true, false},
        {"version 201", [](std::string& b) { PZFHeader h = ReadRawHeader(b); h.version = 201; WriteRawHeader(b, h); }, false, true, true},
        {"one byte more", [](std::string& b) { b.push_back('x'); }, false, false, false},
        {"one byte less", [](std::string& b) { b.pop_back(); }, false, false, false},
        {"header only", [](std::string& b) { b.resize(kPZFHeaderSize); }, false, false, false},
        {"truncated header", [](std::string& b) { b.resize(100); }, false, false, false},
        {"empty", [](std::string& b) { b.clear(); }, false, false, false},
        {"bad magic", [](std::string& b) { b[3] = '+'; }, false, false, false},
        {"bad tag", [](std::string& b) { b[6] = 1; }, false, false, false},
        {"scrambled twice", [](std::string& b) {
             auto* run = reinterpret_cast<uint8_t*>(b.data()) + kPZFScrambledOffset;
             ScrambleBytes(run, kPZFScrambledSize, run, kPZFKey); }, false, false, false},
        {"length 0xffffffff", [](std::string& b) { PZFHeader h = ReadRawHeader(b); h.length_minus_one = 0xffffffffu; WriteRawHeader(b, h); }, false, false, false},
        {"name without terminator", [](std::string& b) { PZFHeader h = ReadRawHeader(b); std::fill_n(h.name, kPZFNameUnits, u'n'); WriteRawHeader(b, h); }, false, false, false},
        {"category without terminator", [](std::string& b) { PZFHeader h = ReadRawHeader(b); std::fill_n(h.category_name, kPZFNameUnits, u'c'); WriteRawHeader(b, h); }, false, false, false},
        {"creator without terminator", [](std::string& b) { PZFHeader h = ReadRawHeader(b); std::fill_n(h.creator_info, kPZFCreatorUnits, u'i'); WriteRawHeader(b, h); }, false, false, false},
        {"texts filling their fields", [](std::string& b) {
             PZFHeader h = ReadRawHeader(b);
             std::fill_n(h.name, kPZFNameUnits - 1, u'n'); h.name[kPZFNameUnits - 1] = 0;
             std::fill_n(h.creator_info, kPZFCreatorUnits - 1, u'i'); h.creator_info[kPZFCreatorUnits - 1] = 0;
             WriteRawHeader(b, h); }, true, true, false},
    };
    for (const Case& c : cases) {
        std::string bytes = good;
        c.damage(bytes);
        WriteFile(package, bytes);
        CPZFPackageFile file;
        EXPECT_EQ(file.Open(package), c.open) << c.what;
        EXPECT_EQ(file.IsValid(), c.valid) << c.what;
        EXPECT_EQ(file.IsNewerVersion(), c.newer) << c.what;
        if (c.open) continue;
        // A package that did not open tells nothing of its header: no name, no type, no texts.
        EXPECT_EQ(file.GetName(), "") << c.what;
        PZFPackageInfo info;
        info.type = 7;
        info.creator_info = "stale";
        file.GetInfo(info);
        EXPECT_EQ(info.type, -1) << c.what;
        EXPECT_EQ(info.category, -1) << c.what;
        EXPECT_EQ(info.category_name, "") << c.what;
        EXPECT_EQ(info.creator_info, "") << c.what;
        EXPECT_EQ(info.blocked + info.user_made, 0) << c.what;
        EXPECT_EQ(info.creation_time, 0) << c.what;
        EXPECT_EQ(info.effect_word_1 | info.effect_word_2, 0u) << c.what;
        // Nor anything of what lies behind its header.
        std::vector<uint8_t> data;
        EXPECT_EQ(file.GetEntryData("", "a.txt", data), 0) << c.what;
        EXPECT_TRUE(data.empty()) << c.what;
        EXPECT_EQ(file.CountEntries("", "txt"), 0) << c.what;
        QImage preview;
        EXPECT_FALSE(file.GetPreview(preview)) << c.what;
        EXPECT_FALSE(file.ReadUserBlock(data)) << c.what;
        EXPECT_FALSE(file.WriteUserBlock("x", 1)) << c.what;
        std::string out = temp.file("out");
        EXPECT_FALSE(file.ExtractTo(out)) << c.what;
        EXPECT_FALSE(fs::exists(out)) << c.what;
        file.SetName("Renamed");
        EXPECT_FALSE(file.SaveHeader()) << c.what;
        EXPECT_EQ(ReadFile(package), bytes) << c.what;
    }
    CPZFPackageFile missing;
    EXPECT_FALSE(missing.Open(temp.file("missing.pzf")));
}

// A pipe where a package is expected is refused at once, not waited on for a writer.
TEST(PackageHeader, APipeIsNotOpened) {
    TempFolder temp;
    const std::string pipe = temp.file("pipe.pzf");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::promise<bool> opened;
    std::future<bool> result = opened.get_future();
    std::thread reader([&] { opened.set_value(CPZFPackageFile().Open(pipe)); });
    const bool answered = result.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!answered) {
        // Free the blocked reader: a writer that comes and goes gives it an empty file.
        int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    reader.join();
    EXPECT_TRUE(answered);
    EXPECT_FALSE(result.get());
}

TEST(PackageHeader, InfoCodesCountFromOne) {
    TempFolder temp;
    const std::string package = Pack(temp, "type_id=1\n");
    const std::string good = ReadFile(package);
    struct Case {
        int32_t typeId, categoryId;
        int32_t type, category;
        const char* categoryName;
    } cases[] = {
        {4, 3, 3, 2, ""},             // a numbered place: no name
        {1, 0, 0, -1, "Stored"},      // 0 or -1: the place is given by the name
        {1, -1, 0, -1, "Stored"},
        {INT32_MIN, INT32_MIN, INT32_MAX, -1, "Stored"},  // damaged codes give no place, no overflow
    };
    for (const Case& c : cases) {
        std::string bytes = good;
        PZFHeader header = ReadRawHeader(bytes);
        header.type_id = c.typeId;
        header.category_id = c.categoryId;
        SetPZFField(header.category_name, kPZFNameUnits, "Stored");
        WriteRawHeader(bytes, header);
        WriteFile(package, bytes);
        CPZFPackageFile file(package);
        PZFPackageInfo info;
        file.GetInfo(info);
        EXPECT_EQ(info.type, c.type) << c.typeId;
        EXPECT_EQ(info.category, c.category) << c.categoryId;
        EXPECT_EQ(info.category_name, c.categoryName) << c.categoryId;
    }
}

// Damage inside the entry tree: every reader path must refuse it, and extraction must leave
// nothing behind.
TEST(PackageDamage, DamagedTreesAreRefusedAndExtractNothing) {
    TempFolder temp;
    const std::string package = PackFiles(temp, {{"a.png", "AAAA"}, {"sub/b.png", "BBBB"}});
    const std::string good = ReadFile(package);
    const size_t first = kPZFHeaderSize;                       // "a.png"
    const size_t second = EntryAt(good, first).next;           // "sub"
    const size_t child = EntryAt(good, second).first_child;    // "sub/b.png"
    auto edit = [](size_t at, auto change) {
        return [=](std::string& b) { PZFEntry e = EntryAt(b, at); change(e); PutEntry(b, at, e); };
    };
    auto rename = [](size_t at, std::u16string name) {
        return [=](std::string& b) {
            PZFEntry e = EntryAt(b, at);
            // Rewrite the name in place: same length keeps the offsets valid.
            std::memcpy(b.data() + e.name_offset, name.c_str(), (name.size() + 1) * 2);
        };
    };
    // What the look-ups still find: the first match of "sub" stops before damage behind it, and
    // the top chain's count does not see damage inside "sub". Damage on a look-up's way gives 0.
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        int foundInSub, countTop, countSub;
    } cases[] = {
        {"data beyond the end", edit(first, [](PZFEntry& e) { e.data_size = 0x10000; }), 0, 0, 0},
        {"data offset overflowing", edit(first, [](PZFEntry& e) { e.data_offset = 0xfffffff0u; e.data_size = 0x20; }), 0, 0, 0},
        {"next beyond the end", edit(first, [](PZFEntry& e) { e.next = 0x7fffffff; }), 0, 0, 0},
        {"next into the header", edit(first, [](PZFEntry& e) { e.next = 8; }), 0, 0, 0},
        {"next to itself", edit(first, [](PZFEntry& e) { e.next = uint32_t(kPZFHeaderSize); }), 0, 0, 0},
        {"child back to the top", edit(second, [](PZFEntry& e) { e.first_child = uint32_t(kPZFHeaderSize); }), 0, 1, 0},
        {"child to itself", edit(second, [&](PZFEntry& e) { e.first_child = uint32_t(second); }), 0, 1, 0},
        {"record cut by the end", [&](std::string& b) {
             PZFEntry e = EntryAt(b, child); e.next = uint32_t(b.size() - 10); PutEntry(b, child, e); }, 1, 1, 0},
        {"name without terminator", [&](std::string& b) {
             PZFEntry e = EntryAt(b, first); e.name_offset = uint32_t(b.size() - 2);
             b[b.size() - 2] = 'x'; b[b.size() - 1] = 0; PutEntry(b, first, e); }, 0, 0, 0},
        {"unknown kind", edit(first, [](PZFEntry& e) { e.kind = 7; }), 0, 0, 0},
        {"traversal name", rename(child, u".."), 0, 1, 0},
        {"absolute-looking name", rename(first, u"/a.pn"), 0, 0, 0},
        {"backslash name", rename(first, u"a\\png"), 0, 0, 0},
        {"drive name", rename(first, u"C:png"), 0, 0, 0},
        // Extracted, both would be "a?png" and the second would replace the first.
        {"lone high surrogate", rename(first, {u'a', char16_t(0xD800), u'p', u'n', u'g'}), 0, 0, 0},
        {"lone low surrogate", rename(first, {u'a', char16_t(0xDC00), u'p', u'n', u'g'}), 0, 0, 0},
        {"surrogates reversed", rename(first, {u'a', char16_t(0xDC00), char16_t(0xD800), u'n', u'g'}), 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::string bytes = good;
        c.damage(bytes);
        WriteFile(package, bytes);
        CPZFPackageFile file(package);
        EXPECT_TRUE(file.IsValid()) << c.what;  // the header is intact
        std::vector<uint8_t> data;
        EXPECT_EQ(file.GetEntryData("sub", "*.png", data), c.foundInSub) << c.what;
        EXPECT_EQ(data.empty(), c.foundInSub == 0) << c.what;
        EXPECT_EQ(file.CountEntries("", "png"), c.countTop) << c.what;
        EXPECT_EQ(file.CountEntries("sub", "png"), c.countSub) << c.what;
        std::string out = temp.file(std::string("out-") + c.what);
        EXPECT_FALSE(file.ExtractTo(out)) << c.what;
        EXPECT_FALSE(fs::exists(out)) << c.what;
    }
    // A whole pair is a character like any other.
    EXPECT_TRUE(IsPZFEntryName(u"a\U0001F600.png"));
    // The same reader accepts the undamaged package.
    WriteFile(package, good);
    CPZFPackageFile file(package);
    std::vector<uint8_t> data;
    EXPECT_EQ(file.GetEntryData("sub", "*.png", data), 1);
    EXPECT_EQ(file.CountEntries("", "png"), 1);
    EXPECT_EQ(file.CountEntries("sub", "png"), 1);
    std::string out = temp.file("out-good");
    EXPECT_TRUE(file.ExtractTo(out));
    EXPECT_EQ(ReadFile(out + "/sub/b.png"), "BBBB");
    // Nothing escaped the temporary folder: only what the test made is there.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp.path())) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"E", "E.pzf", "out-good"}));
}

// A name the package may hold (259 units) can be longer than a file name may be here (255
// bytes of UTF-8): extraction fails before it creates anything.
TEST(PackageExtraction, ANameTooLongForAFileNameCreatesNothing) {
    TempFolder temp;
    const std::string folder = temp.file("E");
    const std::u16string shortName(100, u'\u00e9'), longName(100, u'\u20ac');  // 200 and 300 bytes
    fs::create_directories(folder);
    WriteFile(folder + "/InternalProperties", "type_id=1\n");
    WriteFile(folder + "/" + PZFTextToUtf8(shortName), "data");
    ASSERT_EQ(CEffectPacker().WritePackage(folder, 0), 1);
    std::string bytes = ReadFile(folder + ".pzf");
    const PZFEntry entry = EntryAt(bytes, kPZFHeaderSize);
    std::memcpy(bytes.data() + entry.name_offset, longName.data(), longName.size() * 2);
    WriteFile(folder + ".pzf", bytes);
    CPZFPackageFile file(folder + ".pzf");
    std::vector<uint8_t> data;
    EXPECT_EQ(file.GetEntryData("", PZFTextToUtf8(longName), data), 1);  // not damaged
    std::string out = temp.file("out");
    EXPECT_FALSE(file.ExtractTo(out));
    EXPECT_FALSE(fs::exists(out));
}

// Two entries of one folder sharing a name would be written into one path: the package
// extracts nothing, whether the second is a file or a folder.
TEST(PackageExtraction, TwoEntriesOfOneNameCreateNothing) {
    TempFolder temp;
    const std::string package = PackFiles(temp, {{"sub/aa", "first"}, {"sub/ab", "second"}, {"sub/bb/", ""}});
    const std::string good = ReadFile(package);
    const size_t aa = EntryAt(good, kPZFHeaderSize).first_child;  // the top chain is "sub" alone
    ASSERT_EQ(EntryAt(good, aa).kind, kPZFEntryFile);
    const size_t ab = EntryAt(good, aa).next, bb = EntryAt(good, ab).next;
    for (size_t renamed : {ab, bb}) {
        std::string bytes = good;
        std::memcpy(bytes.data() + EntryAt(bytes, renamed).name_offset, u"aa", 4);
        WriteFile(package, bytes);
        CPZFPackageFile file(package);
        std::vector<uint8_t> data;
        ASSERT_EQ(file.GetEntryData("sub", "aa", data), 1);
        EXPECT_EQ(std::string(data.begin(), data.end()), "first");
        std::string out = temp.file("out");
        EXPECT_FALSE(file.ExtractTo(out)) << renamed;
        EXPECT_FALSE(fs::exists(out)) << renamed;
    }
}

TEST(PackageExtraction, ExistingFolderGetsOnesAppended) {
    TempFolder temp;
    CPZFPackageFile file(Pack(temp, "type_id=1\n"));
    std::string first = temp.file("x"), second = temp.file("x"), third = temp.file("x/");
    fs::create_directories(first);
    ASSERT_TRUE(file.ExtractTo(first));
    ASSERT_TRUE(file.ExtractTo(second));
    EXPECT_EQ(first, temp.file("x1"));
    EXPECT_EQ(second, temp.file("x11"));
    EXPECT_TRUE(fs::exists(second + "/frames/small/deep.txt"));
    std::string blocked = temp.file("no/such/parent");
    EXPECT_FALSE(file.ExtractTo(blocked));
}

TEST(PackageUserBlock, ReadWriteAndRefusals) {
    TempFolder temp;
    const std::string package = Pack(temp, "type_id=1\n");
    const std::string content = ReadFile(package).substr(kPZFHeaderSize);
    CPZFPackageFile file(package);
    std::vector<uint8_t> block;
    ASSERT_TRUE(file.ReadUserBlock(block));
    EXPECT_TRUE(block.empty());

    const std::string first = "12345678", second = "abcdefgh", shorter = "xy";
    ASSERT_TRUE(file.WriteUserBlock(first.data(), first.size()));
    const size_t withBlock = ReadFile(package).size();
    ASSERT_TRUE(file.WriteUserBlock(second.data(), second.size()));
    EXPECT_EQ(ReadFile(package).size(), withBlock);
    CPZFPackageFile fresh(package);
    ASSERT_TRUE(fresh.IsValid());
    ASSERT_TRUE(fresh.ReadUserBlock(block));
    EXPECT_EQ(std::string(block.begin(), block.end()), second);
    EXPECT_EQ(ReadFile(package).substr(kPZFHeaderSize, content.size()), content);
    ASSERT_TRUE(file.WriteUserBlock(shorter.data(), shorter.size()));
    EXPECT_EQ(ReadFile(package).size(), withBlock - 6);
    EXPECT_TRUE(CPZFPackageFile(package).IsValid());

    // A file changed behind the object's back is left alone.
    WriteFile(package, ReadFile(package) + "tail");
    EXPECT_FALSE(file.WriteUserBlock(first.data(), first.size()));

    // A stored block larger than the file is refused, not read past the end.
    std::string bytes = ReadFile(package);
    bytes.resize(bytes.size() - 4);
    PZFHeader header = ReadRawHeader(bytes);
    header.user_block_size = 0xfffffff0u;
    header.user_block_offset = 0x20;
    WriteRawHeader(bytes, header);
    WriteFile(package, bytes);
    CPZFPackageFile damaged(package);
    EXPECT_FALSE(damaged.ReadUserBlock(block));
    EXPECT_FALSE(damaged.WriteUserBlock(first.data(), first.size()));
    EXPECT_EQ(ReadFile(package), bytes);
}

TEST(PackageHeaderUpdate, SettersReachTheFileOnlyThroughSaveHeader) {
    TempFolder temp;
    const std::string package = Pack(temp, "type_id=2\ncategory_id=1\n");
    const std::string before = ReadFile(package);
    {
        CPZFPackageFile file(package);
        EXPECT_TRUE(file.SaveHeader());  // nothing changed: nothing written
        EXPECT_EQ(ReadFile(package), before);
        file.SetName("Renamed");
        file.SetCategoryName("Mine");
        file.SetCreatorInfo("Me");
        file.SetEffectWords(7, 9);
        EXPECT_EQ(ReadFile(package), before);
    }  // the destructor writes
    CPZFPackageFile file(package);
    ASSERT_TRUE(file.IsValid());
    EXPECT_EQ(file.GetName(), "Renamed");
    PZFPackageInfo info;
    file.GetInfo(info);
    EXPECT_EQ(info.category, -1);
    EXPECT_EQ(info.category_name, "Mine");
    EXPECT_EQ(info.creator_info, "Me");
    EXPECT_EQ(info.effect_word_1, 7u);
    EXPECT_EQ(info.effect_word_2, 9u);
    const std::string after = ReadFile(package);
    EXPECT_EQ(after.substr(kPZFHeaderSize), before.substr(kPZFHeaderSize));  // entries untouched

    // A failed write keeps the change pending.
    file.SetName("Again");
    platform::testing::FailNextSafeWrites(1);
    EXPECT_FALSE(file.SaveHeader());
    EXPECT_TRUE(file.IsHeaderChanged());
    EXPECT_TRUE(file.SaveHeader());
    EXPECT_EQ(CPZFPackageFile(package).GetName(), "Again");
}

TEST(PackagePictures, PreviewAndImagesDecode) {
    TempFolder temp;
    CPZFPackageFile file(Pack(temp, "type_id=1\n"));
    QImage preview;
    ASSERT_TRUE(file.GetPreview(preview));
    EXPECT_EQ(preview.size(), QSize(8, 6));
    cv::Mat rgba;
    ASSERT_TRUE(file.GetImageRGBA("", "picture.png", rgba));
    ASSERT_EQ(rgba.type(), CV_8UC4);
    EXPECT_EQ(rgba.at<cv::Vec4b>(0, 0), cv::Vec4b(10, 200, 30, 255));
    QImage text;
    EXPECT_TRUE(file.GetImage("", "a.txt", text));  // found, though not a picture
    EXPECT_TRUE(text.isNull());
    EXPECT_FALSE(file.GetImage("", "missing.png", text));
}

// Pictures come out as every picture of the program holds them: the bottom row first.
TEST(PackagePictures, RGBAPictureStartsWithTheBottomRow) {
    TempFolder temp;
    const std::string folder = temp.file("E");
    QImage picture(3, 2, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(255, 0, 0, 255));   // top row: red, green, blue
    picture.setPixel(1, 0, qRgba(0, 255, 0, 255));
    picture.setPixel(2, 0, qRgba(0, 0, 255, 255));
    picture.setPixel(0, 1, qRgba(10, 20, 30, 40));   // bottom row: three others
    picture.setPixel(1, 1, qRgba(50, 60, 70, 255));
    picture.setPixel(2, 1, qRgba(80, 90, 100, 0));
    fs::create_directories(folder);
    WriteFile(folder + "/InternalProperties", "type_id=1\n");
    picture.save(QString::fromStdString(folder + "/p.png"), "PNG");
    ASSERT_EQ(CEffectPacker().WritePackage(folder, 0), 1);
    cv::Mat rgba;
    ASSERT_TRUE(CPZFPackageFile(folder + ".pzf").GetImageRGBA("", "p.png", rgba));
    ASSERT_EQ(rgba.type(), CV_8UC4);
    ASSERT_EQ(rgba.size(), cv::Size(3, 2));
    EXPECT_EQ(rgba.at<cv::Vec4b>(0, 0), cv::Vec4b(10, 20, 30, 40));
    EXPECT_EQ(rgba.at<cv::Vec4b>(0, 1), cv::Vec4b(50, 60, 70, 255));
    EXPECT_EQ(rgba.at<cv::Vec4b>(0, 2)[3], 0);
    EXPECT_EQ(rgba.at<cv::Vec4b>(1, 0), cv::Vec4b(255, 0, 0, 255));
    EXPECT_EQ(rgba.at<cv::Vec4b>(1, 2), cv::Vec4b(0, 0, 255, 255));
}

TEST(PackageWriter, FitPreviewSize) {
    struct Case {
        int w, h, fw, fh;
    } cases[] = {{100, 50, 100, 50}, {640, 480, 248, 186}, {1000, 100, 248, 24}, {248, 186, 248, 186}, {100, 400, 46, 186}};
    for (const Case& c : cases) {
        int w = 0, h = 0;
        FitPreviewSize(c.w, c.h, &w, &h);
        EXPECT_EQ(w, c.fw) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.fh) << c.w << "x" << c.h;
    }
    QImage clear(4, 4, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    EXPECT_EQ(FlattenOnWhite(clear).pixel(1, 1), qRgb(255, 255, 255));
    EXPECT_TRUE(FlattenOnWhite(QImage()).isNull());
}
