// Playlist files: a round trip of every item kind in both kinds of file, the reading rules on
// small files, files that cannot be read, thumbnails and failed saves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "PlaylistTestSupport.h"
#include "app/LogFile.h"
#include "pipeline/CameraPlayListItem.h"
#include "pipeline/DesktopCapturePlayListItem.h"
#include "pipeline/ImagePlayListItem.h"
#include "pipeline/MoviePlayListItem.h"
#include "pipeline/PlayListFile.h"
#include "pipeline/PlayListRead.h"
#include "platform/SafeFile.h"
#include "platform/image/CxImage.h"
#include "tests/common/TestSupport.h"

using namespace playlisttest;

namespace {

// The colour (0x00RRGGBB) of a picture of one colour.
uint32_t ColourOf(const CxImage& picture) {
    const uint8_t* pixel = picture.GetBits(0);
    return uint32_t(pixel[2]) << 16 | uint32_t(pixel[1]) << 8 | pixel[0];
}

// The colour of the picture file at `path`, or ~0 when it cannot be read.
uint32_t FileColour(const std::string& path) {
    CxImage picture;
    return picture.Load(path) && picture.IsValid() ? ColourOf(picture) : ~0u;
}

// The colour of each row's stored thumbnail as the list file at `path` names it (~0 for none).
std::vector<uint32_t> StoredColours(const std::string& path) {
    CPlayList stored;
    std::vector<uint32_t> colours;
    if (!stored.Load(path)) return colours;
    for (int i = 0; i < stored.GetItemCount(); ++i) {
        const std::string file = stored.GetItem(i)->GetStoredThumbnail().path();
        colours.push_back(file.empty() ? ~0u : FileColour(file));
    }
    return colours;
}

// A file's inode and modification time: a file that was written again differs in one.
std::pair<uint64_t, int64_t> FileLook(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return {0, 0};
    return {status.st_ino, int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

class PlayListFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        list.SetLayer(&host);
        list.SetNotifyWindow(window.handle());
    }
    // Reads `items` (PlayListItem elements) under a root with `rootAttributes` into `into`;
    // `before` comes first among the items.
    // `madeBy`: the list the reading thread makes the items for (a layer's read), or none.
    bool Read(CPlayList& into, const std::string& rootAttributes, const std::string& items,
              const std::string& before = "", CPlayList* madeBy = nullptr) {
        const std::string path = folder.file("case.pzl");
        testsupport::WriteFile(path, "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PlayList " + rootAttributes +
                                         ">\n<PlayListItems>\n" + before + items + "</PlayListItems>\n</PlayList>\n");
        if (!madeBy) return into.Load(path);
        PlayListRead read(path, madeBy);
        return into.Load(read);
    }
    std::string Describe(CPlayList& from) {
        std::string text;
        for (int i = 0; i < from.GetItemCount(); ++i) {
            CPlayListItemRef item = from.GetItem(i);
            text += std::to_string(item->GetType()) + ":" + item->GetName() + ":" + std::to_string(item->GetDuration()) +
                    ":" + std::to_string(item->GetPosition());
            if (auto* blank = item.As<CBlankPlayListItem>()) text += ":#" + std::to_string(blank->GetColor());
            if (auto* desktop = item.As<CDesktopCapturePlayListItem>()) {
                RectLTRB area = desktop->GetCaptureRect();
                text += ":m" + std::to_string(desktop->GetCaptureMode()) + ":i" +
                        std::to_string(desktop->GetUpdateInterval()) + ":" + std::to_string(area.left) + "," +
                        std::to_string(area.top) + "," + std::to_string(area.right) + "," + std::to_string(area.bottom);
            }
            text += item->GetThumbnail() ? ":thumb" : "";
            text += ";";
        }
        return text;
    }

    // Whether the item at `position` got its thumbnail from the thumbnail thread in time.
    static bool WaitForThumbnail(CPlayList& from, int position) {
        return testsupport::WaitUntil([&] { return from.GetItem(position)->GetThumbnail() != nullptr; }, kThumbnailWait);
    }
    static constexpr std::chrono::seconds kThumbnailWait{20};

    ManualClock clock;
    FakeHost host;
    MessageRecorder window;
    testsupport::TempFolder folder;
    CPlayList list{clock.clock()};
};

TEST_F(PlayListFileTest, EveryKindAndTheSettingsSurviveARoundTrip) {
    WritePicture(folder.file("Ünïcode 写真.png"), 64, 32, 0x336699);
    const Frame poster(320, 240);
    auto add = [&](CPlayListItemRef item) { list.InsertItem(item, list.GetItemCount()); };
    add(CPlayListItemRef::Make<CCameraPlayListItem>(list, "Caméra «USB» &#x41; &#x", -1));
    add(CPlayListItemRef::Make<CMoviePlayListItem>(list, "/home/ü/Vidéos/clip & \"more\".mp4"));
    add(CPlayListItemRef::Make<CImagePlayListItem>(list, folder.file("Ünïcode 写真.png"), 7000));
    add(CPlayListItemRef::Make<CDesktopCapturePlayListItem>(list, 2, 12000));
    add(CPlayListItemRef::Make<CDesktopCapturePlayListItem>(list, 0, -1));
    add(CPlayListItemRef::Make<CBlankPlayListItem>(list, 0x0000FF80u, 3000));
    list.GetItem(2)->SetThumbnail(poster.width(), poster.height(), poster.stride(), poster.data());
    list.GetItem(2)->SetPosition(2500);
    list.GetItem(3).As<CDesktopCapturePlayListItem>()->SetCaptureRect({5, 6, 700, 500});
    list.GetItem(3).As<CDesktopCapturePlayListItem>()->SetUpdateInterval(250);
    list.ActivateItem(5, false);
    list.EnableShuffle(true);
    list.EnableLoop(false);
    list.MuteVolume(false);
    list.SetVolumeLevel(-1234);
    list.SetPlaybackMode(CPlayList::kPlaying);

    for (const char* name : {"layer0_movies.pst", "pelzora_playlist.pzl"}) {
        SCOPED_TRACE(name);
        const std::string path = folder.file(name);
        ASSERT_TRUE(list.Save(path));
        CPlayList copy{clock.clock()};
        copy.SetLayer(&host);
        ASSERT_TRUE(copy.Load(path));
        EXPECT_TRUE(StoredThumbnail::NamesFileIn(copy.GetItem(2)->GetStoredThumbnail().path(), path + "_files"));
        copy.Init();
        ASSERT_TRUE(WaitForThumbnail(copy, 2)) << "the stored thumbnail was not read back";
        EXPECT_EQ(Describe(copy), Describe(list));
        EXPECT_EQ(copy.GetActiveItemIndex(), 5);
        EXPECT_EQ(copy.GetPlaybackMode(), CPlayList::kPlaying);
        EXPECT_TRUE(copy.IsShuffleEnabled());
        EXPECT_TRUE(copy.IsLoopEnabled());  // "0" leaves loop as it was
        EXPECT_FALSE(copy.IsVolumeMuted());
        EXPECT_EQ(copy.GetVolumeLevel(), -1234);
    }
    EXPECT_NE(testsupport::ReadFile(folder.file("pelzora_playlist.pzl")).find("Caméra «USB» &amp;#x41;"), std::string::npos);
}

TEST_F(PlayListFileTest, ReadingRules) {
    const std::string camera = "<PlayListItem Type=\"Camera\" Name=\"Cam\" Duration=\"-1\"/>\n";
    struct Case {
        const char* what;
        std::string root;
        std::string items;
        std::string described;
        std::function<void(CPlayList&)> check;
    };
    const Case cases[] = {
        {"blank colour", "", "<PlayListItem Type=\"Blank\" Name=\"Color\" Red=\"128\" Green=\"255\" Blue=\"0\" Duration=\"5\"/>",
         "4:Blank Image:5:0:#65408;", {}},
        {"blank without Blue is black", "", "<PlayListItem Type=\"Blank\" Name=\"Color\" Red=\"128\" Green=\"255\" Duration=\"5\"/>",
         "4:Blank Image:5:0:#0;", {}},
        {"colour keeps the low byte", "", "<PlayListItem Type=\"Blank\" Name=\"C\" Red=\"257\" Green=\"0\" Blue=\"-1\" Duration=\"1\"/>",
         "4:Blank Image:1:0:#16711681;", {}},
        {"custom area needs four edges", "",
         "<PlayListItem Type=\"Desktop Capture\" Name=\"x\" CaptureMode=\"CustomArea\" Left=\"1\" Top=\"2\" Right=\"3\" Duration=\"9\"/>",
         "3:Desktop Capture:9:0:m2:i500:0,0,320,240;", {}},
        {"custom area beyond the screen's coordinates keeps the default", "",
         "<PlayListItem Type=\"Desktop Capture\" Name=\"x\" CaptureMode=\"CustomArea\" Left=\"-2147483648\" Top=\"0\" Right=\"2147483647\" Bottom=\"40000\" Duration=\"9\"/>",
         "3:Desktop Capture:9:0:m2:i500:0,0,320,240;", {}},
        {"an empty custom area keeps the default", "",
         "<PlayListItem Type=\"Desktop Capture\" Name=\"x\" CaptureMode=\"CustomArea\" Left=\"50\" Top=\"10\" Right=\"50\" Bottom=\"20\" Duration=\"9\"/>",
         "3:Desktop Capture:9:0:m2:i500:0,0,320,240;", {}},
        {"a custom area left of and above the first screen is taken", "",
         "<PlayListItem Type=\"Desktop Capture\" Name=\"x\" CaptureMode=\"CustomArea\" Left=\"-1920\" Top=\"-32768\" Right=\"-1600\" Bottom=\"32767\" Duration=\"9\"/>",
         "3:Desktop Capture:9:0:m2:i500:-1920,-32768,-1600,32767;", {}},
        {"unknown mode is around the cursor", "",
         "<PlayListItem Type=\"Desktop Capture\" Name=\"x\" CaptureMode=\"Window\" UpdateInterval=\"100\" Left=\"1\" Top=\"2\" Right=\"3\" Bottom=\"4\" Duration=\"9\"/>",
         "3:Desktop Capture:9:0:m1:i100:0,0,320,240;", {}},
        {"an unknown type and an item without Duration are left out, the rest read", "",
         camera + "<PlayListItem Type=\"Webcam\" Name=\"W\" Duration=\"1\"/>" + camera +
             "<PlayListItem Type=\"Camera\" Name=\"NoDuration\"/>" + camera,
         "0:Cam:-1:0;0:Cam:-1:0;0:Cam:-1:0;", {}},
        {"a name that is not UTF-8 is skipped", "",
         "<PlayListItem Type=\"Movie\" Name=\"/a&#xD800;b.mp4\" Duration=\"1\"/>"
         "<PlayListItem Type=\"Blank\" Name=\"&#xDFFF;\" Duration=\"2\"/>" + camera,
         "4:Blank Image:2:0:#0;0:Cam:-1:0;", {}},
        {"a comment between the items is passed over", "", camera + "<!-- end -->" + camera, "0:Cam:-1:0;0:Cam:-1:0;", {}},
        {"any element name is read", "", camera + "<Other Type=\"Image\" Name=\"/a.png\" Duration=\"3\" CurPos=\"2\"/>",
         "0:Cam:-1:0;2:/a.png:3:2;", {}},
        {"a movie's saved length and place stand until its graph tells", "",
         "<PlayListItem Type=\"Movie\" Name=\"/m.mp4\" Duration=\"5000\" CurPos=\"10\"/>", "1:/m.mp4:5000:10;", {}},
        {"loop 0 and shuffle 0 keep the defaults", "LoopEnabled=\"0\" ShuffleEnabled=\"0\"", camera, "0:Cam:-1:0;",
         [](CPlayList& p) {
             EXPECT_TRUE(p.IsLoopEnabled());
             EXPECT_FALSE(p.IsShuffleEnabled());
         }},
        {"active index beyond the items", "ActiveItemIndex=\"5\" PlaybackMode=\"Running\"", camera + camera + camera,
         "0:Cam:-1:0;0:Cam:-1:0;0:Cam:-1:0;",
         [](CPlayList& p) {
             EXPECT_EQ(p.GetActiveItemIndex(), -1);
             EXPECT_EQ(p.GetPlaybackMode(), CPlayList::kPaused);
         }},
        {"volume out of range, mute other than 1", "MuteVolume=\"yes\" VolumeLevel=\"-20000\" ActiveItemIndex=\"0\"", camera,
         "0:Cam:-1:0;",
         [](CPlayList& p) {
             EXPECT_FALSE(p.IsVolumeMuted());
             EXPECT_EQ(p.GetVolumeLevel(), -2000);
             EXPECT_EQ(p.GetActiveItemIndex(), 0);
         }},
        {"numbers read as the C runtime does", "VolumeLevel=\"-300dB\"",
         "<PlayListItem Type=\"Image\" Name=\"/a.png\" Duration=\" 42x\" CurPos=\"99999999999999999999\"/>",
         "2:/a.png:42:359999000;", [](CPlayList& p) { EXPECT_EQ(p.GetVolumeLevel(), -300); }},
    };
    // A comment before the list changes nothing of what is read.
    for (const std::string before : {"", "<!-- read by the parser -->"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (before.empty() ? "" : ", after a comment"));
            CPlayList fresh{clock.clock()};
            ASSERT_TRUE(Read(fresh, c.root, c.items, before));
            EXPECT_EQ(Describe(fresh), c.described);
            if (c.check) c.check(fresh);
        }
    }
}

// A long playlist (a file may hold a hundred thousand items) leaves a few lines in the log,
// not lines for each item.
// Each kind of row the read holds, refuses or takes from elsewhere is counted in one line.
TEST_F(PlayListFileTest, ReadingALongListLogsNoLinesPerItem) {
    const std::string file = "the playlist \"" + folder.file("case.pzl") + "\"";
    const std::string files = "\"" + folder.file("case.pzl_files") + "\"";
    const std::string picture = "<PlayListItem Type=\"Image\" Name=\"/a.png\" Duration=\"5\" Thumbnail=";
    const struct {
        std::string item;
        std::string line;
    } kinds[] = {
        {"<PlayListItem Type=\"Blank\" Name=\"Color\" Duration=\"5\"/>", ""},
        {picture + "\"/etc/passwd\"/>", "300 thumbnails of " + file + " lie outside " + files},
        {picture + "\"/home/before/case.pzl_files/t0123456789abcdef.png\"/>",
         "300 thumbnails of " + file + " were named where the list lay before it was moved; each is read from " + files},
        {"<PlayListItem Type=\"Desktop Capture\" Name=\"x\" CaptureMode=\"CustomArea\" Left=\"0\" Top=\"0\" "
         "Right=\"0\" Bottom=\"0\" Duration=\"9\"/>",
         "300 of the desktop items had a custom area no screen could show; each keeps the default."},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.item);
        std::string items;
        for (int i = 0; i < 300; ++i) items += kind.item + "\n";
        const std::string log = folder.file("error.log");
        ASSERT_TRUE(g_LogFile.Open(log, "w"));
        CPlayList read{clock.clock()};
        const bool loaded = Read(read, "", items);
        g_LogFile.Close();
        ASSERT_TRUE(loaded);
        EXPECT_EQ(read.GetItemCount(), 300);
        const std::string text = testsupport::ReadFile(log);
        EXPECT_LT(std::count(text.begin(), text.end(), '\n'), 30) << text.substr(0, 2000);
        EXPECT_NE(text.find(kind.line), std::string::npos) << text.substr(0, 2000);
    }
}

// A stranger's file may give any duration: one longer than a row's 99:59:59 shows is held
// there, the item kept, and the log says how many were.
TEST_F(PlayListFileTest, DurationsLongerThanARowShowsAreHeldAtTheLongestItShows) {
    const std::string log = folder.file("error.log");
    ASSERT_TRUE(g_LogFile.Open(log, "w"));
    const bool read = Read(list, "",
                           "<PlayListItem Type=\"Image\" Name=\"/a.png\" Duration=\"99999999999999\"/>\n"
                           "<PlayListItem Type=\"Movie\" Name=\"/m.mp4\" Duration=\"360000000\"/>\n"
                           "<PlayListItem Type=\"Blank\" Name=\"C\" Duration=\"359999000\"/>\n"
                           "<PlayListItem Type=\"Camera\" Name=\"Cam\" Duration=\"-1\"/>\n");
    g_LogFile.Close();
    ASSERT_TRUE(read);
    EXPECT_EQ(Describe(list), "2:/a.png:359999000:0;1:/m.mp4:359999000:0;4:Blank Image:359999000:0:#0;0:Cam:-1:0;");
    const std::string text = testsupport::ReadFile(log);
    EXPECT_NE(text.find("2 of the items lasted longer than 99:59:59; each is held at 99:59:59."), std::string::npos) << text;
}

TEST_F(PlayListFileTest, UnreadableFileLeavesThePlaylistAsItWas) {
    list.InsertItem(CPlayListItemRef::Make<CCameraPlayListItem>(list, "Kept", -1), 0);
    list.ActivateItem(0, false);
    const std::string before = Describe(list);
    testsupport::WriteFile(folder.file("broken.pzl"), "<PlayList><PlayListItems><PlayListItem Type=\"Blank\"");
    testsupport::WriteFile(folder.file("rootless.pzl"), "<?xml version=\"1.0\"?><Other/>");
    testsupport::WriteFile(folder.file("empty.pzl"), "");
    testsupport::WriteFile(folder.file("latin1.pzl"), "<PlayList><PlayListItems><PlayListItem Type=\"Camera\" "
                                                      "Name=\"Cam\xE9ra\" Duration=\"1\"/></PlayListItems></PlayList>");
    testsupport::WriteFile(folder.file("cut.pzl"), "<PlayList><PlayListItems><PlayListItem Type=\"Camera\" N\xF0");
    testsupport::WriteFile(folder.file("deep.pzl"), "<PlayList>" + std::string(100000, '<') + "a>");
    std::string nested;
    for (int i = 0; i < 5000; ++i) nested += "<a>";
    testsupport::WriteFile(folder.file("nested.pzl"), "<PlayList>" + nested);
    for (const char* name :
         {"broken.pzl", "rootless.pzl", "empty.pzl", "latin1.pzl", "cut.pzl", "missing.pzl", "deep.pzl", "nested.pzl"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(list.Load(folder.file(name)));
        EXPECT_EQ(Describe(list), before);
        EXPECT_EQ(list.GetActiveItemIndex(), 0);
    }
    std::filesystem::create_directory(folder.file("dir.pzl"));
    EXPECT_FALSE(list.Load(folder.file("dir.pzl")));
}

// A stranger's file the parser could not take safely: real nesting deep enough to overflow
// its stack behind markup that only looks like closing tags (in a comment, a CDATA section,
// an attribute value, a comment whose "<!-->" does not end it, behind a byte-order mark that
// the parser skips between attributes), or an element whose attributes the parser would
// compare pairwise for minutes. Each is refused whole, says why in the log, and the playlist
// stays as it was.
TEST_F(PlayListFileTest, AFileTheParserCannotTakeSafelyIsRefusedAndSaysWhy) {
    constexpr int kLevels = 200000;
    std::string closings;
    for (int i = 0; i < kLevels; ++i) closings += "</a/>";
    std::string levels;
    for (int i = 0; i < kLevels; ++i) levels += "<a>";
    std::string attributes;
    for (int i = 0; i < kLevels; ++i) attributes += " a" + std::to_string(i) + "=\"\"";
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n";
    const std::string tooDeep = "its elements nest deeper than 64 levels";
    struct Case {
        const char* what;
        std::string text;
        std::string reason;
    };
    const Case cases[] = {
        {"closings in a comment", head + "<!--" + closings + "--><PlayList><PlayListItems>" + levels, tooDeep},
        {"closings in CDATA", head + "<PlayList><![CDATA[" + closings + "]]><PlayListItems>" + levels, tooDeep},
        {"closings in an attribute", head + "<PlayList Note=\"" + closings + "\"><PlayListItems>" + levels, tooDeep},
        {"a comment's end inside its opening", head + "<PlayList><!--><![CDATA[-->" + levels + "]]>", tooDeep},
        {"a byte-order mark between attributes", head + "<PlayList a=\"1\"\xEF\xBB\xBF b=\"2\">" + levels, tooDeep},
        {"many attributes", head + "<PlayList><PlayListItems><PlayListItem Type=\"Blank\" Name=\"C\" Duration=\"1\"" +
                                attributes + "/></PlayListItems></PlayList>",
         "an element has more than 64 attributes"},
    };
    list.InsertItem(CPlayListItemRef::Make<CCameraPlayListItem>(list, "Kept", -1), 0);
    list.ActivateItem(0, false);
    const std::string before = Describe(list);
    const std::string log = folder.file("error.log");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.file("stranger.pzl");
        testsupport::WriteFile(path, c.text);
        ASSERT_TRUE(g_LogFile.Open(log, "w"));
        const bool read = list.Load(path);
        g_LogFile.Close();
        EXPECT_FALSE(read);
        EXPECT_EQ(Describe(list), before);
        EXPECT_EQ(list.GetActiveItemIndex(), 0);
        EXPECT_NE(testsupport::ReadFile(log).find("is refused: " + c.reason), std::string::npos)
            << testsupport::ReadFile(log);
        EXPECT_EQ(testsupport::ReadFile(path), c.text);
    }
}

// Up to the limits a file reads as usual: extra levels and attributes are ignored.
TEST_F(PlayListFileTest, NestingAndAttributesUpToTheLimitsAreRead) {
    std::string attributes;
    for (int i = 0; i < PlayListFile::kMaxAttributes - 3; ++i) attributes += " x" + std::to_string(i) + "=\"1\"";
    std::string levels, ends;
    for (int i = 0; i < PlayListFile::kMaxNesting - 3; ++i) levels += "<x>", ends += "</x>";
    const std::string items = "<PlayListItem Type=\"Blank\" Name=\"C\" Duration=\"1\"" + attributes + ">" + levels +
                              ends + "</PlayListItem>\n";
    ASSERT_TRUE(Read(list, "", items));
    EXPECT_EQ(Describe(list), "4:Blank Image:1:0:#0;");
    CPlayList beyond{clock.clock()};
    EXPECT_FALSE(Read(beyond, "", "<PlayListItem Type=\"Blank\" Name=\"C\" Duration=\"1\"" + attributes + " y=\"1\">"
                                      + levels + ends + "</PlayListItem>\n"));
    EXPECT_FALSE(Read(beyond, "", "<PlayListItem Type=\"Blank\" Name=\"C\" Duration=\"1\">" + levels +
                                      "<y/>" + ends + "</PlayListItem>\n"));
}

// A thumbnail is read from the list's own folder alone: named there by its name (as lists are
// written), by a whole path into it, or by a whole path into a folder of the same name
// elsewhere (where a moved list lay), which names the file of that name in its own folder.
TEST_F(PlayListFileTest, ThumbnailsAreReadOnlyFromTheFilesFolder) {
    const std::string path = folder.file("list.pzl");
    const std::string stored = path + "_files/thumbail0.png";
    std::filesystem::create_directory(path + "_files");
    WritePicture(stored, 160, 90, 0x00FF00);
    WritePicture(folder.file("elsewhere.png"), 160, 90, 0x00FF00);
    std::filesystem::create_symlink(folder.file("elsewhere.png"), path + "_files/link.png");
    struct Case {
        std::string thumbnail;
        bool read;
    };
    const Case cases[] = {
        {stored, true},
        {"thumbail0.png", true},
        {"sub/../thumbail0.png", true},
        {"/home/before/list.pzl_files/thumbail0.png", true},
        {"/home/before/list.pzl_files/thumbail7.png", false},
        {"/home/before/other.pzl_files/thumbail0.png", false},
        {"/home/before/list.pzl_files/notes.png", false},
        {"../elsewhere.png", false},
        {"", false},
        {path + "_files/../elsewhere.png", false},
        {folder.file("elsewhere.png"), false},
        {path + "_files/link.png", false},
        {"link.png", false},
        {path + "_files", false},
        {"/etc/passwd", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thumbnail);
        testsupport::WriteFile(path, "<PlayList><PlayListItems><PlayListItem Type=\"Image\" Name=\"/a.png\" Duration=\"1\" "
                                     "Thumbnail=\"" + c.thumbnail + "\"/></PlayListItems></PlayList>");
        CPlayList fresh{clock.clock()};
        ASSERT_TRUE(fresh.Load(path));
        fresh.Init();
        clock.advance(CPlayList::kLookDelayMs);
        // Looked at and read later by the thumbnail thread, from the file named here alone; a
        // link or a folder inside the files folder is named until the thread looks at it.
        if (c.read) {
            EXPECT_TRUE(WaitForThumbnail(fresh, 0)) << "the stored thumbnail was not read";
            EXPECT_EQ(fresh.GetItem(0)->GetStoredThumbnail().path(), stored);
            continue;
        }
        EXPECT_TRUE(testsupport::WaitUntil([&] { return fresh.GetItem(0)->GetStoredThumbnail().empty(); },
                                           kThumbnailWait))
            << "the thumbnail thread did not refuse the file named";
        EXPECT_EQ(fresh.GetItem(0)->GetThumbnail(), nullptr);
    }
}

// A list that would be written larger than the reader takes is not written at all: the
// stored file and its thumbnails stay as they were (the next start reads them whole), and the
// log and the caller hear why.
TEST_F(PlayListFileTest, AListLargerThanTheReaderTakesIsNotWritten) {
    const std::string stored = folder.file("PlaylistImages.pst");
    const Frame poster(320, 240);
    list.InsertItem(CPlayListItemRef::Make<CBlankPlayListItem>(list, 0x0000FF80u, 3000), 0);
    list.GetItem(0)->SetThumbnail(poster.width(), poster.height(), poster.stride(), poster.data());
    ASSERT_TRUE(list.Save(stored));
    const std::string written = testsupport::ReadFile(stored);
    const std::string thumbnail = testsupport::ReadFile(stored + "_files/thumbail0.png");

    WritePicture(folder.file("other.png"), 160, 90, 0x00FF00);
    CxImage other;
    ASSERT_TRUE(other.Load(folder.file("other.png"), CxImage::kFormatUnknown));
    list.GetItem(0)->SetThumbnail(int(other.GetWidth()), int(other.GetHeight()), int(other.GetEffWidth()),
                                  other.GetBits(0));
    const std::string longName = "/" + std::string(PlayListFile::kMaxFileBytes, 'n') + ".png";
    list.InsertItem(CPlayListItemRef::Make<CImagePlayListItem>(list, longName, 5000), 1);
    const std::string log = folder.file("error.log");
    ASSERT_TRUE(g_LogFile.Open(log, "w"));
    std::string error;
    const bool saved = list.Save(stored, &error);
    g_LogFile.Close();
    EXPECT_FALSE(saved);
    EXPECT_TRUE(testsupport::ReadFile(stored) == written) << "the stored list was written over";
    EXPECT_TRUE(testsupport::ReadFile(stored + "_files/thumbail0.png") == thumbnail) << "its thumbnail was written over";
    const std::string why = "more than the " + std::to_string(PlayListFile::kMaxFileBytes) + " a playlist file may hold";
    EXPECT_NE(error.find(why), std::string::npos) << error.substr(0, 200);
    EXPECT_NE(testsupport::ReadFile(log).find("Couldn't write the playlist \"" + stored + "\": "), std::string::npos);
}

// A file that is there but is not read is kept by its caller: each refusal says why in the
// log. A file that is not there (the first start) is no refusal.
TEST_F(PlayListFileTest, EveryRefusalOfAFileThatIsThereSaysWhy) {
    testsupport::WriteFile(folder.file("large.pst"), std::string(PlayListFile::kMaxFileBytes + 1, ' '));
    std::filesystem::create_directory(folder.file("folder.pst"));
    testsupport::WriteFile(folder.file("broken.pst"), "<PlayList><PlayListItems>");
    struct Case {
        const char* name;
        std::string why;
    };
    const Case cases[] = {
        {"large.pst", "it holds " + std::to_string(PlayListFile::kMaxFileBytes + 1) + " bytes, more than the " +
                          std::to_string(PlayListFile::kMaxFileBytes) + " a playlist file may hold."},
        {"folder.pst", "it is not a regular file."},
        {"broken.pst", "it is not UTF-8 XML with a PlayList root"},
        {"missing.pst", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = folder.file("error.log");
        ASSERT_TRUE(g_LogFile.Open(log, "w"));
        const bool read = list.Load(folder.file(c.name));
        g_LogFile.Close();
        EXPECT_FALSE(read);
        const std::string text = testsupport::ReadFile(log);
        const std::string line = "The playlist \"" + folder.file(c.name) + "\" is not read: ";
        if (c.why.empty())
            EXPECT_EQ(text.find(" is not read"), std::string::npos) << text;
        else
            EXPECT_NE(text.find(line + c.why), std::string::npos) << text;
    }
}

TEST_F(PlayListFileTest, FailedSaveIsReportedAndKeepsTheOldFile) {
    list.InsertItem(CPlayListItemRef::Make<CCameraPlayListItem>(list, "Cam", -1), 0);
    EXPECT_FALSE(list.Save(folder.file("no/such/folder/list.pzl")));
    const std::string path = folder.file("list.pzl");
    ASSERT_TRUE(list.Save(path));
    const std::string saved = testsupport::ReadFile(path);
    list.InsertItem(CPlayListItemRef::Make<CCameraPlayListItem>(list, "Other", -1), 1);
    platform::testing::FailNextSafeWrites(1);
    EXPECT_FALSE(list.Save(path));
    EXPECT_EQ(testsupport::ReadFile(path), saved);
}

// Reading a list names each item's stored thumbnail and decodes none: thousands of them kept
// the window from showing. The thumbnail thread reads the stored copy; one cut short (a copy
// killed half-way), gone, or replaced by a named pipe or a link to one (the save waited on
// such a pipe for ever) is made again from the item's picture and written whole by the next
// save, without waiting.
TEST_F(PlayListFileTest, StoredThumbnailsAreReadByTheThumbnailThread) {
    constexpr uint32_t kPicture = 0xFF0000, kStored = 0x0000FF;
    WritePicture(folder.file("picture.png"), 64, 48, kPicture);
    const std::string path = folder.file("list.pst");
    const std::string stored = path + "_files/thumbail0.png";
    const std::string pipe = folder.file("pipe");
    const auto replaceByPipe = [&](bool throughLink) {
        std::filesystem::remove(stored);
        std::filesystem::remove(pipe);
        ASSERT_EQ(::mkfifo(throughLink ? pipe.c_str() : stored.c_str(), 0600), 0);
        if (throughLink) std::filesystem::create_symlink(pipe, stored);
    };
    struct Case {
        const char* what;
        std::function<void()> spoil;
        uint32_t shown;
    };
    const Case cases[] = {
        {"whole", [] {}, kStored},
        {"cut short", [&] { std::filesystem::resize_file(stored, std::filesystem::file_size(stored) / 2); }, kPicture},
        {"gone", [&] { std::filesystem::remove(stored); }, kPicture},
        {"a named pipe", [&] { replaceByPipe(false); }, kPicture},
        {"a link to a named pipe", [&] { replaceByPipe(true); }, kPicture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::create_directory(path + "_files");
        // A save leaves a pipe where it found one: it names its thumbnails afresh.
        std::filesystem::remove(stored);
        WritePicture(stored, 160, 120, kStored);
        c.spoil();
        testsupport::WriteFile(path, "<PlayList><PlayListItems><PlayListItem Type=\"Image\" Name=\"" +
                                         folder.file("picture.png") + "\" Duration=\"1\" Thumbnail=\"" + stored +
                                         "\"/></PlayListItems></PlayList>");
        CPlayList fresh{clock.clock()};
        ASSERT_TRUE(fresh.Load(path));
        EXPECT_EQ(fresh.GetItem(0)->GetThumbnail(), nullptr) << "decoded on the reading thread";
        fresh.Init();
        ASSERT_TRUE(WaitForThumbnail(fresh, 0)) << "no thumbnail came from the thumbnail thread";
        EXPECT_EQ(ColourOf(*fresh.GetItem(0)->GetThumbnail()), c.shown);
        bool saved = false;
        EXPECT_TRUE(testsupport::ReturnsPromptly([&] { saved = fresh.Save(path); }, {stored, pipe}))
            << "the save waited on a named pipe";
        ASSERT_TRUE(saved);
        EXPECT_EQ(StoredColours(path), std::vector<uint32_t>{c.shown});
    }
}

// Reading a list looks at none of its thumbnail files (a stat for each of thousands kept the
// window waiting): the thumbnail thread looks at each a while after the list is read, and a
// save before that takes each file as it finds it.
TEST_F(PlayListFileTest, StoredThumbnailsAreLookedAtAfterTheReadByTheThreadOrASave) {
    constexpr uint32_t kPicture = 0xFF0000, kStored = 0x0000FF;
    WritePicture(folder.file("picture.png"), 64, 48, kPicture);
    const std::string path = folder.file("list.pst");
    const std::string kept = path + "_files/thumbail0.png", gone = path + "_files/thumbail1.png";
    std::string items;
    for (const std::string& stored : {kept, gone})
        items += "<PlayListItem Type=\"Image\" Name=\"" + folder.file("picture.png") + "\" Duration=\"1\" Thumbnail=\"" +
                 stored + "\"/>";
    std::filesystem::create_directory(path + "_files");
    WritePicture(kept, 160, 120, kStored);
    WritePicture(gone, 160, 120, kStored);
    testsupport::WriteFile(path, "<PlayList><PlayListItems>" + items + "</PlayListItems></PlayList>");
    {
        CPlayList unlooked{clock.clock()};
        ASSERT_TRUE(unlooked.Load(path));
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE(unlooked.GetItem(i)->GetStoredThumbnail().IsLookPending()) << "looked at by the read";
        std::filesystem::remove(gone);
        ASSERT_TRUE(unlooked.Save(path));
        EXPECT_EQ(StoredColours(path), (std::vector<uint32_t>{kStored, ~0u}));
    }
    testsupport::WriteFile(path, "<PlayList><PlayListItems>" + items + "</PlayListItems></PlayList>");
    CPlayList fresh{clock.clock()};
    ASSERT_TRUE(fresh.Load(path));
    fresh.Init();
    // Not while the window is built beside the read: the playlist's clock stands still here.
    EXPECT_TRUE(fresh.GetItem(1)->GetStoredThumbnail().IsLookPending());
    clock.advance(CPlayList::kLookDelayMs);
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] {
            return !fresh.GetItem(0)->GetStoredThumbnail().IsLookPending() &&
                   !fresh.GetItem(1)->GetStoredThumbnail().IsLookPending();
        },
        kThumbnailWait))
        << "the thumbnail thread did not look at the files";
    EXPECT_TRUE(fresh.GetItem(0)->GetStoredThumbnail().IsUnchanged());
    ASSERT_TRUE(WaitForThumbnail(fresh, 1)) << "the thumbnail whose file is gone was not made";
    EXPECT_EQ(ColourOf(*fresh.GetItem(1)->GetThumbnail()), kPicture);
}

// The end saves every list: a thumbnail file that holds its item's thumbnail unchanged is
// left alone, not encoded and compared again (thousands were, at every end), also when the
// thread has not read it back yet, and rows that move keep their files; one changed from
// outside is written anew.
TEST_F(PlayListFileTest, SavingWritesOnlyThumbnailsNotStoredUnchanged) {
    const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF};
    for (int i = 0; i < 3; ++i) {
        WritePicture(folder.file("p" + std::to_string(i) + ".png"), 32, 24, colours[i]);
        list.InsertItem(CPlayListItemRef::Make<CImagePlayListItem>(list, folder.file("p" + std::to_string(i) + ".png"), 5000), i);
    }
    list.Init();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(WaitForThumbnail(list, i)) << i;
    const std::string path = folder.file("list.pst");
    ASSERT_TRUE(list.Save(path));
    std::vector<std::string> files;
    {
        CPlayList stored;
        ASSERT_TRUE(stored.Load(path));
        for (int i = 0; i < 3; ++i) files.push_back(stored.GetItem(i)->GetStoredThumbnail().path());
    }
    auto looks = [&] {
        std::vector<std::pair<uint64_t, int64_t>> all;
        for (const std::string& file : files) all.push_back(FileLook(file));
        return all;
    };
    // The stored files as another program (or an earlier version) wrote them: the same
    // pictures in other bytes. A second name holds each file's inode, so a file written anew
    // never gets its number again.
    for (int i = 0; i < 3; ++i) {
        QImage picture(160, 120, QImage::Format_RGB32);
        picture.fill(QColor::fromRgb(colours[i]));
        picture.setText("Software", "another program");
        ASSERT_TRUE(picture.save(QString::fromStdString(folder.file("other.png"))));
        std::filesystem::rename(folder.file("other.png"), files[size_t(i)]);
        std::filesystem::create_hard_link(files[size_t(i)], folder.file("held" + std::to_string(i)));
    }
    const auto first = looks();

    // Read and saved at once, before the thread read any: nothing written, nothing lost.
    CPlayList copy{clock.clock()};
    ASSERT_TRUE(copy.Load(path));
    ASSERT_TRUE(copy.Save(path));
    EXPECT_EQ(looks(), first) << "unchanged thumbnails were written again";
    CPlayList again{clock.clock()};
    ASSERT_TRUE(again.Load(path));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(again.GetItem(i)->GetStoredThumbnail().path(), files[size_t(i)]);

    // Read back, one file changed from outside: that one alone is written, under a new name.
    copy.Init();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(WaitForThumbnail(copy, i)) << i;
    ASSERT_TRUE(copy.Save(path));
    EXPECT_EQ(looks(), first) << "thumbnails read back were written again";
    WritePicture(folder.file("outside.png"), 160, 120, 0xFFFFFF);
    std::filesystem::rename(folder.file("outside.png"), files[1]);
    ASSERT_TRUE(copy.Save(path));
    const auto second = looks();
    EXPECT_EQ(second[0], first[0]);
    EXPECT_NE(second[1], first[1]);
    EXPECT_EQ(second[2], first[2]);
    EXPECT_EQ(StoredColours(path), (std::vector<uint32_t>{colours[0], colours[1], colours[2]}));

    // The last item moved to the front: every row holds another item now, each its own picture.
    CPlayListItemRef last = copy.GetItem(2);
    copy.DeleteItem(2);
    copy.InsertItem(last, 0);
    ASSERT_TRUE(copy.Save(path));
    EXPECT_EQ(StoredColours(path), (std::vector<uint32_t>{colours[2], colours[0], colours[1]}));
    EXPECT_EQ(looks()[0], first[0]);
    EXPECT_EQ(looks()[2], first[2]);
}

// Every item that can be read is, whatever comes between or among them: a comment, an item
// without Type, Name or Duration, one of a type this version does not know. Each one left out
// is named in the log with its place and why, and counted for the caller, which keeps such a
// file as it was.
// The same whether the items are made where the list is loaded, by the reading thread for
// that list, or by one for another list.
TEST_F(PlayListFileTest, ItemsThatCannotBeReadAreLeftOutAndNamedTheRestRead) {
    enum { kHere, kByTheRead, kForAnother };
    for (const auto& [type, madeBy] : std::vector<std::pair<const char*, int>>{
             {"Movie", kHere}, {"Image", kHere}, {"Image", kByTheRead}, {"Image", kForAnother}}) {
        SCOPED_TRACE(std::string(type) + " made " + std::to_string(madeBy));
        auto item = [&](const std::string& attributes) {
            return "<PlayListItem Type=\"" + std::string(type) + "\" " + attributes + "/>\n";
        };
        const std::string items = item("Name=\"/1\" Duration=\"5000\"") + "<!-- a note -->\n" + item("Name=\"/2\"") +
                                  item("Name=\"/3\" Duration=\"5000\"") +
                                  "<PlayListItem Name=\"/4\" Duration=\"5000\"/>\n" + item("Duration=\"5000\"") +
                                  "<PlayListItem Type=\"Hologram\" Name=\"/6\" Duration=\"5000\"/>\n" +
                                  item("Name=\"/7\" Duration=\"5000\"");
        const std::string log = folder.file("error.log");
        ASSERT_TRUE(g_LogFile.Open(log, "w"));
        CPlayList read{clock.clock()}, another{clock.clock()};
        const bool loaded = Read(read, "", items, "", madeBy == kHere ? nullptr : madeBy == kByTheRead ? &read : &another);
        g_LogFile.Close();
        ASSERT_TRUE(loaded);
        const std::string kind = std::string(type) == "Movie" ? "1" : "2";
        EXPECT_EQ(Describe(read), kind + ":/1:5000:0;" + kind + ":/3:5000:0;" + kind + ":/7:5000:0;");
        EXPECT_EQ(read.ItemsSkippedByLoad(), 4);
        const std::string text = testsupport::ReadFile(log);
        const std::string file = "of the playlist \"" + folder.file("case.pzl") + "\" ";
        for (const std::string& line : {"Item 2 (\"/2\") " + file + "is left out: it has no Duration.",
                                        "Item 4 (\"/4\") " + file + "is left out: it has no Type.",
                                        "Item 5 " + file + "is left out: it has no Name.",
                                        "Item 6 (\"/6\") " + file + "is left out: its Type is none this version knows.",
                                        "4 items " + file + "could not be read and are left out."})
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    CPlayList whole{clock.clock()};
    ASSERT_TRUE(Read(whole, "", "<PlayListItem Type=\"Camera\" Name=\"Cam\" Duration=\"-1\"/>"));
    EXPECT_EQ(whole.ItemsSkippedByLoad(), 0);
}

// A long list's items are made in parts side by side by its read: the list, the lines naming
// the items left out (the first 20, in order) and its form are those of the list made whole.
TEST_F(PlayListFileTest, ALongListMadeInPartsIsTheListMadeWhole) {
    std::string items;
    for (int i = 0; i < 3 * int(PlayListRead::kItemsAPart); ++i) {
        const std::string name = "/p" + std::to_string(i) + ".png";
        if (i % 397 == 5) items += "<PlayListItem Type=\"Image\" Name=\"" + name + "\"/>\n";
        else if (i % 1009 == 7) items += "<PlayListItem Type=\"Image\" Name=\"" + name + "\" Duration=\"-5\"/>\n";
        else items += "<PlayListItem Type=\"Image\" Name=\"" + name + "\" Duration=\"" + std::to_string(i) + "\" CurPos=\"" + std::to_string(i % 7) + "\"/>\n";
    }
    auto readLogged = [&](CPlayList& into, CPlayList* madeBy) {
        const std::string log = folder.file("error.log");
        EXPECT_TRUE(g_LogFile.Open(log, "w"));
        EXPECT_TRUE(Read(into, " ActiveItemIndex=\"3\"", items, "", madeBy));
        g_LogFile.Close();
        std::string lines;
        std::istringstream text(testsupport::ReadFile(log));
        for (std::string line; std::getline(text, line);)
            if (line.find("left out") != std::string::npos || line.find("held at") != std::string::npos)
                lines += line.substr(line.find("| ", 2)) + "\n";
        return lines;
    };
    CPlayList whole{clock.clock()}, inParts{clock.clock()};
    const std::string wholeLines = readLogged(whole, nullptr);
    EXPECT_EQ(readLogged(inParts, &inParts), wholeLines);
    EXPECT_EQ(Describe(inParts), Describe(whole));
    EXPECT_EQ(inParts.ItemsSkippedByLoad(), whole.ItemsSkippedByLoad());
    EXPECT_GT(whole.ItemsSkippedByLoad(), PlayListFile::kMostSkipsNamed);
    EXPECT_NE(wholeLines.find("Item 6 (\"/p5.png\")"), std::string::npos) << wholeLines;
    // Its form is the file's: a save writes nothing.
    const std::string path = folder.file("case.pzl");
    EXPECT_TRUE(inParts.IsStoredAt(path));
    const std::string stored = testsupport::ReadFile(path);
    ASSERT_TRUE(inParts.Save(path));
    EXPECT_TRUE(testsupport::ReadFile(path) == stored) << "the unchanged list was written again";
}

// A long list read for its items has them parsed and made a few at a time, side by side: the
// list, the lines naming what was left out or held, and a fault anywhere are those of the list
// read whole. Loaded into another list, such a read is read again for it.
TEST_F(PlayListFileTest, AListParsedAndMadeAFewItemsAtATimeIsTheListReadWhole) {
    auto items = [](int from, int count) {
        std::string text;
        for (int n = from; n < from + count; ++n)
            text += "<PlayListItem Type=\"Image\" Name=\"/p" + std::to_string(n) + ".png\" Duration=\"" +
                    std::to_string(n % 5 == 4 ? -7 : n) + "\" CurPos=\"" + std::to_string(n % 3) + "\"/>\n";
        return text;
    };
    struct Case {
        const char* name;
        std::string content;  // of PlayListItems
        bool read;
    } cases[] = {
        {"items alone", items(0, 40), true},
        {"items that cannot be read among them",
         items(0, 10) + "<PlayListItem Type=\"Image\" Name=\"/n\"/>\n" + items(10, 10) +
             "<PlayListItem Type=\"Hologram\" Name=\"/h\" Duration=\"1\"/>\n" + items(20, 20),
         true},
        {"elements, text and comments before the first item and between items",
         "before &amp; text\n<Note A=\"1\"/>\n<Other/>\n<!-- a note -->\n" + items(0, 10) + "some text\n" +
             items(10, 10) + "<Other B=\"2\"><PlayListItem Name=\"nested\"/></Other>\n" + items(20, 10) +
             "<!--> not the end --> -->\n" + items(30, 10),
         true},
        {"more elements before the first item than are made at a time",
         "<Note/><Note/><Note/><Note/><Note/><Note/><Note/>\n" + items(0, 30), true},
        {"an end tag that is not the item's",
         items(0, 20) + "<PlayListItem Type=\"Image\" Name=\"b\" Duration=\"1\"><Sub></Other></PlayListItem>\n" +
             items(20, 20),
         false},
        {"an attribute named twice",
         items(0, 30) + "<PlayListItem Type=\"Image\" Name=\"b\" Name=\"c\" Duration=\"1\" />\n" + items(30, 5),
         false},
    };
    const std::string path = folder.file("case.pzl"), log = folder.file("error.log");
    // The list read, and the log's lines on what was left out or held.
    auto readLogged = [&](CPlayList& into, const std::function<bool()>& read) {
        EXPECT_TRUE(g_LogFile.Open(log, "w"));
        const bool loaded = read();
        g_LogFile.Close();
        std::string lines = loaded ? "read\n" : "refused\n";
        std::istringstream text(testsupport::ReadFile(log));
        for (std::string line; std::getline(text, line);)
            if (line.find("left out") != std::string::npos || line.find("held at") != std::string::npos)
                lines += line.substr(line.find("| ", 2)) + "\n";
        return lines + Describe(into);
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PlayList ActiveItemIndex=\"2\">\n"
                                 "<PlayListItems>\n" + each.content + "</PlayListItems>\n</PlayList>\n";
        testsupport::WriteFile(path, text);
        CPlayList whole{clock.clock()}, few{clock.clock()}, another{clock.clock()};
        const std::string wholeRead = readLogged(whole, [&] { return PlayListFile::LoadFromText(whole, path, text); });
        EXPECT_EQ(wholeRead.rfind(each.read ? "read" : "refused", 0), 0u) << wholeRead;
        PlayListRead::SetPiecesFromForTests(64);
        PlayListRead::SetItemsAParseForTests(3);
        EXPECT_EQ(readLogged(few, [&] {
                      PlayListRead read(path, text, &few);
                      return few.Load(read);
                  }),
                  wholeRead);
        if (each.read) {
            EXPECT_TRUE(few.IsStoredAt(path)) << "its form is not the file's: a save would write it again";
        }
        EXPECT_EQ(readLogged(another, [&] {
                      PlayListRead read(path, &few);
                      return another.Load(read);
                  }),
                  wholeRead);
        PlayListRead::SetPiecesFromForTests(0);
        PlayListRead::SetItemsAParseForTests(0);
    }
}

// A stranger's file may give any number: each is held to what the item takes when read, said
// once in the log for all items, and saved back so.
TEST_F(PlayListFileTest, NumbersBeyondAnItemsRangeAreHeldThereAndSavedSo) {
    const std::string negative = "had a negative duration; each is held at -1, without limit.";
    const std::string position = "had a position outside 0 .. 99:59:59; each is held at the nearest.";
    const std::string interval = "had an update interval outside 20 .. 1000 ms; each is held at the nearest.";
    auto desktop = [](const std::string& interval) {
        return "<PlayListItem Type=\"Desktop Capture\" Name=\"D\" Duration=\"9\" UpdateInterval=\"" + interval + "\"/>";
    };
    struct Case {
        std::string items;
        std::string described;
        std::string line;
    };
    const Case cases[] = {
        {"<PlayListItem Type=\"Image\" Name=\"/a.png\" Duration=\"-9223372036854775808\"/>", "2:/a.png:-1:0;",
         "1 of the items " + negative},
        {"<PlayListItem Type=\"Blank\" Name=\"C\" Duration=\"-2\"/><PlayListItem Type=\"Blank\" Name=\"C\" Duration=\"-5000\"/>",
         "4:Blank Image:-1:0:#0;4:Blank Image:-1:0:#0;", "2 of the items " + negative},
        {"<PlayListItem Type=\"Image\" Name=\"/a.png\" Duration=\"5\" CurPos=\"-1\"/>", "2:/a.png:5:0;",
         "1 of the items " + position},
        {"<PlayListItem Type=\"Image\" Name=\"/a.png\" Duration=\"5\" CurPos=\"9223372036854775807\"/>",
         "2:/a.png:5:359999000;", "1 of the items " + position},
        {desktop("0"), "3:Desktop Capture:9:0:m1:i20:0,0,320,240;", "1 of the desktop items " + interval},
        {desktop("-2147483648"), "3:Desktop Capture:9:0:m1:i20:0,0,320,240;", "1 of the desktop items " + interval},
        {desktop("99999999999"), "3:Desktop Capture:9:0:m1:i1000:0,0,320,240;", "1 of the desktop items " + interval},
        {"<PlayListItem Type=\"Camera\" Name=\"Cam\" Duration=\"-1\" CurPos=\"0\"/>" + desktop("20") + desktop("1000"),
         "0:Cam:-1:0;3:Desktop Capture:9:0:m1:i20:0,0,320,240;3:Desktop Capture:9:0:m1:i1000:0,0,320,240;", ""},
    };
    const std::string log = folder.file("error.log");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        CPlayList read{clock.clock()};
        ASSERT_TRUE(g_LogFile.Open(log, "w"));
        const bool loaded = Read(read, "", c.items);
        g_LogFile.Close();
        ASSERT_TRUE(loaded);
        EXPECT_EQ(Describe(read), c.described);
        const std::string text = testsupport::ReadFile(log);
        if (c.line.empty())
            EXPECT_EQ(text.find("each is held"), std::string::npos) << text;
        else
            EXPECT_NE(text.find(c.line), std::string::npos) << text;
        ASSERT_TRUE(read.Save(folder.file("saved.pzl")));
        CPlayList saved{clock.clock()};
        ASSERT_TRUE(saved.Load(folder.file("saved.pzl")));
        EXPECT_EQ(Describe(saved), c.described);
    }
}

// A list unchanged since it was read is not written again: not a file in another form (as a
// person or an earlier version wrote it), nor one whose written form would grow past what
// the reader takes; a change is written (or, too large, told).
TEST_F(PlayListFileTest, AListUnchangedSinceItWasReadIsNotWrittenAgain) {
    std::string many;
    for (int i = 0; i < 300000; ++i) many += "<PlayListItem Type=\"Blank\" Name=\"C\" Duration=\"1\"/>\n";
    WritePicture(folder.file("a.png"), 32, 24, 0x336699);
    const std::string pictures = "<PlayListItem Type=\"Image\" Name=\"" + folder.file("a.png") +
                                 "\" Duration=\"5000\" CurPos=\"1200\"/>\n<PlayListItem Type=\"Image\" Name=\"" +
                                 folder.file("a.png") + "\" Duration=\"4000\" CurPos=\"300\"/>\n";
    struct Case {
        const char* what;
        std::string items;
        bool changeFits;
        const char* root = "";
        // The items made by the reading thread, as a layer's list's are.
        bool madeByTheRead = false;
    };
    const Case cases[] = {
        {"indented by hand", "    <PlayListItem Type=\"Camera\" Name=\"Cam\" Duration=\"-1\" />\n", true},
        {"growing past the reader's limit", many, false},
        {"its second picture on air, made by the read", pictures, true,
         " ActiveItemIndex=\"1\" PlaybackMode=\"Paused\" LoopEnabled=\"1\"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.file("list.pst");
        testsupport::WriteFile(path, "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PlayList" + std::string(c.root) +
                                         ">\n  <PlayListItems>\n" + c.items + "  </PlayListItems>\n</PlayList>\n");
        const std::string stored = testsupport::ReadFile(path);
        const auto look = FileLook(path);
        CPlayList read{clock.clock()};
        PlayListRead reading(path, c.madeByTheRead ? &read : nullptr);
        ASSERT_TRUE(read.Load(reading));
        std::string error;
        EXPECT_TRUE(read.Save(path, &error)) << error.substr(0, 200);
        EXPECT_TRUE(read.IsStoredAt(path));
        EXPECT_TRUE(testsupport::ReadFile(path) == stored) << "the unchanged list was written again";
        EXPECT_EQ(FileLook(path), look);

        read.InsertItem(CPlayListItemRef::Make<CCameraPlayListItem>(read, "Added", -1), 0);
        EXPECT_FALSE(read.IsStoredAt(path));
        EXPECT_EQ(read.Save(path), c.changeFits);
        EXPECT_EQ(testsupport::ReadFile(path) != stored, c.changeFits);
    }
}

// A save stopped after any file it writes, renames into place or removes, as a kill stops it,
// leaves the stored list whole with each row's own thumbnail: the old list with its files or
// the new one with its, whether the stored list named its thumbnails by row (as earlier
// versions did) or as now. A save let run to its end leaves no file that no row names, and
// the next end takes away those a stopped one left, also with the list unchanged.
TEST_F(PlayListFileTest, ASaveStoppedAfterAnyFileLeavesEachRowItsOwnThumbnail) {
    struct Stopped {};
    const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF};
    auto picture = [&](int i) { return folder.file("p" + std::to_string(i) + ".png"); };
    for (int i = 0; i < 5; ++i) WritePicture(picture(i), 32, 24, colours[i]);
    const std::string path = folder.file("PlaylistImages.pst");
    const std::string files = PlayListFile::ThumbnailFolder(path);
    const std::string kept = folder.file("kept");
    auto rowsAndColours = [&](CPlayList& from) {
        std::vector<std::pair<std::string, uint32_t>> rows;
        for (int i = 0; i < from.GetItemCount(); ++i) {
            const std::string file = from.GetItem(i)->GetStoredThumbnail().path();
            rows.emplace_back(from.GetItem(i)->GetName(), file.empty() ? ~0u : FileColour(file));
        }
        return rows;
    };
    std::vector<std::pair<std::string, uint32_t>> before, after;
    for (int i = 0; i < 4; ++i) before.emplace_back(picture(i), colours[i]);
    for (int i = 1; i < 5; ++i) after.emplace_back(picture(i), colours[i]);

    for (const bool byRow : {true, false}) {
        SCOPED_TRACE(byRow ? "stored by row" : "stored as now");
        std::filesystem::remove_all(files);
        std::filesystem::create_directory(files);
        if (byRow) {
            std::string items;
            for (int i = 0; i < 4; ++i) {
                const std::string thumbnail = files + "/thumbail" + std::to_string(i) + ".png";
                WritePicture(thumbnail, 160, 120, colours[i]);
                items += "<PlayListItem Type=\"Image\" Name=\"" + picture(i) + "\" Duration=\"5000\" Thumbnail=\"" +
                         thumbnail + "\"/>\n";
            }
            testsupport::WriteFile(path, "<PlayList><PlayListItems>" + items + "</PlayListItems></PlayList>");
        } else {
            CPlayList first{clock.clock()};
            for (int i = 0; i < 4; ++i) {
                first.InsertItem(CPlayListItemRef::Make<CImagePlayListItem>(first, picture(i), 5000), i);
                CxImage plain;
                ASSERT_TRUE(plain.Load(picture(i)));
                first.GetItem(i)->SetThumbnail(int(plain.GetWidth()), int(plain.GetHeight()), int(plain.GetEffWidth()),
                                               plain.GetBits(0));
            }
            ASSERT_TRUE(first.Save(path));
        }
        std::filesystem::remove_all(kept);
        std::filesystem::create_directory(kept);
        std::filesystem::copy(files, kept + "/files");
        std::filesystem::copy_file(path, kept + "/list");

        bool finished = false;
        for (int stopAt = 1; !finished; ++stopAt) {
            SCOPED_TRACE("stopped after file " + std::to_string(stopAt));
            ASSERT_LT(stopAt, 20) << "the save never ended";
            std::filesystem::remove_all(files);
            std::filesystem::copy(kept + "/files", files);
            std::filesystem::copy_file(kept + "/list", path, std::filesystem::copy_options::overwrite_existing);
            // Its thumbnails read back, the first row removed and a new picture added.
            CPlayList changed{clock.clock()};
            ASSERT_TRUE(changed.Load(path));
            changed.Init();
            for (int i = 0; i < 4; ++i) ASSERT_TRUE(WaitForThumbnail(changed, i)) << i;
            changed.DeleteItem(0);
            changed.InsertItem(CPlayListItemRef::Make<CImagePlayListItem>(changed, picture(4), 5000), 3);
            ASSERT_TRUE(WaitForThumbnail(changed, 3));

            int written = 0;
            PlayListFile::SetFileSeamForTests([&](const std::string&) {
                if (++written == stopAt) throw Stopped{};
            });
            try {
                changed.Save(path);
                finished = true;
            } catch (const Stopped&) {
            }
            PlayListFile::SetFileSeamForTests({});
            CPlayList stored{clock.clock()};
            ASSERT_TRUE(stored.Load(path));
            const auto rows = rowsAndColours(stored);
            EXPECT_TRUE(rows == before || rows == after) << "a row shows another row's picture, or none";
            auto namedAlone = [&] {
                std::set<std::string> named, there;
                for (int i = 0; i < stored.GetItemCount(); ++i)
                    named.insert(stored.GetItem(i)->GetStoredThumbnail().path());
                for (const auto& entry : std::filesystem::directory_iterator(files)) there.insert(entry.path().string());
                return there == named;
            };
            if (finished) {
                EXPECT_EQ(rows, after);
                EXPECT_TRUE(namedAlone()) << "files no row names were left";
            }
            // The next run's end, its list unchanged since it was read, takes away what the
            // stopped save left.
            ASSERT_TRUE(stored.Save(path));
            EXPECT_TRUE(namedAlone()) << "files no row names were left after the next end";
        }
    }
}

// A list kept in a file holds in memory the thumbnails of the rows shown lately only: the
// others are read back from their files when shown again. A thumbnail is written beside the
// list when it is made, so the end writes the list alone.
TEST_F(PlayListFileTest, AStoredListHoldsOnlyTheThumbnailsShownLately) {
    const int count = static_cast<int>(CPlayList::kHeldThumbnails) + 3 * CPlayList::kNearRows;
    for (int i = 0; i < 4; ++i) WritePicture(folder.file("p" + std::to_string(i) + ".png"), 32, 24, 0x102030u * (i + 1));
    const std::string path = folder.file("PlaylistImages.pst");
    list.SetStoreFile(path);
    for (int i = 0; i < count; ++i)
        list.InsertItem(CPlayListItemRef::Make<CImagePlayListItem>(list, folder.file("p" + std::to_string(i % 4) + ".png"), 5000), i);
    list.Init();
    auto held = [&] {
        size_t inMemory = 0;
        for (int i = 0; i < count; ++i) inMemory += list.GetItem(i)->HeldThumbnail() != nullptr;
        return inMemory;
    };
    auto allStored = [&] {
        for (int i = 0; i < count; ++i)
            if (list.GetItem(i)->GetStoredThumbnail().empty()) return false;
        return true;
    };
    ASSERT_TRUE(testsupport::WaitUntil(allStored, kThumbnailWait)) << "thumbnails made and written";
    EXPECT_LE(held(), CPlayList::kHeldThumbnails);
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(WaitForThumbnail(list, i)) << "row " << i << " was not read back";
        EXPECT_EQ(ColourOf(*list.GetItem(i)->GetThumbnail()), 0x102030u * (i % 4 + 1)) << i;
    }
    EXPECT_LE(held(), CPlayList::kHeldThumbnails);
    EXPECT_NE(list.GetItem(count - 1)->HeldThumbnail(), nullptr) << "the row shown last was let go";
    EXPECT_EQ(list.GetItem(0)->HeldThumbnail(), nullptr) << "the row shown first is still held";

    std::vector<std::string> changed;
    PlayListFile::SetFileSeamForTests([&](const std::string& file) { changed.push_back(file); });
    ASSERT_TRUE(list.Save(path));
    PlayListFile::SetFileSeamForTests({});
    EXPECT_EQ(changed, std::vector<std::string>{path});
    EXPECT_EQ(StoredColours(path).size(), size_t(count));
}

// A profile copied to another home or user (a new machine, a restored backup): its lists
// named each thumbnail by its whole path in the old home, so every one was refused, one log
// line a row, every picture was decoded again, and the end removed the stored files and wrote
// the new ones. Now a list names its thumbnails by name in its own folder, and one an earlier
// version stored by whole paths has them read from its own folder: each row shows its stored
// thumbnail, and the end writes the list alone (once, to name them anew, for the earlier
// form), every thumbnail file kept as it was.
TEST_F(PlayListFileTest, AListMovedWithItsFolderKeepsItsThumbnails) {
    constexpr int kRows = 6;
    constexpr uint32_t kPicture = 0xFF0000;
    auto colour = [](int row) { return 0x000040u + uint32_t(row) * 0x000100u; };
    WritePicture(folder.file("picture.png"), 32, 24, kPicture);
    const std::string before = folder.file("before"), after = folder.file("after");
    const std::string oldPath = before + "/Layer0/PlaylistImages.pst", newPath = after + "/Layer0/PlaylistImages.pst";
    const std::string newFiles = PlayListFile::ThumbnailFolder(newPath);
    for (const bool wholePaths : {false, true}) {
        SCOPED_TRACE(wholePaths ? "stored by whole paths, as earlier versions did" : "saved as now");
        std::filesystem::remove_all(before);
        std::filesystem::remove_all(after);
        std::filesystem::create_directories(PlayListFile::ThumbnailFolder(oldPath));
        if (wholePaths) {
            std::string items;
            for (int i = 0; i < kRows; ++i) {
                const std::string thumbnail = PlayListFile::ThumbnailFolder(oldPath) + "/thumbail" + std::to_string(i) + ".png";
                WritePicture(thumbnail, 160, 120, colour(i));
                items += "<PlayListItem Type=\"Image\" Name=\"" + folder.file("picture.png") +
                         "\" Duration=\"5000\" CurPos=\"0\" Thumbnail=\"" + thumbnail + "\"/>\n";
            }
            testsupport::WriteFile(oldPath, "<PlayList><PlayListItems>" + items + "</PlayListItems></PlayList>");
        } else {
            CPlayList first{clock.clock()};
            for (int i = 0; i < kRows; ++i) {
                first.InsertItem(CPlayListItemRef::Make<CImagePlayListItem>(first, folder.file("picture.png"), 5000), i);
                const uint32_t rgb = colour(i);
                std::vector<uint8_t> bgr;
                for (int pixel = 0; pixel < 16 * 12; ++pixel)
                    bgr.insert(bgr.end(), {uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16)});
                ASSERT_TRUE(first.GetItem(i)->SetThumbnail(16, 12, 16 * 3, bgr.data()));
            }
            ASSERT_TRUE(first.Save(oldPath));
        }
        std::filesystem::rename(before, after);
        std::map<std::string, std::pair<uint64_t, int64_t>> looks;
        for (const auto& entry : std::filesystem::directory_iterator(newFiles))
            looks[entry.path().string()] = FileLook(entry.path().string());
        ASSERT_EQ(looks.size(), size_t(kRows));

        const std::string log = folder.file("error.log");
        ASSERT_TRUE(g_LogFile.Open(log, "w"));
        CPlayList moved{clock.clock()};
        moved.SetStoreFile(newPath);
        const bool loaded = moved.Load(newPath);
        g_LogFile.Close();
        ASSERT_TRUE(loaded);
        const std::string text = testsupport::ReadFile(log);
        EXPECT_EQ(text.find("outside"), std::string::npos) << text;
        EXPECT_EQ(text.find("where the list lay before") != std::string::npos, wholePaths) << text;

        moved.Init();
        clock.advance(CPlayList::kLookDelayMs);
        for (int i = 0; i < kRows; ++i) {
            ASSERT_TRUE(WaitForThumbnail(moved, i)) << i;
            EXPECT_EQ(ColourOf(*moved.GetItem(i)->GetThumbnail()), colour(i)) << "row " << i << " was made again";
        }
        // The end: the list alone is written, naming each thumbnail by its name.
        moved.StopThumbnails();
        std::vector<std::string> changed;
        PlayListFile::SetFileSeamForTests([&](const std::string& file) { changed.push_back(file); });
        const bool saved = moved.Save(newPath);
        PlayListFile::SetFileSeamForTests({});
        ASSERT_TRUE(saved);
        EXPECT_EQ(changed, wholePaths ? std::vector<std::string>{newPath} : std::vector<std::string>{});
        for (const auto& [file, look] : looks) EXPECT_EQ(FileLook(file), look) << file << " was written or removed";
        EXPECT_EQ(testsupport::ReadFile(newPath).find("Thumbnail=\"/"), std::string::npos) << "a whole path is stored";
        std::vector<uint32_t> colours;
        for (int i = 0; i < kRows; ++i) colours.push_back(colour(i));
        EXPECT_EQ(StoredColours(newPath), colours);
    }
}

// A "Save as" killed half-way left thousands of thumbnails beside no list, for good. The next
// save to the same place removes what the stopped one wrote, with its own files when it fails
// too (a full disk, a list that cannot be written) and the files its list does not name when
// it ends; the user's own files there stay, and a kill of that save at any moment leaves no
// list or the whole new one.
TEST_F(PlayListFileTest, WhatASaveStoppedShortLeftIsRemovedByTheNextSaveToThePlace) {
    struct Stopped {};
    constexpr int kRows = 6, kStopAfter = 3;
    auto picture = [&](int i) { return folder.file("p" + std::to_string(i) + ".png"); };
    for (int i = 0; i < kRows; ++i) {
        WritePicture(picture(i), 32, 24, 0x203040u * uint32_t(i + 1));
        list.InsertItem(CPlayListItemRef::Make<CImagePlayListItem>(list, picture(i), 5000), i);
    }
    list.Init();
    for (int i = 0; i < kRows; ++i) ASSERT_TRUE(WaitForThumbnail(list, i)) << i;
    list.StopThumbnails();
    const std::string path = folder.file("saved.pzl"), files = PlayListFile::ThumbnailFolder(path);
    auto there = [&] {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(files))
            names.insert(entry.path().filename().string());
        return names;
    };
    // Stops the save to `path` after `count` files, as a kill would.
    auto saveStoppedAfter = [&](int count) {
        int written = 0;
        PlayListFile::SetFileSeamForTests([&](const std::string&) {
            if (++written == count) throw Stopped{};
        });
        EXPECT_THROW(list.Save(path), Stopped);
        PlayListFile::SetFileSeamForTests({});
    };
    enum class Next { kFullDisk, kListUnwritable, kEnds };
    for (const Next next : {Next::kFullDisk, Next::kListUnwritable, Next::kEnds}) {
        SCOPED_TRACE(int(next));
        std::filesystem::remove_all(path);
        std::filesystem::remove_all(files);
        std::filesystem::create_directory(files);
        testsupport::WriteFile(files + "/holiday.png", "the user's own");
        saveStoppedAfter(kStopAfter);
        ASSERT_FALSE(std::filesystem::exists(path));
        ASSERT_GE(there().size(), size_t(1 + kStopAfter)) << "the stopped save's files";

        if (next == Next::kFullDisk) {
            platform::testing::FailNextSafeWrites(1 << 30);
            EXPECT_FALSE(list.Save(path));
            platform::testing::FailNextSafeWrites(0);
        } else if (next == Next::kListUnwritable) {
            std::filesystem::create_directory(path);
            EXPECT_FALSE(list.Save(path));
            std::filesystem::remove(path);
        }
        if (next != Next::kEnds) {
            EXPECT_EQ(there(), std::set<std::string>{"holiday.png"});
            continue;
        }
        // The first rows gone: the list names fewer files than the stopped save wrote.
        CPlayList shorter{clock.clock()};
        for (int i = kStopAfter - 1; i < kRows; ++i) {
            CxImage plain;
            ASSERT_TRUE(plain.Load(picture(i)));
            shorter.InsertItem(CPlayListItemRef::Make<CImagePlayListItem>(shorter, picture(i), 5000), i - kStopAfter + 1);
            shorter.GetItem(i - kStopAfter + 1)->SetThumbnail(int(plain.GetWidth()), int(plain.GetHeight()),
                                                              int(plain.GetEffWidth()), plain.GetBits(0));
        }
        // Stopped at every step, then let run to its end.
        for (int stopAt = 1;; ++stopAt) {
            ASSERT_LT(stopAt, 20) << "the save never ended";
            int written = 0;
            PlayListFile::SetFileSeamForTests([&](const std::string&) {
                if (++written == stopAt) throw Stopped{};
            });
            bool ended = false;
            try {
                ended = shorter.Save(path);
            } catch (const Stopped&) {
            }
            PlayListFile::SetFileSeamForTests({});
            if (std::filesystem::exists(path))
                EXPECT_EQ(StoredColours(path).size(), size_t(kRows - kStopAfter + 1)) << "after file " << stopAt;
            if (ended) break;
        }
        std::set<std::string> named{"holiday.png"};
        CPlayList stored{clock.clock()};
        ASSERT_TRUE(stored.Load(path));
        for (int i = 0; i < stored.GetItemCount(); ++i)
            named.insert(std::filesystem::path(stored.GetItem(i)->GetStoredThumbnail().path()).filename().string());
        EXPECT_EQ(there(), named);
    }
}

// A folder that refuses the thumbnails (a full disk): each one made was held until the end,
// gigabytes for a folder of pictures, and the end tried to write each again. Now those made
// are held as stored ones are, only the rows shown get theirs, one let go is made again when
// shown, and a save stops at the first thumbnail refused, the stored list and its files whole.
TEST_F(PlayListFileTest, AFolderThatRefusesThumbnailsHoldsNoMoreOfThemAndTheSaveStopsAtTheFirst) {
    constexpr int kStored = 4, kRefusals = 1 << 30;
    const int count = static_cast<int>(CPlayList::kHeldThumbnails) + 3 * CPlayList::kNearRows;
    auto picture = [&](int i) { return folder.file("p" + std::to_string(i % kStored) + ".png"); };
    for (int i = 0; i < kStored; ++i) WritePicture(picture(i), 32, 24, 0x102030u * (i + 1));
    const std::string path = folder.file("PlaylistImages.pst");
    list.SetStoreFile(path);
    for (int i = 0; i < kStored; ++i)
        list.InsertItem(CPlayListItemRef::Make<CImagePlayListItem>(list, picture(i), 5000), i);
    list.Init();
    auto stored = [&] {
        for (int i = 0; i < kStored; ++i)
            if (list.GetItem(i)->GetStoredThumbnail().empty()) return false;
        return true;
    };
    ASSERT_TRUE(testsupport::WaitUntil(stored, kThumbnailWait)) << "the first thumbnails written";
    ASSERT_TRUE(list.Save(path));
    const std::string storedList = testsupport::ReadFile(path);
    const std::vector<uint32_t> storedColours = StoredColours(path);
    ASSERT_EQ(storedColours.size(), size_t(kStored));

    platform::testing::FailNextSafeWrites(kRefusals);
    for (int i = kStored; i < count; ++i)
        list.InsertItem(CPlayListItemRef::Make<CImagePlayListItem>(list, picture(i), 5000), i);
    auto held = [&] {
        size_t inMemory = 0;
        for (int i = 0; i < count; ++i) inMemory += list.GetItem(i)->HeldThumbnail() != nullptr;
        return inMemory;
    };
    for (int i = kStored; i < count; ++i) ASSERT_TRUE(WaitForThumbnail(list, i)) << "row " << i << " shown";
    // With the one made last, whose write may be under way.
    EXPECT_LE(held(), CPlayList::kHeldThumbnails + 1);
    EXPECT_EQ(list.GetItem(kStored)->HeldThumbnail(), nullptr) << "the row shown first is still held";
    ASSERT_TRUE(WaitForThumbnail(list, kStored)) << "a row let go was not made again when shown";
    EXPECT_EQ(ColourOf(*list.GetItem(kStored)->GetThumbnail()), 0x102030u);

    // As at the end: the thread stopped, the save writes the thumbnails held.
    list.StopThumbnails();
    platform::testing::FailNextSafeWrites(kRefusals);
    std::string reason;
    EXPECT_FALSE(list.Save(path, &reason));
    EXPECT_EQ(kRefusals - platform::testing::FailNextSafeWrites(0), 1) << "writes the save tried";
    EXPECT_NE(reason.find(std::strerror(ENOSPC)), std::string::npos) << reason;
    EXPECT_EQ(testsupport::ReadFile(path), storedList);
    EXPECT_EQ(StoredColours(path), storedColours);
}

// Anyone who may write where a list is saved can plant links among its files: a save wrote the
// record of its thumbnails into the file a link named, wrote its thumbnails into the folder a
// linked "<list>_files" named and removed the thumbnail-like files there. Now the record is
// a file of its own, a linked folder gets nothing and loses nothing, and the save says why.
TEST_F(PlayListFileTest, ASaveWritesAndRemovesNothingThroughALinkAmongItsFiles) {
    const std::string users = folder.file("users");
    std::filesystem::create_directory(users);
    const std::map<std::string, std::string> usersFiles = {{"victim.txt", "the user's text"},
                                                           {"t0123456789abcdef.png", "the user's picture"},
                                                           {"thumbail1.png", "the user's other picture"},
                                                           {".tmp-qwerty", "the user's note"}};
    auto usersFolder = [&] {
        std::map<std::string, std::string> there;
        for (const auto& entry : std::filesystem::directory_iterator(users))
            there[entry.path().filename().string()] = testsupport::ReadFile(entry.path().string());
        return there;
    };
    constexpr int kRows = 3;
    for (int i = 0; i < kRows; ++i) {
        const std::string picture = folder.file("p" + std::to_string(i) + ".png");
        WritePicture(picture, 32, 24, 0x405060u * uint32_t(i + 1));
        list.InsertItem(CPlayListItemRef::Make<CImagePlayListItem>(list, picture, 5000), i);
    }
    list.Init();
    for (int i = 0; i < kRows; ++i) ASSERT_TRUE(WaitForThumbnail(list, i)) << i;
    list.StopThumbnails();

    enum class Planted { kRecord, kFolder };
    for (const Planted planted : {Planted::kRecord, Planted::kFolder}) {
        SCOPED_TRACE(int(planted));
        std::filesystem::remove_all(users);
        std::filesystem::create_directory(users);
        for (const auto& [name, contents] : usersFiles) testsupport::WriteFile(users + "/" + name, contents);
        const std::string path = folder.file(planted == Planted::kRecord ? "Shared.pzl" : "PlaylistImages.pst");
        const std::string files = PlayListFile::ThumbnailFolder(path);
        std::filesystem::remove_all(files);
        if (planted == Planted::kRecord) {
            std::filesystem::create_directory(files);
            std::filesystem::create_symlink(users + "/victim.txt", files + "/.unsaved-thumbnails");
        } else {
            std::filesystem::create_symlink(users, files);
        }
        std::string reason;
        const bool saved = list.Save(path, &reason);
        EXPECT_EQ(usersFolder(), usersFiles);
        if (planted == Planted::kRecord) {
            EXPECT_TRUE(saved) << reason;
            EXPECT_EQ(StoredColours(path), (std::vector<uint32_t>{0x405060u, 0x80a0c0u, 0xc0f120u}));
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(files + "/.unsaved-thumbnails")));
        } else {
            EXPECT_FALSE(saved);
            EXPECT_NE(reason.find("symbolic link"), std::string::npos) << reason;
            EXPECT_FALSE(std::filesystem::exists(path));
        }
    }
}

// The snapshot list named its pictures by whole paths, so a profile copied to another home (or
// restored as another user) named pictures where they no longer were. Its rows are named in the
// snapshot folder now; whole paths of an earlier version, here or in a snapshot folder of
// another home, are read from the folder, and the list is written anew in the new form once.
TEST_F(PlayListFileTest, TheSnapshotListNamesItsPicturesInTheSnapshotFolder) {
    const testsupport::ScopedEnv data("XDG_DATA_HOME", folder.file("data"));
    const std::string snapshots = PlayListFile::SnapshotFolder();
    EXPECT_EQ(snapshots, folder.file("data") + "/Pelzora/Snapshots");
    const std::string path = folder.file("PlaylistSnapshots.pst");
    CPlayList written{clock.clock()};
    written.SetName(CImagePlayListItem::kSnapshotPlayListName);
    written.InsertItem(CPlayListItemRef::Make<CImagePlayListItem>(written, snapshots + "/0.png", 2000), 0);
    written.InsertItem(CPlayListItemRef::Make<CImagePlayListItem>(written, folder.file("elsewhere/3.png"), 2000), 1);
    ASSERT_TRUE(written.Save(path));
    const std::string inFolder = testsupport::ReadFile(path);
    EXPECT_NE(inFolder.find("Name=\"0.png\""), std::string::npos) << inFolder;
    EXPECT_NE(inFolder.find("Name=\"" + folder.file("elsewhere/3.png") + "\""), std::string::npos) << inFolder;

    struct Case {
        const char* stored;
        std::string read;
        bool rewritten;
    } cases[] = {
        {"0.png", snapshots + "/0.png", false},
        {"/home/someone/.local/share/Pelzora/Snapshots/0.png", snapshots + "/0.png", true},
        {"/home/someone/.local/share/Pelzora/Snapshots/notes.png", "/home/someone/.local/share/Pelzora/Snapshots/notes.png", false},
        {"/home/someone/Pictures/0.png", "/home/someone/Pictures/0.png", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        testsupport::WriteFile(path, "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PlayList ActiveItemIndex=\"-1\">\n"
                                     "<PlayListItems>\n<PlayListItem Type=\"Image\" Name=\"" + std::string(c.stored) +
                                     "\" Duration=\"2000\" CurPos=\"0\" />\n</PlayListItems>\n</PlayList>\n");
        CPlayList read{clock.clock()};
        read.SetName(CImagePlayListItem::kSnapshotPlayListName);
        PlayListFile::Form form;
        PlayListRead reading(path);
        ASSERT_TRUE(PlayListFile::Load(read, reading, nullptr, &form));
        ASSERT_EQ(read.GetItemCount(), 1);
        EXPECT_EQ(read.GetItem(0)->GetName(), c.read);
        const std::string before = testsupport::ReadFile(path);
        ASSERT_TRUE(PlayListFile::Save(read, path, nullptr, &form));
        EXPECT_EQ(testsupport::ReadFile(path) != before, c.rewritten);
        if (c.rewritten) EXPECT_NE(testsupport::ReadFile(path).find("Name=\"0.png\""), std::string::npos);
    }
    // Other lists keep their names as they are.
    CPlayList stills{clock.clock()};
    stills.InsertItem(CPlayListItemRef::Make<CImagePlayListItem>(stills, snapshots + "/0.png", 2000), 0);
    ASSERT_TRUE(stills.Save(path));
    EXPECT_NE(testsupport::ReadFile(path).find("Name=\"" + snapshots + "/0.png\""), std::string::npos);
}

}  // namespace
