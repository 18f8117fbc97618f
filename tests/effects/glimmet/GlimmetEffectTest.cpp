// The lens and colour effect: its kinds, frames through the real library, frame sizes,
// thumbnails, and a missing library.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <filesystem>

#include "effects/EffectLibrary.h"
#include "effects/GlimmetEffect.h"
#include "pipeline/LayerEffectStack.h"
#include "tests/effects/glimmet/GlimmetTestFrames.h"

namespace {

struct KindCase {
    int kind;
    const char* name;
    int mode;
    const char* thumbnail;
};

const KindCase kKinds[] = {
    {1, "Warp", 1, "Warp.png"},
    {2, "Mirror", 1, "Mirror.png"},
    {3, "Squeeze", 1, "Squeeze.png"},
    {4, "Bulge", 1, "Bulge.png"},
    {5, "Round Distort", 1, "Round Distort.png"},
    {6, "Square Distort", 1, "Square Distort.png"},
    {7, "Shrink", 1, "Shrink.png"},
    {16, "Negative", 0, "Negative.png"},
    {17, "Black&White", 0, "Black&White.png"},
    {18, "Alien", 0, "Alien.png"},
    {24, "Ghost", 0, "Ghost.png"},
    {25, "Sepia", 0, "Sepia.png"},
};

CGlimmetEffect MakeEffect(const KindCase& c, CGlimmetLibrary* library) {
    return CGlimmetEffect(nullptr, c.mode ? "Lens" : "Color", c.name, "Pelzora LLC", 0, c.kind, library);
}

TEST(GlimmetEffect, EveryKindChangesTheFrame) {
    FreshGlimmet glimmet;
    for (const KindCase& c : kKinds) {
        CGlimmetEffect effect = MakeEffect(c, &glimmet.binding());
        EXPECT_EQ(effect.GetMode(), c.mode) << c.name;
        EXPECT_EQ(effect.GetZOrder(), kZOrderDefault);
        EXPECT_EQ(effect.GetStorageKind(), kBuiltInEffect);
        EXPECT_EQ(effect.IsHiddenInBrowser(), 0);
        EXPECT_EQ(CGlimmetEffect::ThumbnailFileName(c.kind), c.thumbnail);
        // Inserted into a layer's stack: the size, then Start, then frames.
        ASSERT_EQ(effect.SetFrameSize(0, 0, 30, 20), 1);
        ASSERT_EQ(effect.Start(), 1);
        Frame frame = IndexFrame(30, 20);
        const Frame original = frame.clone();
        EXPECT_EQ(effect.ProcessFrame(frame.view()), 1);
        EXPECT_FALSE(SameBytes(frame, original)) << c.name;
        EXPECT_TRUE(PaddingIsUntouched(frame)) << c.name;
    }
}

// What a layer's stack needs around it: a catalogue for the group limits, no main window.
class LayerHost : public IEffectStackHost {
public:
    LayerHost() { library.SetGroupLimit("Lens", 1); }
    CEffectLibrary* GetEffectLibrary() override { return &library; }
    WindowHandle GetMainWindow() override { return 0; }
    void CaptureMouse(WindowHandle) override {}
    void ReleaseMouseCapture() override {}
    CEffectLibrary library;
};

// Selected into a layer's stack, the effect distorts every frame of the layer, also one
// whose width is not a multiple of 4; without the library the layer's frames pass unchanged.
TEST(GlimmetEffect, InALayersStackItChangesTheLayersFramesOnlyWithTheLibrary) {
    FreshGlimmet glimmet;
    testsupport::TempFolder folder;
    CGlimmetLibrary missing(folder.file("libglimmet.so"), folder.path());
    for (CGlimmetLibrary* library : {&glimmet.binding(), &missing}) {
        std::recursive_mutex ownerLock;
        LayerHost host;
        CLayerEffectStack layer(ownerLock, host);
        layer.SetFrameSize(30, 20);
        CGlimmetEffect mirror = MakeEffect(kKinds[1], library);
        ASSERT_EQ(layer.SelectEffect(&mirror, 1), kOk);
        Frame frame = IndexFrame(30, 20);
        const Frame original = frame.clone();
        EXPECT_EQ(layer.OverlaySelectedEffects(frame.view()), 1);
        if (library == &missing) {
            EXPECT_TRUE(SameBytes(frame, original));
        } else {
            EXPECT_TRUE(IsMirroredIndexFrame(frame));
        }
        layer.SelectEffect(&mirror, 0);
    }
}

// A new Mirror effect mirrors the very first frame, before any thumbnail was drawn.
TEST(GlimmetEffect, ANewMirrorMirrorsTheFirstFrame) {
    FreshGlimmet glimmet;
    CGlimmetEffect mirror = MakeEffect(kKinds[1], &glimmet.binding());
    mirror.SetFrameSize(0, 0, 7, 5);
    Frame frame = IndexFrame(7, 5);
    mirror.ProcessFrame(frame.view());
    EXPECT_TRUE(IsMirroredIndexFrame(frame));
}

TEST(GlimmetEffect, AZeroSizeIsStoredButDoesNotInitialiseTheLibrary) {
    FreshGlimmet glimmet;
    CGlimmetEffect effect = MakeEffect(kKinds[0], &glimmet.binding());
    int width = -1, height = -1;
    EXPECT_EQ(effect.SetFrameSize(0, 0, 64, 48), 1);
    EXPECT_EQ(effect.SetFrameSize(64, 48, 0, 0), 1);
    effect.GetFrameSize(&width, &height);
    EXPECT_EQ(std::pair(width, height), std::pair(0, 0));
    glimmet.binding().GetFrameSize(&width, &height);
    EXPECT_EQ(std::pair(width, height), std::pair(64, 48));
}

TEST(GlimmetEffect, WithoutTheLibraryFramesStayAsTheyWere) {
    testsupport::TempFolder folder;
    CGlimmetLibrary missing(folder.file("libglimmet.so"), folder.path());
    for (const KindCase& c : kKinds) {
        CGlimmetEffect effect = MakeEffect(c, &missing);
        EXPECT_EQ(effect.SetFrameSize(0, 0, 30, 20), 1);
        Frame frame = IndexFrame(30, 20);
        const Frame original = frame.clone();
        EXPECT_EQ(effect.ProcessFrame(frame.view()), 1) << c.name;
        EXPECT_TRUE(SameBytes(frame, original)) << c.name;
    }
}

TEST(GlimmetEffect, ThumbnailsAreTheDataTreesPicturesFittedIntoTheTarget) {
    for (const KindCase& c : kKinds) {
        EXPECT_TRUE(std::filesystem::is_regular_file(CGlimmetEffect::ThumbnailFolder() + c.thumbnail)) << c.thumbnail;
    }
    CGlimmetEffect sepia = MakeEffect(kKinds[11], nullptr);
    EXPECT_EQ(sepia.HasThumbnail(), 1);
    QImage canvas(200, 100, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    int displayTime = 77;
    EXPECT_EQ(sepia.DrawThumbnail(0, 0, &painter, {10, 0, 210, 100}, &displayTime), 0);
    painter.end();
    EXPECT_EQ(canvas.pixel(110, 50), QColor(Qt::black).rgb());

    painter.begin(&canvas);
    EXPECT_EQ(sepia.DrawThumbnail(1, 0, &painter, {10, 0, 210, 100}, &displayTime), 1);
    painter.end();
    EXPECT_EQ(displayTime, 77);
    // The thumbnail (4:3) fills the target's height, centred: 133 wide from x = 43.
    EXPECT_NE(canvas.pixel(110, 50), QColor(Qt::black).rgb());
    EXPECT_NE(canvas.pixel(45, 2), QColor(Qt::black).rgb());
    EXPECT_EQ(canvas.pixel(40, 50), QColor(Qt::black).rgb());
    EXPECT_EQ(canvas.pixel(180, 50), QColor(Qt::black).rgb());
}

TEST(GlimmetEffect, AKindWithoutAPictureDrawsNoThumbnail) {
    CGlimmetEffect unknown(nullptr, "Color", "Unknown", "Pelzora LLC", 0, 99, nullptr);
    QImage canvas(80, 60, QImage::Format_RGB32);
    QPainter painter(&canvas);
    EXPECT_EQ(unknown.DrawThumbnail(1, 0, &painter, {0, 0, 80, 60}, nullptr), 0);
    EXPECT_FALSE(CGlimmetEffect::IsKnownKind(99));
}

}  // namespace
