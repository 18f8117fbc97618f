#include "app/Utilities.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "tests/common/TestSupport.h"

using testsupport::TempFolder;
using testsupport::WriteFile;

namespace {

TEST(FitRectKeepAspect, Examples) {
    struct Case {
        int sw, sh, tw, th;
        bool fill;
        RectLTRB expected;
    } cases[] = {
        {640, 480, 320, 320, false, {0, 40, 320, 280}},
        {100, 50, 320, 240, false, {110, 95, 210, 145}},
        {100, 50, 320, 240, true, {0, 40, 320, 200}},
        {320, 240, 320, 240, false, {0, 0, 320, 240}},   // exactly the target's size
        {320, 240, 320, 240, true, {0, 0, 320, 240}},
        {1280, 720, 640, 480, false, {0, 60, 640, 420}},
        {101, 50, 320, 240, true, {0, 41, 320, 199}},    // odd remainder: one pixel larger
        {50, 100, 320, 240, true, {100, 0, 220, 240}},   // tall source
        {300, 100, 320, 240, false, {10, 70, 310, 170}}, // smaller in both, kept
        {400, 100, 320, 240, false, {0, 80, 320, 160}},  // wider only: scaled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " in " << c.tw << "x" << c.th << " fill " << c.fill);
        EXPECT_EQ(FitRectKeepAspect(c.sw, c.sh, c.tw, c.th, c.fill), c.expected);
    }
}

TEST(Folders, ParentFolder) {
    struct Case {
        const char* path;
        const char* parent;
    } cases[] = {
        {"/opt/Program Files/App/", "/opt/Program Files/"},
        {"/opt/App/bin/", "/opt/App/"},
        {"/App/", "/"},
        {"/", "/"},
        {"/opt/App/data/file.png", "/opt/App/data/"},
        {"name/", "name"},
        {"name", "name"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(GetParentFolder(c.path), c.parent) << c.path;
}

TEST(Folders, AppFolderIsTheProgramsFolder) {
    std::string folder = GetAppFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_NE(folder.substr(folder.size() - 2), "//");
    EXPECT_TRUE(std::filesystem::exists(folder + "app_utils_tests"));
    EXPECT_EQ(GetAppFolderNoBackslash() + "/", folder);
}

TEST(Folders, SpecialFoldersFollowXdgAndAreCreated) {
    TempFolder home;
    std::string state = home.file("state/deeper"), data = home.file("data");
    testsupport::ScopedEnv stateHome("XDG_STATE_HOME", state);
    testsupport::ScopedEnv dataHome("XDG_DATA_HOME", data);
    EXPECT_EQ(GetSpecialFolder(true), state);
    EXPECT_EQ(GetSpecialFolder(false), data);
    EXPECT_TRUE(std::filesystem::is_directory(state));
    EXPECT_TRUE(std::filesystem::is_directory(data));
}

TEST(Folders, CreateFolderRecursive) {
    TempFolder folder;
    EXPECT_TRUE(CreateFolderRecursive(folder.file("a/b/c")));
    EXPECT_TRUE(std::filesystem::is_directory(folder.file("a/b/c")));
    EXPECT_TRUE(CreateFolderRecursive(folder.file("a/b/c")));  // already there
    WriteFile(folder.file("file"), "x");
    EXPECT_FALSE(CreateFolderRecursive(folder.file("file/sub")));
    EXPECT_FALSE(CreateFolderRecursive(folder.file("file")));  // a file is not a folder

    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    EXPECT_TRUE(CreateFolderRecursive("relative"));
    EXPECT_FALSE(CreateFolderRecursive("missing/relative"));  // only the last folder of a relative path
    std::filesystem::current_path(previous);
}

TEST(Folders, OsDescriptionNamesTheSystem) {
    std::string description = GetOSDescription();
    EXPECT_NE(description.find(" v."), std::string::npos) << description;
    EXPECT_NE(description.find(" build "), std::string::npos) << description;
}

TEST(Folders, DeleteFolderRemovesEverythingButNotThroughLinks) {
    TempFolder folder, outside;
    WriteFile(outside.file("keep"), "x");
    std::filesystem::create_directories(folder.file("victim/sub"));
    WriteFile(folder.file("victim/sub/file"), "x");
    std::filesystem::create_directory_symlink(outside.path(), folder.file("victim/link"));
    EXPECT_TRUE(DeleteFolder(folder.file("victim")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("victim")));
    EXPECT_TRUE(std::filesystem::exists(outside.file("keep")));
    EXPECT_FALSE(DeleteFolder(folder.file("victim")));  // gone already
    EXPECT_FALSE(DeleteFolder(""));
    EXPECT_FALSE(DeleteFolder("/"));
    EXPECT_FALSE(DeleteFolder("//"));
}

TEST(Images, CreateImageHeaderOverForeignPixels) {
    std::vector<uint8_t> pixels(5 * 3 * 2);
    FrameView packed = CreateImageHeader(pixels.data(), 5, 2, 1);
    EXPECT_EQ(packed.data(), pixels.data());
    EXPECT_EQ(packed.stride(), 15);
    EXPECT_EQ(CreateImageHeader(pixels.data(), 5, 2).stride(), 16);
    EXPECT_TRUE(CreateImageHeader(nullptr, 5, 2).empty());
    EXPECT_TRUE(CreateImageHeader(pixels.data(), 0, 2).empty());
    EXPECT_TRUE(CreateImageHeader(pixels.data(), 5, 2, 3).empty());
}

// A 4×2 frame whose pixels are all (b, g, r).
Frame Filled(int width, int height, uint8_t b, uint8_t g, uint8_t r) {
    Frame frame(width, height);
    frame.fill(b, g, r);
    return frame;
}

TEST(Images, PasteScalesIntoTheRectangle) {
    Frame source = Filled(2, 2, 10, 20, 30), target = Filled(8, 6, 0, 0, 0);
    PasteImage(source.view(), target.view(), 2, 1, 4, 3);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            bool inside = x >= 2 && x < 6 && y >= 1 && y < 4;
            EXPECT_EQ(target.view().pixel(x, y)[2], inside ? 30 : 0) << x << "," << y;
        }
    // A rectangle that leaves the destination changes nothing.
    Frame untouched = Filled(8, 6, 1, 1, 1);
    for (auto [x, y, w, h] : {std::array{5, 0, 4, 2}, {0, 5, 2, 2}, {-1, 0, 2, 2}, {0, 0, 0, 2}}) {
        PasteImage(source.view(), untouched.view(), x, y, w, h);
    }
    EXPECT_EQ(untouched.view().pixel(7, 5)[0], 1);
    EXPECT_EQ(untouched.view().pixel(0, 0)[0], 1);
}

TEST(Images, PasteBlendsRgbaByItsAlpha) {
    // Source pixels R,G,B,A with alpha 255, 0, 128 and 1 over a destination of B,G,R 100,150,200.
    std::vector<uint8_t> rgba = {10, 20, 30, 255, 10, 20, 30, 0, 10, 20, 30, 128, 255, 255, 255, 1};
    Frame target = Filled(6, 3, 100, 150, 200);
    PasteImage(RgbaImageView{rgba.data(), 4, 1, 16}, target.view(), 1, 2, 4, 1);
    auto pixel = [&](int x, int y) {
        const uint8_t* p = target.view().pixel(x, y);
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(pixel(1, 2), (std::array<int, 3>{30, 20, 10}));
    EXPECT_EQ(pixel(2, 2), (std::array<int, 3>{100, 150, 200}));
    // 30·128/255 = 15 and 100·127/255 = 49, each truncated on its own; likewise for G and R.
    EXPECT_EQ(pixel(3, 2), (std::array<int, 3>{64, 84, 104}));
    // 255·1/255 = 1 and 100·254/255 = 99.6, truncated: the sum stays 100.
    EXPECT_EQ(pixel(4, 2), (std::array<int, 3>{100, 150, 200}));
    EXPECT_EQ(pixel(0, 2), (std::array<int, 3>{100, 150, 200}));
    EXPECT_EQ(pixel(5, 2), (std::array<int, 3>{100, 150, 200}));
    EXPECT_EQ(pixel(1, 1), (std::array<int, 3>{100, 150, 200}));

    // A source smaller than the rectangle changes nothing.
    PasteImage(RgbaImageView{rgba.data(), 4, 1, 16}, target.view(), 0, 0, 4, 2);
    EXPECT_EQ(pixel(0, 0), (std::array<int, 3>{100, 150, 200}));
}

TEST(Images, PasteBlendsEveryPixelOfLongRowsExactly) {
    // Rows long enough for the wide path and its tail, at an odd offset, with varied pixels.
    const int width = 101, height = 3;
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4 + 4);
    uint32_t seed = 12345;
    for (uint8_t& byte : rgba) byte = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    Frame target(width + 7, height + 1);
    uint8_t* bytes = target.data();
    for (size_t i = 0; i < target.byteSize(); ++i) bytes[i] = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    Frame before = target.clone();
    PasteImage(RgbaImageView{rgba.data(), width, height, width * 4 + 1}, target.view(), 3, 1, width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* s = rgba.data() + y * (width * 4 + 1) + x * 4;
            const uint8_t* d = before.view().pixel(x + 3, y + 1);
            const uint8_t* out = target.view().pixel(x + 3, y + 1);
            for (int c = 0; c < 3; ++c) {
                int expected = s[2 - c] * s[3] / 255 + d[c] * (255 - s[3]) / 255;
                ASSERT_EQ(out[c], expected) << "pixel " << x << "," << y << " channel " << c;
            }
        }
    EXPECT_EQ(target.view().pixel(2, 1)[0], before.view().pixel(2, 1)[0]);
    EXPECT_EQ(target.view().pixel(3 + width, 1)[0], before.view().pixel(3 + width, 1)[0]);
}

// Records what QDesktopServices would open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.push_back(url); }
};

TEST(Shell, OpenUrlAndExploreFolderHandOnTheRightAddress) {
    UrlRecorder recorder;
    for (const char* scheme : {"http", "https", "file"}) QDesktopServices::setUrlHandler(scheme, &recorder, "open");
    EXPECT_TRUE(OpenURL("  example.org/page  "));
    EXPECT_TRUE(OpenURL("https://example.org/a?b=c"));
    EXPECT_TRUE(OpenURL("HTTP://example.org/"));
    TempFolder folder;
    std::string spaced = folder.file("with spaces/and more");
    std::filesystem::create_directories(spaced);
    EXPECT_TRUE(ExploreFolder(spaced));
    for (const char* scheme : {"http", "https", "file"}) QDesktopServices::unsetUrlHandler(scheme);

    ASSERT_EQ(recorder.urls.size(), 4u);
    EXPECT_EQ(recorder.urls[0].toString(), "http://example.org/page");
    EXPECT_EQ(recorder.urls[1].toString(), "https://example.org/a?b=c");
    // An upper-case scheme is not taken for one: "http://" goes in front, "HTTP" becomes the host.
    EXPECT_EQ(recorder.urls[2].host().toStdString(), "http");
    EXPECT_TRUE(recorder.urls[3].isLocalFile());
    EXPECT_EQ(recorder.urls[3].toLocalFile().toStdString(), spaced);
}

}  // namespace

#include "UtilitiesTest.moc"
