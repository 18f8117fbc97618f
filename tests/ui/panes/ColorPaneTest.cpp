#include "ui/panes/CColorControlDlg.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QSlider>
#include <QTest>

#include "app/model/PelzoraModel.h"
#include "effects/ColorEffect.h"
#include "pipeline/VideoLayer.h"
#include "pipeline/VideoProcessor.h"
#include "tests/ui/main/ShellFixture.h"
#include "tests/ui/toolkit/WidgetRender.h"
#include "ui/toolkit/CCustomButton.h"

namespace {

constexpr int kListMilliseconds = 10000;

struct ColorPaneTest : shelltest::ShellFixture {
    CColorControlDlg& Pane() { return *dynamic_cast<CColorControlDlg*>(window_->GetPane(PaneId::kColor)); }
    CColorEffect& Color(int layer) { return *real_->GetVideoProcessor()->GetLayer(layer)->GetColorEffect(); }
    int Parameter(int index) { return Color(real_->GetVideoProcessor()->GetActiveLayerIndex()).GetParameter(index); }
    void Press(CColorControlDlg& pane, int id) { QTest::mouseClick(&pane.Button(id), Qt::LeftButton); }
    void Press(int id) { Press(Pane(), id); }
    // A choice in the size list, as the user makes it.
    void ChooseSize(const QString& text) {
        QComboBox& sizes = Pane().SizeCombo();
        const int index = sizes.findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        sizes.setCurrentIndex(index);
        emit sizes.activated(index);
    }
    std::pair<int, int> Forced() {
        int width = -1, height = -1;
        real_->GetForcedFrameSize(width, height);
        return {width, height};
    }
};

constexpr int kAfterGrayscale[] = {CColorControlDlg::kResetSaturation, CColorControlDlg::kResetRed,
                                   CColorControlDlg::kResetGreen, CColorControlDlg::kResetBlue};

}  // namespace

TEST_F(ColorPaneTest, GrayscaleDisablesTheColourControlsAndTheButtonOffersColour) {
    StartShell();
    CCustomButton& gray = Pane().Button(CColorControlDlg::kColorOrGray);
    EXPECT_EQ(gray.GetWindowText(), "Grayscale");
    Press(CColorControlDlg::kColorOrGray);
    EXPECT_EQ(Parameter(CColorEffect::kGrayScale), 1);
    EXPECT_EQ(gray.GetWindowText(), "Color");
    EXPECT_EQ(gray.GetCheck(), 1);
    for (int k = CColorEffect::kSaturation; k <= CColorEffect::kBlueIntensity; ++k) EXPECT_FALSE(Pane().Slider(k).isEnabled()) << k;
    for (int id : kAfterGrayscale) EXPECT_FALSE(Pane().Button(id).isEnabled()) << id;
    EXPECT_TRUE(Pane().Slider(CColorEffect::kBrightness).isEnabled());
    EXPECT_TRUE(Pane().Button(CColorControlDlg::kResetContrast).isEnabled());
    Press(CColorControlDlg::kColorOrGray);
    EXPECT_EQ(Parameter(CColorEffect::kGrayScale), 0);
    EXPECT_EQ(gray.GetWindowText(), "Grayscale");
    EXPECT_TRUE(Pane().Slider(CColorEffect::kBlueIntensity).isEnabled());
}

TEST_F(ColorPaneTest, SlidersResetsFlipsAndQuarterTurns) {
    StartShell();
    Pane().Slider(CColorEffect::kContrast).setValue(-35);
    EXPECT_EQ(Parameter(CColorEffect::kContrast), -35);
    Press(CColorControlDlg::kResetContrast);
    EXPECT_EQ(Parameter(CColorEffect::kContrast), 0);
    EXPECT_EQ(Pane().Slider(CColorEffect::kContrast).value(), 0);

    Press(CColorControlDlg::kFlipHorizontally);
    EXPECT_EQ(Parameter(CColorEffect::kFlipHorz), 1);
    EXPECT_EQ(Pane().Button(CColorControlDlg::kFlipHorizontally).GetCheck(), 1);
    Press(CColorControlDlg::kFlipVertically);
    Press(CColorControlDlg::kFlipVertically);
    EXPECT_EQ(Parameter(CColorEffect::kFlipVert), 0);

    for (int degrees : {90, 180, 270, 0}) {
        Press(CColorControlDlg::kRotateRight);
        EXPECT_EQ(Parameter(CColorEffect::kRotateDegree), degrees);
    }
    for (int degrees : {270, 180}) {
        Press(CColorControlDlg::kRotateLeft);
        EXPECT_EQ(Parameter(CColorEffect::kRotateDegree), degrees);
    }
}

TEST_F(ColorPaneTest, ForcedSizeChangesOnlyWhenTheChoiceDiffers) {
    StartShell();
    EXPECT_EQ(Pane().SizeCombo().count(), 10);
    EXPECT_EQ(Pane().SizeCombo().currentIndex(), 0);
    struct Case {
        const char* what;
        std::pair<int, int> before;
        QString choice;
        std::pair<int, int> after;
    };
    const Case cases[] = {
        {"nothing forced, none chosen", {0, 0}, "No force size", {0, 0}},
        {"a size chosen", {0, 0}, "640 x 480", {640, 480}},
        {"the same size again", {640, 480}, "640 x 480", {640, 480}},
        {"only the width alike", {640, 600}, "640 x 480", {640, 480}},
        {"only the height alike", {800, 480}, "640 x 480", {640, 480}},
        {"none chosen while forced", {352, 288}, "No force size", {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        real_->SetForcedFrameSize(c.before.first, c.before.second);
        ChooseSize(c.choice);
        EXPECT_EQ(Forced(), c.after);
    }
}

// Alt+Up opens the size list as Alt+Down does; the forced size stays until a size is chosen.
TEST_F(ColorPaneTest, AltUpOpensTheSizeListAndKeepsTheForcedSize) {
    StartShell();
    ChooseSize("176 x 144");
    QComboBox& sizes = Pane().SizeCombo();
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down}) {
        QTest::keyClick(&sizes, key, Qt::AltModifier);
        EXPECT_TRUE(widgetrender::ProcessEventsUntil([&] { return sizes.view()->isVisible(); }, kListMilliseconds))
            << "the size list did not open for Alt+" << (key == Qt::Key_Up ? "Up" : "Down");
        EXPECT_EQ(sizes.currentText().toStdString(), "176 x 144");
        EXPECT_EQ(Forced(), std::make_pair(176, 144));
        sizes.hidePopup();
        ASSERT_TRUE(widgetrender::ProcessEventsUntil([&] { return !sizes.view()->isVisible(); }, kListMilliseconds))
            << "the size list did not close";
    }
}

TEST_F(ColorPaneTest, AStoredSizeIsFoundOnlyByItsWholeText) {
    StartShell();
    struct Case {
        std::pair<int, int> stored;
        QString shown;
        std::pair<int, int> kept;
    };
    const Case cases[] = {{{1280, 960}, "1280 x 960", {1280, 960}},
                          {{1280, 96}, "No force size", {0, 0}},
                          {{0, 0}, "No force size", {0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        real_->SetForcedFrameSize(c.stored.first, c.stored.second);
        CColorControlDlg pane;
        pane.SetMainDlg(window_.get());
        pane.Create();
        EXPECT_EQ(pane.SizeCombo().currentText(), c.shown);
        EXPECT_EQ(Forced(), c.kept);
    }
}

TEST_F(ColorPaneTest, ResetAllClearsEverythingInOrder) {
    StartShell();
    real_->SetForcedFrameSize(320, 240);
    for (int k = 0; k < CColorEffect::kParameterCount; ++k) Color(0).SetParameter(k, k == 9 ? 180 : 7);
    Pane().UpdateControls();
    Press(CColorControlDlg::kResetAll);
    for (int k = 0; k < CColorEffect::kParameterCount; ++k) EXPECT_EQ(Parameter(k), 0) << k;
    EXPECT_EQ(Forced(), std::make_pair(0, 0));
    EXPECT_EQ(Pane().SizeCombo().currentIndex(), 0);
    EXPECT_EQ(Pane().Slider(CColorEffect::kBrightness).value(), 0);
    EXPECT_EQ(Pane().Button(CColorControlDlg::kColorOrGray).GetWindowText(), "Grayscale");
}

TEST_F(ColorPaneTest, ResetAllWithoutALayerStillClearsTheForcedSize) {
    StartShell();
    // The real model, seen without its pipeline: no layer, but the output's forced size.
    struct WithoutLayers : shelltest::StubbedModel {
        using StubbedModel::StubbedModel;
        CVideoProcessor* GetVideoProcessor() override { return nullptr; }
    } model(*real_);
    CMainDlg shell(&model);
    real_->SetForcedFrameSize(640, 480);
    CColorControlDlg pane;
    pane.SetMainDlg(&shell);
    pane.Create();
    EXPECT_EQ(pane.SizeCombo().currentText(), "640 x 480");
    Press(pane, CColorControlDlg::kRotateRight);
    Press(pane, CColorControlDlg::kResetAll);
    EXPECT_EQ(Forced(), std::make_pair(0, 0));
    EXPECT_EQ(pane.SizeCombo().currentIndex(), 0);
    EXPECT_EQ(Color(0).GetParameter(CColorEffect::kRotateDegree), 0);
}

TEST_F(ColorPaneTest, AnotherActiveLayerShowsItsOwnValues) {
    StartShell();
    real_->SetPnPMode(1);
    CVideoProcessor* processor = real_->GetVideoProcessor();
    Color(0).SetParameter(CColorEffect::kBrightness, 40);
    Color(0).SetParameter(CColorEffect::kGrayScale, 1);
    Color(0).SetParameter(CColorEffect::kFlipVert, 1);
    Color(1).SetParameter(CColorEffect::kBrightness, -20);
    processor->SetActiveLayer(0);
    EXPECT_EQ(Pane().Slider(CColorEffect::kBrightness).value(), 40);
    EXPECT_EQ(Pane().Button(CColorControlDlg::kColorOrGray).GetWindowText(), "Color");
    EXPECT_EQ(Pane().Button(CColorControlDlg::kFlipVertically).GetCheck(), 1);
    EXPECT_FALSE(Pane().Slider(CColorEffect::kRedIntensity).isEnabled());
    processor->SetActiveLayer(1);
    EXPECT_EQ(Pane().Slider(CColorEffect::kBrightness).value(), -20);
    EXPECT_EQ(Pane().Button(CColorControlDlg::kColorOrGray).GetWindowText(), "Grayscale");
    EXPECT_EQ(Pane().Button(CColorControlDlg::kFlipVertically).GetCheck(), 0);
    EXPECT_TRUE(Pane().Slider(CColorEffect::kRedIntensity).isEnabled());
    // The sliders act on the layer shown.
    Pane().Slider(CColorEffect::kBrightness).setValue(15);
    EXPECT_EQ(Color(1).GetParameter(CColorEffect::kBrightness), 15);
    EXPECT_EQ(Color(0).GetParameter(CColorEffect::kBrightness), 40);
}
