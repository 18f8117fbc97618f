// The background and face-accessories package effects on the real library: checking a user's
// files, the packages made from them (and from an object picture), the shared background settings, the snapshot and its
// requests to the main window, thumbnails, and both kinds loaded by the catalogue and run in
// the output stack.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "app/CoverScale.h"
#include "app/XmlProfile.h"
#include "effects/BackgroundEffect.h"
#include "effects/EffectCategory.h"
#include "effects/EffectLibrary.h"
#include "effects/EffectPacker.h"
#include "effects/EffectSubCategory.h"
#include "effects/FaceAccessoriesEffect.h"
#include "effects/ObjectEffect.h"
#include "pipeline/EffectStack.h"
#include "platform/SafeFile.h"
#include "tests/effects/glimmet/GlimmetTestFrames.h"
#include "tests/glimmet/FacePicture.h"

namespace fs = std::filesystem;

namespace {

// A PNG of one colour, with trailing bytes up to `fileSize` when that is larger.
std::string WritePicture(const std::string& path, int width, int height, QColor colour, size_t fileSize = 0) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    if (fs::file_size(path) < fileSize) fs::resize_file(path, fileSize);
    return path;
}

std::string WriteBytes(const std::string& path, size_t size) {
    std::ofstream(path, std::ios::binary).close();
    fs::resize_file(path, size);
    return path;
}

// Each kind of package the user makes from a picture, made from `picture`.
struct PackageKind {
    const char* name;
    std::function<std::unique_ptr<CBasePZFEffect>()> make;
};
std::vector<PackageKind> PackageKinds(const std::string& picture) {
    return {
        {"background", [=] { return std::make_unique<CBackgroundEffect>(picture, "Static", nullptr); }},
        {"face accessory", [=] { return std::make_unique<CFaceAccessoriesEffect>(picture, "Hats"); }},
        {"object", [=] { return std::make_unique<CObjectEffect>(picture, "Mine"); }},
    };
}

// A package in the user's effect library, from files of a folder.
std::string MakePackage(const std::string& name, const std::map<std::string, std::string>& files) {
    const std::string folder = CEffectLibrary::GetUserLibraryFolder() + "/" + name;
    fs::create_directories(folder);
    for (const auto& [file, contents] : files) testsupport::WriteFile(folder + "/" + file, contents);
    EXPECT_EQ(CEffectPacker().WritePackage(folder, 0), 1);
    fs::remove_all(folder);
    return folder + ".pzf";
}

// A PNG of one colour, or of two: the left half `colour`, the right half `right`.
std::string PngBytes(int width, int height, QColor colour, QColor right = QColor()) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    if (right.isValid()) QPainter(&image).fillRect(width / 2, 0, width - width / 2, height, right);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Every frame pixel of one colour, and its B,G,R.
Frame SolidFrame(int width, int height, uint8_t b, uint8_t g, uint8_t r) {
    Frame frame(width, height);
    frame.fill(b, g, r);
    return frame;
}

TEST(PackageEffectFiles, UserFilesAreCheckedBySizeAndDimensions) {
    testsupport::TempFolder folder;
    const std::string corrupted = "The Resource File is corrupted. \nPlease select another.";
    const std::string tooLarge = "You have selected a file with the size larger than 3Mb.";
    const std::string tooWide = "You have selected an image with the dimension larger than 3000x2000.";
    struct Case {
        std::string path, subCategory, message;
    };
    const Case cases[] = {
        {WritePicture(folder.file("3mb.png"), 8, 8, Qt::red, 3145728), "Static", ""},
        {WritePicture(folder.file("3mb1.png"), 8, 8, Qt::red, 3145729), "Static", tooLarge},
        {WritePicture(folder.file("big.png"), 3000, 2000, Qt::red), "Static", ""},
        {WritePicture(folder.file("wide.png"), 3001, 2000, Qt::red), "Static", tooWide},
        {WritePicture(folder.file("high.png"), 3000, 2001, Qt::red), "Static", tooWide},
        {WriteBytes(folder.file("text.png"), 100), "Static", corrupted},
        {folder.file("missing.png"), "Static", corrupted},
        {WriteBytes(folder.file("10mb.avi"), 10485760), "Dynamic", ""},
        {WriteBytes(folder.file("10mb1.avi"), 10485761), "Dynamic", "The file size is larger than the maximum allowed (10 Mb)."},
        {folder.file("missing.avi"), "Dynamic", corrupted},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CBackgroundEffect::ValidateResourceFile(c.path, c.subCategory), c.message) << c.path;
        if (c.subCategory == "Static") {
            EXPECT_EQ(CFaceAccessoriesEffect::ValidateResourceFile(c.path), c.message) << c.path;
        }
    }
}

// A user's picture becomes a package beside the emptied "NewEffect" folder: a background
// 640 × 480 with its preview, a face accessory at the size the library takes for it.
TEST(PackageEffectFiles, UserPicturesArePackedForTheirSubCategory) {
    testsupport::TempFolder folder;
    const std::string picture = WritePicture(folder.file("mine.png"), 300, 200, QColor(10, 200, 30, 128));
    const std::string packagePath = GetSpecialFolder(true) + "/Pelzora/NewEffect.pzf";
    {
        CBackgroundEffect background(picture, "Static", nullptr);
        const CPZFPackageFile* package = background.GetPackageFile();
        ASSERT_TRUE(package->IsValid());
        EXPECT_EQ(package->GetFilePath(), packagePath);
        EXPECT_FALSE(fs::exists(GetSpecialFolder(true) + "/Pelzora/NewEffect"));
        PZFPackageInfo info;
        package->GetInfo(info);
        EXPECT_EQ(info.type, 1);
        EXPECT_EQ(info.category, 0);
        EXPECT_EQ(info.user_made, 1);
        QImage image;
        ASSERT_TRUE(package->GetImage("", "background.jpg", image));
        EXPECT_EQ(image.size(), QSize(640, 480));
        const QRgb flattened = image.pixel(320, 240);  // half green over white
        EXPECT_GT(qRed(flattened), 100);
        EXPECT_GT(qGreen(flattened), 200);
        ASSERT_TRUE(package->GetPreview(image));
        int width = 0, height = 0;
        FitPreviewSize(300, 200, &width, &height);
        EXPECT_EQ(image.size(), QSize(width, height));
    }
    struct FaceCase {
        const char* subCategory;
        QSize size;
        int maskType;
    };
    for (const FaceCase& c : {FaceCase{"Hats", {200, 190}, 1}, FaceCase{"Eyebrow", {100, 90}, 4}}) {
        CFaceAccessoriesEffect effect(picture, c.subCategory);
        const CPZFPackageFile* package = effect.GetPackageFile();
        ASSERT_TRUE(package->IsValid()) << c.subCategory;
        QImage image;
        ASSERT_TRUE(package->GetImage("", "NewEffect.png", image));
        EXPECT_EQ(image.size(), c.size);
        EXPECT_TRUE(image.hasAlphaChannel());
        EXPECT_EQ(qAlpha(image.pixel(10, 10)), 128);
        std::vector<uint8_t> properties;
        ASSERT_EQ(package->GetEntryData("", "properties", properties), 1);
        EXPECT_EQ(std::string(properties.begin(), properties.end()),
                  "mask_reader_ver=100\r\nmask_type=" + std::to_string(c.maskType));
        PZFPackageInfo info;
        package->GetInfo(info);
        EXPECT_EQ(info.type, 3);
        EXPECT_EQ(effect.GetMaskType(), c.maskType);
    }
    // Neither an unknown sub-category nor a file that is no picture gives a package.
    EXPECT_FALSE(CFaceAccessoriesEffect(picture, "Noses").GetPackageFile()->IsValid());
    EXPECT_FALSE(CFaceAccessoriesEffect(WriteBytes(folder.file("x.png"), 10), "Hats").GetPackageFile()->IsValid());
    EXPECT_FALSE(CBackgroundEffect(WriteBytes(folder.file("y.png"), 10), "Static", nullptr).GetPackageFile()->IsValid());
}

// A package made from the user's picture whose files cannot be written (a full disk): the
// effect has no package and says why with the system's reason, nothing half-made stays, and
// the package of an earlier run is not taken for the new one. The disk fills at the first file
// (the rest would pack without it) or for every file (nothing to pack).
TEST(PackageEffectFiles, APackageThatCannotBeWrittenSaysWhyAndLeavesNothing) {
    testsupport::TempFolder folder;
    const std::string picture = WritePicture(folder.file("mine.png"), 300, 200, QColor(10, 200, 30));
    const std::string pelzora = GetSpecialFolder(true) + "/Pelzora";
    const std::string packagePath = pelzora + "/NewEffect.pzf";
    for (const PackageKind& kind : PackageKinds(picture)) {
        for (const int failingWrites : {1, 1000}) {
            SCOPED_TRACE(std::string(kind.name) + ", failing writes: " + std::to_string(failingWrites));
            ASSERT_TRUE(kind.make()->GetPackageFile()->IsValid()) << "an earlier run's package";
            const std::string earlier = testsupport::ReadFile(packagePath);
            platform::testing::FailNextSafeWrites(failingWrites);
            const std::unique_ptr<CBasePZFEffect> effect = kind.make();
            platform::testing::FailNextSafeWrites(0);
            EXPECT_FALSE(effect->GetPackageFile()->IsValid());
            EXPECT_NE(effect->GetBuildFailure().find(std::strerror(ENOSPC)), std::string::npos)
                << effect->GetBuildFailure();
            EXPECT_FALSE(fs::exists(pelzora + "/NewEffect"));
            for (const auto& entry : fs::directory_iterator(pelzora))
                EXPECT_EQ(entry.path().filename().string().rfind(".tmp-", 0), std::string::npos) << entry.path();
            EXPECT_TRUE(testsupport::ReadFile(packagePath) == earlier) << "the earlier package changed";
        }
    }
}

// The local data folder's "Pelzora" is a file, so no package can be made there: each kind says
// why with the system's reason and leaves the file as it was.
TEST(PackageEffectFiles, APackageWithNoFolderToBeMadeInSaysWhy) {
    testsupport::TempFolder folder;
    const std::string picture = WritePicture(folder.file("mine.png"), 300, 200, QColor(10, 200, 30));
    const std::string pelzora = GetSpecialFolder(true) + "/Pelzora";
    const std::string aside = pelzora + ".aside";
    if (fs::exists(pelzora)) fs::rename(pelzora, aside);
    testsupport::WriteFile(pelzora, "not a folder");
    for (const PackageKind& kind : PackageKinds(picture)) {
        SCOPED_TRACE(kind.name);
        const std::unique_ptr<CBasePZFEffect> effect = kind.make();
        EXPECT_FALSE(effect->GetPackageFile()->IsValid());
        EXPECT_NE(effect->GetBuildFailure().find(pelzora + ": " + std::strerror(EEXIST)), std::string::npos)
            << effect->GetBuildFailure();
        EXPECT_EQ(testsupport::ReadFile(pelzora), "not a folder");
    }
    fs::remove(pelzora);
    if (fs::exists(aside)) fs::rename(aside, pelzora);
}

TEST(PackageEffectFiles, FacePropertiesAreReadAsTheirKeysSay) {
    struct Case {
        std::string text;
        int type, version, mode;
    };
    const Case cases[] = {
        {"mask_reader_ver=100\r\nmask_type=3", 3, 100, 0},
        {"mask_type=1\r\nmask_reader_ver=100\r\nanonymous_type=2", 1, 100, 2},
        {"mask_type= -4\r\nmask_reader_ver=x100", -4, 0, 0},
        {"MASK_TYPE=3\r\nmask_type", 0, 0, 0},
        {std::string("mask_type=8\0mask_reader_ver=100", 31), 8, 0, 0},
        {"", 0, 0, 0},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::string name = "face" + std::to_string(index++);
        const std::string path = MakePackage(name, {{"InternalProperties", "type_id=4\ncategory_id=10\n"},
                                                    {"properties", c.text},
                                                    {"mask.png", PngBytes(200, 190, Qt::blue)}});
        CFaceAccessoriesEffect effect(nullptr, "Face accessories", name, "", 0, path, 0);
        EXPECT_EQ(effect.GetMaskType(), c.type) << c.text;
        EXPECT_EQ(effect.GetMaskReaderVersion(), c.version) << c.text;
        EXPECT_EQ(effect.GetObscureMode(), c.mode) << c.text;
    }
    const std::string bare = MakePackage("bare", {{"InternalProperties", "type_id=4\ncategory_id=10\n"},
                                                  {"mask.png", PngBytes(200, 190, Qt::blue)}});
    CFaceAccessoriesEffect effect(nullptr, "Face accessories", "bare", "", 0, bare, 0);
    EXPECT_EQ(effect.GetMaskType(), 0);
    FreshGlimmet glimmet;
    CFaceAccessoriesEffect started(nullptr, "Face accessories", "bare", "", 0, bare, 0, &glimmet.binding());
    EXPECT_EQ(started.Start(), 0);  // type 0: the library refuses the mask
}

// A new frame size re-initialises the library and hands it the mask again.
TEST(PackageEffectFiles, AFaceAccessoryFollowsTheFrameSize) {
    const std::string path = MakePackage("Cap", {{"InternalProperties", "type_id=4\ncategory_id=10\n"},
                                                 {"properties", "mask_reader_ver=100\r\nmask_type=1"},
                                                 {"cap.png", PngBytes(200, 190, Qt::green)}});
    FreshGlimmet glimmet;
    CFaceAccessoriesEffect effect(nullptr, "Face accessories", "Cap", "", 0, path, 0, &glimmet.binding());
    Frame frame = IndexFrame(320, 180);
    EXPECT_EQ(glimmet.binding().ProcessMask(frame.view(), 0), 0);  // no mask yet
    ASSERT_EQ(effect.SetFrameSize(0, 0, 320, 240), 1);
    ASSERT_EQ(effect.Start(), 1);
    ASSERT_EQ(effect.SetFrameSize(320, 240, 320, 180), 1);
    int width = 0, height = 0;
    glimmet.binding().GetFrameSize(&width, &height);
    EXPECT_EQ(std::pair(width, height), std::pair(320, 180));
    EXPECT_EQ(effect.ProcessFrame(frame.view()), 1);
    EXPECT_EQ(glimmet.binding().ProcessMask(frame.view(), 0), 1);
    EXPECT_TRUE(SameBytes(frame, IndexFrame(320, 180)));  // no face
}

TEST(PackageEffectFiles, AFaceAccessoryIsDrawnTheRightWayUp) {
    QImage halves(200, 190, QImage::Format_ARGB32);
    halves.fill(Qt::red);
    QPainter(&halves).fillRect(0, 95, 200, 95, Qt::blue);  // the lower half blue
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    halves.save(&buffer, "PNG");
    const std::string path = MakePackage("Halves", {{"InternalProperties", "type_id=4\ncategory_id=10\n"},
                                                    {"properties", "mask_reader_ver=100\r\nmask_type=1"},
                                                    {"halves.png", png.toStdString()}});
    FreshGlimmet glimmet;
    CFaceAccessoriesEffect effect(nullptr, "Face accessories", "Halves", "", 0, path, 0, &glimmet.binding());
    ASSERT_EQ(effect.SetFrameSize(0, 0, 320, 240), 1);
    ASSERT_EQ(effect.Start(), 1);
    // The face photograph as a frame: rows bottom first.
    cv::Mat upright = facepicture::FaceCrop(320, 240);
    Frame frame(320, 240);
    for (int i = 0; i < 10; ++i) {
        for (int y = 0; y < 240; ++y) std::memcpy(frame.view().row(239 - y), upright.ptr(y), 320 * 3);
        ASSERT_EQ(effect.ProcessFrame(frame.view()), 1);
    }
    // Where the mask's red and blue landed, in picture rows from the top.
    double redRows = 0, blueRows = 0;
    int reds = 0, blues = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint8_t* p = frame.view().pixel(x, 239 - y);
            if (p[2] > 200 && p[1] < 40 && p[0] < 40) redRows += y, ++reds;
            if (p[0] > 200 && p[1] < 40 && p[2] < 40) blueRows += y, ++blues;
        }
    ASSERT_GT(reds, 100) << "the mask was drawn";
    ASSERT_GT(blues, 100);
    EXPECT_LT(redRows / reds, blueRows / blues) << "the picture's top half above its lower half";
}

TEST(PackageEffectFiles, TheSnakeColourIsFourBytesOrBlack) {
    testsupport::TempFolder folder;
    CXmlProfile profile;
    profile.Open(folder.file("profile.xml"), 1);
    CBackgroundEffect::EnableSnake(1);
    CBackgroundEffect::SetClipLine(25);
    CBackgroundEffect::SetSnakeColor(0x0000FF);
    CBackgroundEffect::SaveBackgroundProfile(&profile);
    CBackgroundEffect::EnableSnake(0);
    CBackgroundEffect::SetClipLine(0);
    CBackgroundEffect::SetSnakeColor(0);
    CBackgroundEffect::LoadBackgroundProfile(&profile);
    EXPECT_EQ(CBackgroundEffect::IsSnakeEnabled(), 1);
    EXPECT_EQ(CBackgroundEffect::GetClipLine(), 25);
    EXPECT_EQ(CBackgroundEffect::GetSnakeColor(), 0x0000FFu);

    const uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    profile.SetBinary("BackgroundProfile", "SnakeColor", eight, sizeof eight);
    CBackgroundEffect::LoadBackgroundProfile(&profile);
    EXPECT_EQ(CBackgroundEffect::GetSnakeColor(), 0u);
    CBackgroundEffect::SetSnakeColor(0x123456);
    CXmlProfile empty;
    empty.Open(folder.file("empty.xml"), 1);
    CBackgroundEffect::LoadBackgroundProfile(&empty);
    EXPECT_EQ(CBackgroundEffect::GetSnakeColor(), 0u);
    EXPECT_EQ(CBackgroundEffect::IsSnakeEnabled(), 0);
}

// The main window as the output stack's host gives it, recording what reaches it.
class RecordingHost : public IEffectStackHost {
public:
    RecordingHost()
        : window([this](Message& message) {
              if (message.id == WM_SNAPSHOT_NEEDED) snapshotRequests.push_back(int(message.wParam));
              return LResult(0);
          }) {}
    CEffectLibrary* GetEffectLibrary() override { return library; }
    WindowHandle GetMainWindow() override { return window.handle(); }
    void CaptureMouse(WindowHandle) override {}
    void ReleaseMouseCapture() override {}
    // The requests posted since the last call.
    std::vector<int> Requests() {
        QCoreApplication::processEvents();
        return std::exchange(snapshotRequests, {});
    }
    CEffectLibrary* library = nullptr;
    FunctionMessageTarget window;
    std::vector<int> snapshotRequests;
};

// A catalogue with the output stack and one still background package.
class BackgroundFixture : public ::testing::Test {
protected:
    static constexpr int kWidth = 320, kHeight = 240;
    void SetUp() override {
        CBackgroundEffect::SetBackgroundSnapshot(Frame(), 0, 0);
        CBackgroundEffect::EnableSnake(0);
        CBackgroundEffect::SetClipLine(0);
        host.library = &catalogue;
        catalogue.SetOutputStack(&stack);
        path = MakePackage("Beach", {{"InternalProperties", "type_id=2\ncategory_id=1\n"},
                                     {"beach.png", PngBytes(64, 48, QColor(0, 0, 250))}});
        ASSERT_EQ(catalogue.Init(), 1);
        statics = catalogue.FindCategory("Backgrounds")->FindSubCategory("Static");
    }
    void TearDown() override { CBackgroundEffect::SetBackgroundSnapshot(Frame(), 0, 0); }
    std::unique_ptr<CBackgroundEffect> MakeEffect() {
        return std::make_unique<CBackgroundEffect>(statics, "Backgrounds", "Beach", "", 0, path, 0,
                                                   &glimmet.binding(), [this] { return now; });
    }
    // The scene as the snapshot, and the effect started on it.
    void SnapshotAndStart(CBackgroundEffect& effect) {
        CBackgroundEffect::SetBackgroundSnapshot(IndexFrame(kWidth, kHeight), kWidth, kHeight, &glimmet.binding());
        ASSERT_EQ(effect.SetFrameSize(0, 0, kWidth, kHeight), 1);
        ASSERT_EQ(effect.Start(), 1);
    }
    FreshGlimmet glimmet;
    std::recursive_mutex ownerLock;
    RecordingHost host;
    CEffectStack stack{ownerLock, host};
    CEffectLibrary catalogue;
    CEffectSubCategory* statics = nullptr;
    std::string path;
    uint32_t now = 0;
};

// Failing replacements ask for a snapshot 5000 ms after the first failure, then every
// 5000 ms, also when the deadline wraps round to 0; the first success says all is well.
TEST_F(BackgroundFixture, AFailingReplacementAsksForASnapshotEveryFiveSeconds) {
    auto effect = MakeEffect();
    SnapshotAndStart(*effect);
    EXPECT_EQ(CBackgroundEffect::IsSnapshotNeeded(), 0);
    const Frame lit = SolidFrame(kWidth, kHeight, 255, 255, 255);
    auto fail = [&](uint32_t at) {
        now = at;
        Frame frame = lit.clone();
        effect->ProcessFrame(frame.view());
        return host.Requests();
    };
    const uint32_t start = uint32_t(0) - 5000;  // the first deadline is 0
    EXPECT_EQ(fail(start), std::vector<int>{});
    EXPECT_EQ(CBackgroundEffect::IsSnapshotNeeded(), 1);
    EXPECT_EQ(fail(start + 4999), std::vector<int>{});
    EXPECT_EQ(fail(0), std::vector<int>{1});
    EXPECT_EQ(fail(4999), std::vector<int>{});
    EXPECT_EQ(fail(5000), std::vector<int>{1});
    Frame scene = IndexFrame(kWidth, kHeight);
    effect->ProcessFrame(scene.view());
    EXPECT_EQ(host.Requests(), std::vector<int>{0});
    EXPECT_EQ(CBackgroundEffect::IsSnapshotNeeded(), 0);
    EXPECT_EQ(fail(9000), std::vector<int>{});  // a new failure starts a new wait
    EXPECT_EQ(fail(13999), std::vector<int>{});
    EXPECT_EQ(fail(14000), std::vector<int>{1});
}

TEST_F(BackgroundFixture, WithoutASnapshotFramesPassAndNothingIsPosted) {
    auto effect = MakeEffect();
    ASSERT_EQ(effect->SetFrameSize(0, 0, kWidth, kHeight), 1);
    EXPECT_EQ(effect->Start(), 0);  // the library takes no background before a snapshot
    Frame frame = IndexFrame(kWidth, kHeight);
    EXPECT_EQ(effect->ProcessFrame(frame.view()), 1);
    EXPECT_TRUE(SameBytes(frame, IndexFrame(kWidth, kHeight)));
    EXPECT_EQ(host.Requests(), std::vector<int>{});
    EXPECT_EQ(CBackgroundEffect::IsSnapshotNeeded(), 1);
}

// A smooth empty scene: blue grows to the right, green downwards.
Frame GradientFrame(int width, int height) {
    Frame frame(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* pixel = frame.view().pixel(x, y);
            pixel[0] = uint8_t(40 + 160 * x / width), pixel[1] = uint8_t(40 + 160 * y / height), pixel[2] = 90;
        }
    return frame;
}

// A client that comes and goes changes the output size, not the scene: the snapshot follows
// the size (cut and scaled as the camera's picture is), the background goes on being
// replaced, and nothing asks for a new snapshot. Back at the first size the snapshot is the
// one taken, to the byte.
TEST_F(BackgroundFixture, ANewFrameSizeKeepsTheSnapshotAndTheReplacement) {
    auto effect = MakeEffect();
    const Frame scene = GradientFrame(kWidth, kHeight);
    CBackgroundEffect::SetBackgroundSnapshot(scene.clone(), kWidth, kHeight, &glimmet.binding());
    ASSERT_EQ(effect->SetFrameSize(0, 0, kWidth, kHeight), 1);
    ASSERT_EQ(effect->Start(), 1);
    for (auto [width, height] : {std::pair{1280, 720}, std::pair{kWidth, kHeight}, std::pair{320, 180}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        int oldWidth = 0, oldHeight = 0;
        glimmet.binding().GetFrameSize(&oldWidth, &oldHeight);
        EXPECT_EQ(effect->SetFrameSize(oldWidth, oldHeight, width, height), 1);
        EXPECT_TRUE(CBackgroundEffect::HasBackgroundSnapshot());
        Frame frame(width, height);
        ScaleToCover(scene.view().mat(), cv::Size(width, height), cv::INTER_LINEAR_EXACT).copyTo(frame.view().mat());
        effect->ProcessFrame(frame.view());
        const uint8_t* middle = frame.view().pixel(width / 2, height / 2);
        EXPECT_EQ((std::array{int(middle[0]), int(middle[1]), int(middle[2])}), (std::array{250, 0, 0}))
            << "the package's blue replaces the scene";
        EXPECT_EQ(host.Requests(), std::vector<int>{0});
        EXPECT_EQ(CBackgroundEffect::IsSnapshotNeeded(), 0);
        if (width == kWidth && height == kHeight) {
            EXPECT_TRUE(SameBytes(CBackgroundEffect::GetBackgroundSnapshot(), scene));
        }
    }
}

// An empty scene of upright colour bars over a band of blocks, as a test camera films.
Frame BarsFrame(int width, int height) {
    static const uint8_t kColours[][3] = {{190, 190, 190}, {0, 190, 190}, {190, 190, 0}, {0, 190, 0},
                                          {190, 0, 190},   {0, 0, 190},   {190, 0, 0},   {30, 30, 30}};
    Frame frame(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int bar = y < height * 2 / 3 ? x * 8 / width : 7 - x * 4 / width;  // row 0 is the bottom
            std::memcpy(frame.view().pixel(x, y), kColours[bar], 3);
        }
    return frame;
}

// The share of the frame that shows the package's blue.
double BackgroundShare(const Frame& frame) {
    cv::Mat blue;
    cv::inRange(frame.view().mat(), cv::Scalar(250, 0, 0), cv::Scalar(250, 0, 0), blue);
    return double(cv::countNonZero(blue)) / double(frame.width() * frame.height());
}

// At a new output size the layer shows its source's last picture cut to the new shape until
// the source's first picture at that size comes (a camera takes two or three frames to
// change its mode). Both are the empty scene: the background replaces it in each, from the
// first frame, whichever way the shape changes. A source that draws its picture for each
// shape (a test pattern stretched to 352 x 288) is no scene the snapshot shows, and after it
// the source's own pictures are replaced again at once.
TEST_F(BackgroundFixture, TheFirstFramesAtANewSizeAreReplacedAsTheSourcesOwn) {
    auto effect = MakeEffect();
    const Frame scene = BarsFrame(kWidth, kHeight);
    CBackgroundEffect::SetBackgroundSnapshot(scene.clone(), kWidth, kHeight, &glimmet.binding());
    ASSERT_EQ(effect->SetFrameSize(0, 0, kWidth, kHeight), 1);
    ASSERT_EQ(effect->Start(), 1);
    struct Step {
        int width, height;
        bool stretched;  // the source draws its picture for the shape
    };
    Frame last = scene.clone();  // the source's last picture, before the effect
    bool lastIsScene = true;
    for (Step step : {Step{640, 360, false}, Step{kWidth, kHeight, false}, Step{640, 360, false},
                      Step{352, 288, true}, Step{1366, 768, false}, Step{352, 288, false}, Step{1366, 768, false}}) {
        const int width = step.width, height = step.height;
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        int oldWidth = 0, oldHeight = 0;
        glimmet.binding().GetFrameSize(&oldWidth, &oldHeight);
        ASSERT_EQ(effect->SetFrameSize(oldWidth, oldHeight, width, height), 1);
        Frame kept(width, height);
        FitKeptPictureAgain(last.view().mat(), 0, 0, kept.view().mat());
        Frame own(width, height);
        if (step.stretched)
            cv::resize(scene.view().mat(), own.view().mat(), own.view().mat().size(), 0, 0, cv::INTER_LINEAR_EXACT);
        else
            ScaleToCover(scene.view().mat(), cv::Size(width, height), cv::INTER_LINEAR_EXACT)
                .copyTo(own.view().mat());
        for (const Frame* source : {&kept, &kept, &own, &own, &own}) {
            Frame frame = source->clone();
            effect->ProcessFrame(frame.view());
            const bool lastCut = source != &own;
            if (lastCut ? lastIsScene : !step.stretched) {
                EXPECT_GT(BackgroundShare(frame), 0.9) << (lastCut ? "the last picture cut" : "the new picture");
            }
        }
        last = own.clone();
        lastIsScene = !step.stretched;
    }
    EXPECT_EQ(CBackgroundEffect::IsSnapshotNeeded(), 0);
}

// The empty scene as a movie with a dark vignette films it: the bars darkening to nothing at
// the corners.
Frame VignetteFrame(int width, int height) {
    Frame frame = BarsFrame(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double dx = 2.0 * x / width - 1.0, dy = 2.0 * y / height - 1.0;
            const double light = std::max(0.0, 1.0 - 0.5 * (dx * dx + dy * dy));
            uint8_t* pixel = frame.view().pixel(x, y);
            for (int c = 0; c < 3; ++c) pixel[c] = uint8_t(pixel[c] * light);
        }
    return frame;
}

// A movie is fitted between bars into a frame of another shape, where a camera's picture is
// cut to cover it: its snapshot is placed at every client size as the movie is, so the movie
// is replaced from the first frame at each size, in its last picture kept and in its own
// alike, whether the snapshot was taken with bars or without. The bars are black in the
// snapshot and in the frame: background.
TEST_F(BackgroundFixture, AMovieBetweenBarsIsReplacedAtEverySizeFromTheFirstFrame) {
    auto effect = MakeEffect();
    const Frame movie = VignetteFrame(kWidth, kHeight);  // a 4:3 movie's picture
    const OutputSize proportions{640, 480};
    auto place = [&](const Frame& picture, int width, int height) {
        Frame placed(width, height);
        FitKeptPictureAgain(picture.view().mat(), proportions.width, proportions.height, placed.view().mat());
        return placed;
    };
    for (auto [takenWidth, takenHeight] : {std::pair{640, 480}, std::pair{640, 360}}) {
        const std::string taken = "taken at " + std::to_string(takenWidth) + "x" + std::to_string(takenHeight);
        Frame last = place(movie, takenWidth, takenHeight);
        CBackgroundEffect::SetBackgroundSnapshot(last.clone(), takenWidth, takenHeight, &glimmet.binding(),
                                                 proportions);
        effect->Stop();
        ASSERT_EQ(effect->Start(), 1);
        for (auto [width, height] : {std::pair{1280, 720}, std::pair{640, 480}, std::pair{320, 240},
                                     std::pair{1920, 1080}, std::pair{352, 288}, std::pair{1366, 768}}) {
            SCOPED_TRACE(taken + ", shown at " + std::to_string(width) + "x" + std::to_string(height));
            int oldWidth = 0, oldHeight = 0;
            glimmet.binding().GetFrameSize(&oldWidth, &oldHeight);
            ASSERT_EQ(effect->SetFrameSize(oldWidth, oldHeight, width, height), 1);
            const Frame kept = place(last, width, height), own = place(movie, width, height);
            std::vector<double> shares;  // the last picture kept twice, then the new one
            for (const Frame* source : {&kept, &kept, &own, &own, &own}) {
                Frame frame = source->clone();
                effect->ProcessFrame(frame.view());
                shares.push_back(BackgroundShare(frame));
            }
            EXPECT_GT(*std::min_element(shares.begin(), shares.end()), 0.9) << testing::PrintToString(shares);
            last = own.clone();
        }
    }
    EXPECT_EQ(CBackgroundEffect::IsSnapshotNeeded(), 0);
}

// Without a snapshot a new size still says one is needed.
TEST_F(BackgroundFixture, ANewFrameSizeWithoutASnapshotAsksForOne) {
    auto effect = MakeEffect();
    SnapshotAndStart(*effect);
    CBackgroundEffect::SetBackgroundSnapshot(Frame(), 0, 0);
    host.Requests();
    EXPECT_EQ(effect->SetFrameSize(kWidth, kHeight, 320, 180), 1);
    int width = 0, height = 0;
    glimmet.binding().GetFrameSize(&width, &height);
    EXPECT_EQ(std::pair(width, height), std::pair(320, 180));
    EXPECT_FALSE(CBackgroundEffect::HasBackgroundSnapshot());
    EXPECT_EQ(CBackgroundEffect::IsSnapshotNeeded(), 1);
    EXPECT_EQ(host.Requests(), std::vector<int>{1});
}

// A snapshot of another size than the output is refused by the library; the first frame then
// finds no reference, drops the snapshot and asks for a new one (never "all is well").
TEST_F(BackgroundFixture, ASnapshotOfAnotherSizeIsAskedForAgain) {
    auto effect = MakeEffect();
    SnapshotAndStart(*effect);
    CBackgroundEffect::SetBackgroundSnapshot(IndexFrame(kWidth, 180), kWidth, kHeight, &glimmet.binding());
    EXPECT_TRUE(CBackgroundEffect::HasBackgroundSnapshot());
    Frame frame = IndexFrame(kWidth, kHeight);
    effect->ProcessFrame(frame.view());
    EXPECT_TRUE(SameBytes(frame, IndexFrame(kWidth, kHeight)));
    EXPECT_FALSE(CBackgroundEffect::HasBackgroundSnapshot());
    EXPECT_EQ(host.Requests(), std::vector<int>{1});
}

// A snapshot handed over while frames run is kept: no frame meets the library between the
// hand-over and the library's taking the snapshot as its reference (another layer's effect
// keeps the library busy, so the frames and the hand-over queue for it together). Each
// round's size is new, so the library starts the round without a reference.
TEST_F(BackgroundFixture, ASnapshotHandedOverWhileFramesRunIsKept) {
    auto effect = MakeEffect();
    SnapshotAndStart(*effect);
    for (int round = 0; round < 20; ++round) {
        const int height = round % 2 == 0 ? 180 : kHeight;
        CBackgroundEffect::SetBackgroundSnapshot(Frame(), 0, 0);
        std::atomic<bool> stop{false};
        std::atomic<int> frames{0};
        auto run = [&](bool background) {
            Frame frame = IndexFrame(kWidth, height);
            while (!stop) {
                if (background) effect->ProcessFrame(frame.view());
                else glimmet.binding().ProcessColor(frame.view(), 1);
                frames.fetch_add(1);
            }
        };
        std::thread pump(run, true), otherLayer(run, false);
        while (frames.load() < 200) std::this_thread::yield();
        CBackgroundEffect::SetBackgroundSnapshot(IndexFrame(kWidth, height), kWidth, height, &glimmet.binding());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        stop = true;
        pump.join();
        otherLayer.join();
        EXPECT_TRUE(CBackgroundEffect::HasBackgroundSnapshot()) << "round " << round;
    }
    host.Requests();
}

// Both kinds come from the catalogue as available effects and run in the output stack: the
// unchanged scene shows the package's picture, a face accessory of type 1 takes its mask.
TEST_F(BackgroundFixture, BothKindsLoadThroughTheCatalogueAndRunInTheOutputStack) {
    MakePackage("Island", {{"InternalProperties", "type_id=2\ncategory_id=1\n"},
                           {"island.png", PngBytes(50, 30, QColor(250, 0, 0), QColor(0, 0, 250))}});
    MakePackage("Cap", {{"InternalProperties", "type_id=4\ncategory_id=10\n"},
                        {"properties", "mask_reader_ver=100\r\nmask_type=1"},
                        {"cap.png", PngBytes(200, 190, Qt::green)}});
    CEffectLibrary library;
    host.library = &library;
    library.SetOutputStack(&stack);
    ASSERT_EQ(library.Init(), 1);
    CEffectSubCategory* stills = library.FindCategory("Backgrounds")->FindSubCategory("Static");
    CBaseVideoEffect* island = nullptr;
    for (int i = 0; i < stills->GetEffectCount(); ++i)
        if (stills->GetEffect(i)->GetName() == "Island") island = stills->GetEffect(i);
    ASSERT_NE(island, nullptr);
    CBaseVideoEffect* cap = library.FindCategory("Face accessories")->FindSubCategory("Hats")->GetEffect(0);
    ASSERT_TRUE(CEffectLibrary::IsAvailable(island) && CEffectLibrary::IsAvailable(cap));
    ASSERT_NE(dynamic_cast<CBackgroundEffect*>(island), nullptr);
    ASSERT_NE(dynamic_cast<CFaceAccessoriesEffect*>(cap), nullptr);
    EXPECT_EQ(island->GetZOrder(), kZOrderBackground);
    EXPECT_EQ(cap->GetZOrder(), kZOrderDefault);

    // The catalogue's effects use the process's binding.
    stack.SetFrameSize(kWidth, kHeight);
    CBackgroundEffect::SetBackgroundSnapshot(IndexFrame(kWidth, kHeight), kWidth, kHeight);
    ASSERT_EQ(stack.InsertEffectToStack(island, -1), 0);
    ASSERT_EQ(stack.InsertEffectToStack(cap, -1), 1);
    Frame frame = IndexFrame(kWidth, kHeight);
    EXPECT_EQ(stack.OverlaySelectedEffects(frame.view()), 1);
    // No face, so only the island: red on the left, blue on the right in every row (a
    // picture handed over with padded rows would shear).
    for (int y : {0, kHeight / 2, kHeight - 1}) {
        EXPECT_EQ(frame.view().pixel(10, y)[2], 250) << y;
        EXPECT_EQ(frame.view().pixel(kWidth - 10, y)[0], 250) << y;
        EXPECT_EQ(frame.view().pixel(kWidth / 2 - 10, y)[2], 250) << y;
        EXPECT_EQ(frame.view().pixel(kWidth / 2 + 10, y)[0], 250) << y;
    }
    EXPECT_EQ(host.Requests(), std::vector<int>{0});
    stack.DeleteEffectFromStack(1);
    stack.DeleteEffectFromStack(0);
    EXPECT_EQ(host.Requests(), std::vector<int>{0});  // stopping says all is well
}

// A user's video becomes a "Dynamic" package with its poster as preview; such an effect
// has no catalogue place, so it does not start. Loaded from its package, it plays the video
// out of the extraction folder, which stopping deletes.
TEST_F(BackgroundFixture, AVideoBackgroundPlaysFromTheExtractionFolder) {
    testsupport::TempFolder folder;
    const std::string clip = folder.file("clip.mp4");
    ASSERT_EQ(testsupport::RunCommand("ffmpeg -loglevel error -f lavfi -i color=c=blue:s=64x48:r=25:d=1 -c:v mjpeg -y " +
                                      clip),
              0);
    CxImage poster;
    ASSERT_TRUE(poster.Load(WritePicture(folder.file("poster.png"), 400, 300, Qt::yellow), CxImage::kFormatUnknown));
    CBackgroundEffect made(clip, "Dynamic", &poster, &glimmet.binding());
    ASSERT_TRUE(made.GetPackageFile()->IsValid());
    std::vector<uint8_t> video;
    EXPECT_EQ(made.GetPackageFile()->GetEntryData("", "background.avi", video), 1);
    EXPECT_EQ(video.size(), fs::file_size(clip));
    QImage preview;
    ASSERT_TRUE(made.GetPackageFile()->GetPreview(preview));
    EXPECT_EQ(preview.width(), 248);
    PZFPackageInfo info;
    made.GetPackageFile()->GetInfo(info);
    EXPECT_EQ(info.category, 1);
    EXPECT_EQ(made.Start(), 0);

    const std::string installed = CEffectLibrary::GetUserLibraryFolder() + "/Waves.pzf";
    fs::copy_file(made.GetPackageFile()->GetFilePath(), installed, fs::copy_options::overwrite_existing);
    CEffectSubCategory* dynamic = catalogue.FindCategory("Backgrounds")->FindSubCategory("Dynamic");
    CBackgroundEffect waves(dynamic, "Backgrounds", "Waves", "", 0, installed, 1, &glimmet.binding());
    CBackgroundEffect::SetBackgroundSnapshot(IndexFrame(kWidth, kHeight), kWidth, kHeight, &glimmet.binding());
    ASSERT_EQ(waves.SetFrameSize(0, 0, kWidth, kHeight), 1);
    ASSERT_EQ(waves.Start(), 1);
    EXPECT_TRUE(fs::exists(CBackgroundEffect::ExtractionFolder() + "/background.avi"));
    Frame frame = IndexFrame(kWidth, kHeight);
    waves.ProcessFrame(frame.view());
    EXPECT_GE(frame.view().pixel(5, 5)[0], 250);  // the clip's blue
    EXPECT_LE(frame.view().pixel(5, 5)[2], 5);
    EXPECT_EQ(waves.Stop(), 1);
    EXPECT_FALSE(fs::exists(CBackgroundEffect::ExtractionFolder()));
}

// A still background made from the user's picture draws that picture as its thumbnail, and
// nothing once the picture is gone.
TEST(PackageEffectFiles, AUserStillDrawsItsOwnPictureWhileItExists) {
    testsupport::TempFolder folder;
    const std::string picture = WritePicture(folder.file("mine.png"), 40, 40, Qt::red);
    CBackgroundEffect effect(picture, "Static", nullptr);
    QImage target(100, 100, QImage::Format_ARGB32);
    target.fill(Qt::black);
    QPainter painter(&target);
    EXPECT_EQ(effect.DrawThumbnail(1, 0, &painter, EffectRect{0, 0, 100, 100}, nullptr), 1);
    EXPECT_EQ(target.pixel(50, 50), QColor(Qt::red).rgb());
    CBackgroundEffect other(picture, "Static", nullptr);
    fs::remove(picture);
    target.fill(Qt::black);
    EXPECT_EQ(other.DrawThumbnail(1, 0, &painter, EffectRect{0, 0, 100, 100}, nullptr), 0);
    painter.end();
    EXPECT_EQ(target.pixel(50, 50), QColor(Qt::white).rgb());
}

// The first background effect the catalogue makes in a process clears what earlier runs left
// in the extraction folder; later ones leave it alone. Run in a fresh process of its own.
TEST(PackageEffectFiles, TheFirstPackageBackgroundClearsOldExtractions) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string left = CBackgroundEffect::ExtractionFolder() + "/old";
            fs::create_directories(left);
            const std::string path = MakePackage("Dune", {{"InternalProperties", "type_id=2\ncategory_id=1\n"},
                                                          {"dune.png", PngBytes(8, 8, Qt::yellow)}});
            CBackgroundEffect first(nullptr, "Backgrounds", "Dune", "", 0, path, 0);
            const bool cleared = !fs::exists(left);
            fs::create_directories(left);
            CBackgroundEffect second(nullptr, "Backgrounds", "Dune", "", 0, path, 0);
            fs::remove(path);
            std::exit(cleared && fs::exists(left) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(PackageEffectFiles, TheIndeoCheckAsksGStreamersRegistry) {
    bool all = true;
    for (const char* element : {"avidemux", "avdec_indeo4", "avdec_indeo5"})
        all &= testsupport::RunCommand(std::string("gst-inspect-1.0 --exists ") + element) == 0;
    EXPECT_EQ(CBackgroundEffect::IsIndeoCodecInstalled(), all ? 1 : 0);
}

// Drawn for the add-effect dialog (still flag clear) without a preview frame: white with the
// package's preview centred over it, and 0.
TEST(PackageEffectFiles, AFaceAccessoryDrawsItsPreviewOverWhite) {
    const std::string path = MakePackage("Specs", {{"InternalProperties", "type_id=4\ncategory_id=7\npreview=specs.png\n"},
                                                   {"properties", "mask_reader_ver=100\r\nmask_type=3"},
                                                   {"specs.png", PngBytes(100, 90, Qt::blue)}});
    CFaceAccessoriesEffect effect(nullptr, "Face accessories", "Specs", "", 0, path, 0);
    QImage target(200, 100, QImage::Format_ARGB32);
    target.fill(Qt::black);
    QPainter painter(&target);
    int displayTime = 7;
    EXPECT_EQ(effect.DrawThumbnail(0, 0, &painter, EffectRect{0, 0, 200, 100}, &displayTime), 0);
    EXPECT_EQ(effect.DrawThumbnail(1, 0, &painter, EffectRect{0, 0, 200, 100}, &displayTime), 1);
    painter.end();
    EXPECT_EQ(displayTime, 7);
    EXPECT_EQ(target.pixel(5, 50), QColor(Qt::white).rgb());     // left of the centred picture
    EXPECT_EQ(target.pixel(195, 50), QColor(Qt::white).rgb());
    EXPECT_EQ(target.pixel(100, 50), QColor(Qt::blue).rgb());

    // One made from the user's picture draws the data tree's frame of its sub-category instead.
    testsupport::TempFolder folder;
    CFaceAccessoriesEffect hat(WritePicture(folder.file("hat.png"), 50, 50, Qt::red), "Hats");
    QImage framed(200, 100, QImage::Format_ARGB32);
    framed.fill(Qt::black);
    QPainter framePainter(&framed);
    EXPECT_EQ(hat.DrawThumbnail(0, 0, &framePainter, EffectRect{0, 0, 200, 100}, &displayTime), 0);
    framePainter.end();
    EXPECT_NE(framed.pixel(38, 5), QColor(Qt::white).rgb());  // the frame shows beside the picture
    EXPECT_NE(framed.pixel(38, 5), QColor(Qt::black).rgb());
    EXPECT_EQ(framed.pixel(100, 50), QColor(Qt::red).rgb());
}

}  // namespace
