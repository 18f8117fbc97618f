#include "ui/panes/CDrawEffectDlg.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QTest>

#include "app/model/PelzoraModel.h"
#include "effects/DrawEffect.h"
#include "pipeline/VideoProcessor.h"
#include "tests/ui/main/BoxAnswerer.h"
#include "tests/ui/main/ShellFixture.h"
#include "ui/toolkit/CCustomButton.h"

namespace {

// A 4 x 3 canvas, bottom row first: red at the top left, RGB(100, 100, 100) elsewhere, and
// one blue pixel at the bottom right.
std::vector<uint8_t> AsymmetricCanvas() {
    std::vector<uint8_t> bits(4 * 3 * 3, 100);
    auto set = [&bits](int x, int rowFromBottom, uint8_t b, uint8_t g, uint8_t r) {
        uint8_t* pixel = bits.data() + (rowFromBottom * 4 + x) * 3;
        pixel[0] = b, pixel[1] = g, pixel[2] = r;
    };
    set(0, 2, 0, 0, 255);  // top row
    set(3, 0, 255, 0, 0);  // bottom row
    return bits;
}

TEST(DrawingPicture, TheCanvasComesUprightAt640x480WithTheKeyTransparent) {
    const QImage picture = CDrawEffectDlg::CanvasToPicture(AsymmetricCanvas(), 4, 3);
    ASSERT_EQ(picture.size(), QSize(640, 480));
    EXPECT_EQ(picture.pixel(0, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(picture.pixel(639, 479), qRgba(0, 0, 255, 255));
    EXPECT_EQ(qAlpha(picture.pixel(320, 240)), 0);
    for (int y = 0; y < picture.height(); y += 7)
        for (int x = 0; x < picture.width(); x += 7) {
            const int alpha = qAlpha(picture.pixel(x, y));
            ASSERT_TRUE(alpha == 0 || alpha == 255) << x << "," << y;
        }
    EXPECT_TRUE(CDrawEffectDlg::CanvasToPicture({}, 4, 3).isNull());  // no canvas: nothing to save
}

struct DrawingPaneTest : shelltest::ShellFixture {
    CDrawEffectDlg& Pane() { return *dynamic_cast<CDrawEffectDlg*>(window_->GetPane(PaneId::kDrawing)); }
};

TEST_F(DrawingPaneTest, ControlsMirrorTheEffectAndSavingWaitsForTheOutput) {
    StartShell();
    Click("Drawing over video");
    CDrawEffect* effect = Pane().GetDrawEffect();
    ASSERT_NE(effect, nullptr);
    EXPECT_FALSE(Pane().SaveAsEffectButton().isEnabled());
    EXPECT_FALSE(Pane().SaveAsImageButton().isEnabled());
    QTest::mouseClick(Pane().Tools().button(3), Qt::LeftButton);  // Fill
    EXPECT_EQ(effect->GetToolType(), 3);
    QTest::mouseClick(&Pane().SizeButton(2), Qt::LeftButton);
    EXPECT_EQ(effect->GetBrushSize(), 2);
    for (int size = 0; size < 3; ++size) EXPECT_EQ(Pane().SizeButton(size).GetCheck(), size == 2 ? 1 : 0);
    ASSERT_EQ(real_->GetVideoProcessor()->SelectEffect(effect, 1), kOk);
    ProcessEvents();
    EXPECT_TRUE(Pane().SaveAsEffectButton().isEnabled());
}

TEST_F(DrawingPaneTest, AFailedSaveAsEffectTellsWhyAndOpensNoAddEffectDialog) {
    StartShell();
    Click("Drawing over video");
    CDrawEffect* effect = Pane().GetDrawEffect();
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(real_->GetVideoProcessor()->SelectEffect(effect, 1), kOk);
    ProcessEvents();
    // A folder where the picture goes: it cannot be replaced by a file.
    std::filesystem::create_directories(CDrawEffectDlg::EffectPicturePath());
    BoxAnswerer boxes;
    Pane().SaveDrawing(true);
    ProcessEvents();
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts.front().contains("The drawing can't be saved.")) << boxes.texts.front().toStdString();
    EXPECT_TRUE(dialogs_.addEffectPaths.empty());
}

}  // namespace
