// The object effect: packages made from the user's pictures and GIFs, placement and clamping,
// the animation on a wrapping tick, dragging, and bringing the object to the front of the
// processor's stack.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/LogFile.h"
#include "app/Messages.h"
#include "effects/EffectCategory.h"
#include "effects/EffectSubCategory.h"
#include "effects/ObjectEffect.h"
#include "effects/PZFPackageFile.h"
#include "platform/SafeFile.h"
#include "tests/common/TestSupport.h"
#include "tests/effects/overlays/OverlayTestSupport.h"

using namespace overlaytest;

namespace {

const Bgr kBlack{0, 0, 0};
const Bgr kRed{0, 0, 255};

class ObjectEffectTest : public ::testing::Test {
protected:
    // A package of a solid red width x height picture (or a GIF with these delays) at `name`.
    std::string MakePackage(const std::string& name, int width, int height, const std::vector<int>& gifDelays = {}) {
        const std::string source = folder.file(name + (gifDelays.empty() ? ".png" : ".gif"));
        if (gifDelays.empty()) WritePicture(source, width, height, Qt::red);
        else WriteGif(source, width, height, gifDelays);
        { CObjectEffect maker(source, "Mine"); }
        const std::string path = folder.file(name + ".pzf");
        TakeNewPackage(path);
        return path;
    }
    void SetPosition(const std::string& path, int x, int y) {
        CPZFPackageFile package(path);
        package.SetEffectWords((uint32_t(x) << 16) | uint32_t(y), 0);
        ASSERT_TRUE(package.SaveHeader());
    }
    std::unique_ptr<CObjectEffect> Open(const std::string& path, CEffectSubCategory* sub = nullptr,
                                        CObjectEffect::Clock clock = TickCount) {
        return std::make_unique<CObjectEffect>(sub, "Objects", "object", "", 0, path, 1, std::move(clock));
    }
    static void Insert(CObjectEffect& effect, int width, int height) {
        ASSERT_EQ(effect.SetFrameSize(0, 0, width, height), 1);
        ASSERT_EQ(effect.Start(), 1);
    }

    testsupport::TempFolder folder;
    StackHost host;
    CEffectSubCategory* objects = host.library.AddSubCategory("Objects", "Mine", 1, "pzf;png", 0);
};

TEST_F(ObjectEffectTest, StillPictureIsPackedAtTheScaledSizesWithoutUserBlock) {
    const std::string path = MakePackage("still", 500, 300);
    CPZFPackageFile package(path);
    ASSERT_TRUE(package.IsValid());
    QImage small, large;
    ASSERT_TRUE(package.GetImage("352x288", "0.png", small));
    ASSERT_TRUE(package.GetImage("640x480", "0.png", large));
    EXPECT_EQ(small.size(), QSize(352, 211));
    EXPECT_EQ(large.size(), QSize(640, 351));
    std::vector<uint8_t> block;
    ASSERT_TRUE(package.ReadUserBlock(block));
    EXPECT_TRUE(block.empty());
    PZFPackageInfo info;
    package.GetInfo(info);
    EXPECT_EQ(info.type, 0);
    EXPECT_EQ(info.category_name, "Mine");
    EXPECT_EQ(Open(path)->HasThumbnail(), 1);
    auto effect = Open(path);
    Insert(*effect, 352, 288);
    EXPECT_EQ(effect->GetDelays(), std::vector<int>{100});
}

TEST_F(ObjectEffectTest, GifDelaysBecomeTheUserBlockInMilliseconds) {
    const std::string path = MakePackage("gif", 40, 30, {10, 20, 30});
    CPZFPackageFile package(path);
    std::vector<uint8_t> block;
    ASSERT_TRUE(package.ReadUserBlock(block));
    ASSERT_EQ(block.size(), 12u);
    std::vector<int32_t> stored(3);
    std::memcpy(stored.data(), block.data(), 12);
    EXPECT_EQ(stored, (std::vector<int32_t>{100, 200, 300}));
    EXPECT_EQ(package.CountEntries("352x288", "png"), 3);

    // The animated thumbnail reports each picture's delay; the still one 0.
    auto effect = Open(path);
    Insert(*effect, 352, 288);
    QImage canvas(64, 48, QImage::Format_RGB32);
    QPainter painter(&canvas);
    int shown = -1;
    EXPECT_EQ(effect->DrawThumbnail(0, 2, &painter, EffectRect{0, 0, 64, 48}, &shown), 1);
    EXPECT_EQ(shown, 300);
    EXPECT_EQ(effect->DrawThumbnail(1, 0, &painter, EffectRect{0, 0, 64, 48}, &shown), 1);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(effect->DrawThumbnail(0, 1000000, &painter, EffectRect{0, 0, 64, 48}, &shown), 0);
}

TEST_F(ObjectEffectTest, ShortUserBlockHoldsTheRestFor100Milliseconds) {
    const std::string path = MakePackage("short", 20, 20, {10, 20, 30});
    {
        CPZFPackageFile package(path);
        const int32_t one = 70;
        ASSERT_TRUE(package.WriteUserBlock(&one, sizeof one));
    }
    auto effect = Open(path);
    Insert(*effect, 352, 288);
    EXPECT_EQ(effect->GetDelays(), (std::vector<int>{70, 100, 100}));
}

TEST_F(ObjectEffectTest, PlacedInProportionAndDrawnAtTheScaledSize) {
    const std::string path = MakePackage("box", 100, 50);
    SetPosition(path, 176, 144);
    auto effect = Open(path);
    Insert(*effect, 704, 576);
    Frame frame = FilledFrame(704, 576, kBlack);
    ASSERT_EQ(effect->ProcessFrame(frame.view()), 1);
    EXPECT_EQ(PixelAt(frame, 352, 288), kRed);
    EXPECT_EQ(PixelAt(frame, 551, 387), kRed);
    EXPECT_EQ(PixelAt(frame, 351, 288), kBlack);
    EXPECT_EQ(PixelAt(frame, 352, 287), kBlack);
    EXPECT_EQ(PixelAt(frame, 552, 387), kBlack);
    EXPECT_EQ(PixelAt(frame, 551, 388), kBlack);

    // Started small and resized: the same place and size.
    auto resized = Open(path);
    Insert(*resized, 352, 288);
    ASSERT_EQ(resized->SetFrameSize(352, 288, 704, 576), 1);
    EXPECT_EQ(resized->GetPlacement(), effect->GetPlacement());
}

TEST_F(ObjectEffectTest, DrawnTheRightWayUp) {
    QImage picture(100, 50, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    for (int y = 25; y < 50; ++y)
        for (int x = 0; x < 100; ++x) picture.setPixel(x, y, qRgb(0, 0, 255));  // the lower half blue
    const std::string source = folder.file("halves.png");
    ASSERT_TRUE(picture.save(QString::fromStdString(source), "PNG"));
    { CObjectEffect maker(source, "Mine"); }
    const std::string path = folder.file("halves.pzf");
    TakeNewPackage(path);
    SetPosition(path, 0, 0);
    auto effect = Open(path);
    Insert(*effect, 352, 288);
    Frame frame = FilledFrame(352, 288, kBlack);
    ASSERT_EQ(effect->ProcessFrame(frame.view()), 1);
    EXPECT_EQ(PixelAt(frame, 10, 2), kRed) << "the picture's top at the frame's top";
    EXPECT_EQ(PixelAt(frame, 10, 45), (Bgr{255, 0, 0}));
}

TEST_F(ObjectEffectTest, CatalogueMakesObjectEffectsOfObjectPackages) {
    const std::string path = MakePackage("listed", 30, 20);
    std::unique_ptr<CBasePZFEffect> effect = host.library.LoadPackageEffect(path);
    ASSERT_NE(effect, nullptr);
    EXPECT_NE(dynamic_cast<CObjectEffect*>(effect.get()), nullptr);
    EXPECT_TRUE(CEffectLibrary::IsAvailable(effect.get()));
    EXPECT_EQ(effect->GetSubCategory()->GetName(), "Mine");
    EXPECT_EQ(effect->GetZOrder(), kZOrderDefault);
}

TEST_F(ObjectEffectTest, PlacementIsClampedIntoTheFrame) {
    struct Case {
        RectLTRB in;
        RectLTRB out;
    };
    const Case cases[] = {
        {{-5, 10, 95, 60}, {0, 10, 100, 60}},
        {{10, -7, 110, 43}, {10, 0, 110, 50}},
        {{300, 10, 400, 60}, {251, 10, 351, 60}},   // one pixel stays free at the right
        {{10, 250, 110, 300}, {10, 237, 110, 287}},  // and at the top of the stored frame
        {{-10, -10, 400, 400}, {-59, -123, 351, 287}},  // larger than the frame: left outside
    };
    for (const Case& c : cases) {
        RectLTRB rect = c.in;
        CObjectEffect::ClampPlacement(rect, 352, 288);
        EXPECT_EQ(rect, c.out) << c.in.left << "," << c.in.top;
    }
    // A position at the right edge moves the object left so that it ends a pixel before it.
    const std::string path = MakePackage("edge", 100, 50);
    SetPosition(path, 352, 0);
    auto effect = Open(path);
    Insert(*effect, 352, 288);
    EXPECT_EQ(effect->GetPlacement(), (RectLTRB{251, 238, 351, 288}));
}

TEST_F(ObjectEffectTest, PictureSwitchesOnTheWrappingTick) {
    const std::string path = MakePackage("anim", 20, 20, {10, 20, 30});
    // Start times near 2^31 and 2^32, and one whose next switch time is exactly 0.
    for (uint32_t start : {0x7FFFFFC0u, 0xFFFFFFC0u, 0xFFFFFF9Cu, 5u}) {
        uint32_t now = start;
        auto effect = Open(path, nullptr, [&now] { return now; });
        Insert(*effect, 352, 288);
        Frame frame = FilledFrame(352, 288, kBlack);
        effect->ProcessFrame(frame.view());  // the first picture shows for one frame
        EXPECT_EQ(effect->GetCurrentPicture(), 1) << start;
        now = start + 50;
        effect->ProcessFrame(frame.view());
        EXPECT_EQ(effect->GetCurrentPicture(), 1) << start;  // held 100 ms
        now = start + 101;
        effect->ProcessFrame(frame.view());
        EXPECT_EQ(effect->GetCurrentPicture(), 2) << start;
        now = start + 101 + 200;
        effect->ProcessFrame(frame.view());
        EXPECT_EQ(effect->GetCurrentPicture(), 2) << start;
        now = start + 101 + 201;
        effect->ProcessFrame(frame.view());
        EXPECT_EQ(effect->GetCurrentPicture(), 0) << start;
    }
}

TEST_F(ObjectEffectTest, TinyPictureAtASmallFrameDrawsNothing) {
    const std::string path = MakePackage("tiny", 2, 2);
    auto effect = Open(path);
    Insert(*effect, 64, 48);
    Frame frame = FilledFrame(64, 48, kBlack);
    EXPECT_EQ(effect->ProcessFrame(frame.view()), 1);
    EXPECT_EQ(PixelAt(frame, 0, 47), kBlack);
}

TEST_F(ObjectEffectTest, DragStopsAtTheEdgesAndSurvivesSaveAndReload) {
    const std::string path = MakePackage("drag", 100, 50);
    SetPosition(path, 100, 100);
    auto effect = Open(path, objects);
    Insert(*effect, 352, 288);
    const FramePoint inside{110, 110};
    EXPECT_EQ(effect->OnMouseMessage(WM_LBUTTONDOWN, &inside, 0), kMouseCapture);
    EXPECT_TRUE(effect->IsDragging());
    const FramePoint farLeft{-50, 110};
    effect->OnMouseMessage(WM_MOUSEMOVE, &farLeft, 0);
    EXPECT_EQ(effect->GetPlacement().left, 0);
    const FramePoint farRight{1000, 110};
    effect->OnMouseMessage(WM_MOUSEMOVE, &farRight, 0);
    EXPECT_EQ(effect->GetPlacement().right, 352);
    const FramePoint somewhere{60, 40};
    effect->OnMouseMessage(WM_MOUSEMOVE, &somewhere, 0);
    EXPECT_EQ(effect->OnMouseMessage(WM_LBUTTONUP, &somewhere, 0), kMouseDone);
    EXPECT_FALSE(effect->IsDragging());
    int x = 0, y = 0;
    effect->GetPosition(&x, &y);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 30);
    const RectLTRB placed = effect->GetPlacement();
    EXPECT_EQ(placed, (RectLTRB{50, 288 - 50 - 30, 150, 288 - 30}));
    effect->SavePersistentSettings(nullptr);
    effect.reset();

    auto reloaded = Open(path, objects);
    Insert(*reloaded, 352, 288);
    reloaded->GetPosition(&x, &y);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 30);
    EXPECT_EQ(reloaded->GetPlacement(), placed);
}

// A position that cannot be written into the package (a full disk) leaves the package whole
// and the log says why with the system's reason.
TEST_F(ObjectEffectTest, APositionThatCannotBeSavedIsLoggedAndLeavesThePackage) {
    const std::string path = MakePackage("stuck", 100, 50);
    const std::string before = testsupport::ReadFile(path);
    auto effect = Open(path, objects);
    Insert(*effect, 352, 288);
    const std::string log = folder.file("error.log");
    ASSERT_TRUE(g_LogFile.Open(log, "w"));
    platform::testing::FailNextSafeWrites(1000);
    const int saved = effect->SavePersistentSettings(nullptr);
    platform::testing::FailNextSafeWrites(0);
    g_LogFile.Close();
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(testsupport::ReadFile(path), before);
    const std::string text = testsupport::ReadFile(log);
    EXPECT_NE(text.find("Couldn't save the position"), std::string::npos) << text;
    EXPECT_NE(text.find(std::strerror(ENOSPC)), std::string::npos) << text;
}

TEST_F(ObjectEffectTest, PressBringsTheObjectToTheFrontOfTheStack) {
    const std::string path = MakePackage("front", 100, 50);
    SetPosition(path, 0, 0);
    auto first = Open(path, objects);
    auto second = Open(path, objects);
    host.stack->SetFrameSize(352, 288);
    ASSERT_EQ(host.stack->InsertEffectToStack(first.get(), -1), 0);
    ASSERT_EQ(host.stack->InsertEffectToStack(second.get(), -1), 1);
    const FramePoint inside{5, 5};
    EXPECT_EQ(first->OnMouseMessage(WM_LBUTTONDOWN, &inside, 0), kMouseCapture);
    EXPECT_EQ(host.stack->GetEffectIndex(first.get()), 1);
    ASSERT_EQ(host.selected.size(), 1u);
    EXPECT_EQ(host.selected[0], (std::pair<WParam, LParam>{0, LParam(first.get())}));
    first->OnMouseMessage(WM_LBUTTONUP, &inside, 0);

    // Already the last effect: the drag starts, nobody is told.
    EXPECT_EQ(first->OnMouseMessage(WM_LBUTTONDOWN, &inside, 0), kMouseCapture);
    EXPECT_EQ(host.selected.size(), 1u);
    // Outside the object: nothing.
    const FramePoint outside{300, 200};
    EXPECT_EQ(second->OnMouseMessage(WM_LBUTTONDOWN, &outside, 0), kMouseDone);
    host.stack->DeleteEffectFromStack(1);
    host.stack->DeleteEffectFromStack(0);
}

TEST_F(ObjectEffectTest, ObjectOfAForeignCategoryIgnoresTheMouse) {
    const std::string path = MakePackage("foreign", 100, 50);
    CEffectSubCategory* other = host.library.AddSubCategory("Filters", "Other", 0, "", 0);
    auto effect = Open(path, other);
    Insert(*effect, 352, 288);
    const FramePoint inside{5, 5};
    EXPECT_EQ(effect->OnMouseMessage(WM_LBUTTONDOWN, &inside, 0), kMouseDone);
    EXPECT_FALSE(effect->IsDragging());
    // Without any sub-category (just made from a file) neither.
    auto loose = Open(path, nullptr);
    Insert(*loose, 352, 288);
    EXPECT_EQ(loose->OnMouseMessage(WM_LBUTTONDOWN, &inside, 0), kMouseDone);
    // An avatar of any category takes it.
    CEffectSubCategory* avatars = host.library.AddSubCategory("Faces", "AVATARS", 0, "", 0);
    auto avatar = Open(path, avatars);
    Insert(*avatar, 352, 288);
    EXPECT_EQ(avatar->OnMouseMessage(WM_LBUTTONDOWN, &inside, 0), kMouseCapture);
}

TEST_F(ObjectEffectTest, ResourceFilesAreChecked) {
    const std::string good = folder.file("good.png"), wide = folder.file("wide.png");
    const std::string text = folder.file("text.png"), big = folder.file("big.bin");
    WritePicture(good, 30, 20, Qt::blue);
    WritePicture(wide, 3001, 4, Qt::blue);
    testsupport::WriteFile(text, "not a picture");
    testsupport::WriteFile(big, std::string(3145729, 'x'));
    EXPECT_EQ(CObjectEffect::ValidateResourceFile(good), "");
    EXPECT_EQ(CObjectEffect::ValidateResourceFile(wide),
              "You have selected an image with the dimension larger than 3000x2000.");
    EXPECT_EQ(CObjectEffect::ValidateResourceFile(text), "The Resource File is corrupted. \nPlease select another.");
    EXPECT_EQ(CObjectEffect::ValidateResourceFile(folder.file("missing.png")),
              "The Resource File is corrupted. \nPlease select another.");
    EXPECT_EQ(CObjectEffect::ValidateResourceFile(big), "You have selected a file with the size larger than 3Mb.");
}

TEST_F(ObjectEffectTest, PackageWithoutPicturesRefusesToStart) {
    CObjectEffect broken(folder.file("nothing.png"), "Mine");  // cannot be decoded: no package
    EXPECT_FALSE(broken.GetPackageFile()->IsValid());
    EXPECT_EQ(broken.Start(), 0);
    Frame frame = FilledFrame(32, 32, kBlack);
    EXPECT_EQ(broken.ProcessFrame(frame.view()), 0);
}

}  // namespace
