#include "ui/panes/CTextEffectDlg.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "app/model/PelzoraModel.h"
#include "effects/TextEffect.h"
#include "pipeline/VideoProcessor.h"
#include "tests/ui/main/ShellFixture.h"
#include "tests/ui/toolkit/WidgetRender.h"
#include "ui/toolkit/CColorPickerCB.h"

namespace {

constexpr int kListMilliseconds = 10000;

struct TextPaneTest : shelltest::ShellFixture {
    CTextEffectDlg& Pane() { return *dynamic_cast<CTextEffectDlg*>(window_->GetPane(PaneId::kText)); }
    bool Shown() { return real_->GetVideoProcessor()->GetEffectIndex(Pane().Effect()) >= 0; }
    void Open() {
        StartShell();
        Click("Text over video");
        ASSERT_NE(Pane().Effect(), nullptr);
        ASSERT_FALSE(Pane().isHidden());
    }
};

TEST_F(TextPaneTest, TheFirstCharacterShowsTheTextAndTheLastOneTakesItAway) {
    Open();
    QTest::keyClicks(&Pane().TextEdit(), "H");
    ProcessEvents();
    EXPECT_TRUE(Shown());
    EXPECT_TRUE(Pane().EnableBox().isChecked());
    QTest::keyClicks(&Pane().TextEdit(), "ello");
    EXPECT_EQ(Pane().Effect()->GetText(), "Hello");
    for (int i = 0; i < 5; ++i) QTest::keyClick(&Pane().TextEdit(), Qt::Key_Backspace);
    ProcessEvents();
    EXPECT_FALSE(Shown());
    EXPECT_FALSE(Pane().EnableBox().isChecked());
    // Enable Text shows even an empty text.
    QTest::mouseClick(&Pane().EnableBox(), Qt::LeftButton);
    ProcessEvents();
    EXPECT_TRUE(Shown());
}

// Alt+Up opens the background colour list as Alt+Down does; the colour stays until one is
// chosen.
TEST_F(TextPaneTest, AltUpOpensTheColourListAndKeepsTheColour) {
    Open();
    Pane().Effect()->SetBackgroundColor(0xFFFFFF);
    Pane().UpdateControls();
    CColorPickerCB& picker = Pane().BackgroundColor();
    ASSERT_EQ(picker.currentText().toStdString(), "White");
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down}) {
        QTest::keyClick(&picker, key, Qt::AltModifier);
        EXPECT_TRUE(widgetrender::ProcessEventsUntil([&] { return picker.view()->isVisible(); }, kListMilliseconds))
            << "the colour list did not open for Alt+" << (key == Qt::Key_Up ? "Up" : "Down");
        EXPECT_EQ(picker.currentText().toStdString(), "White");
        EXPECT_EQ(Pane().Effect()->GetBackgroundColor(), 0xFFFFFFu);
        picker.hidePopup();
        ASSERT_TRUE(widgetrender::ProcessEventsUntil([&] { return !picker.view()->isVisible(); }, kListMilliseconds))
            << "the colour list did not close";
    }
}

TEST_F(TextPaneTest, APasteIsCutAtTheLimitNeverInsideASurrogatePair) {
    Open();
    QApplication::clipboard()->setText(QString(300, 'x'));
    Pane().TextEdit().setFocus();
    QTest::keyClick(&Pane().TextEdit(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Pane().TextEdit().toPlainText().size(), 259);
    EXPECT_EQ(Pane().Effect()->GetText(), std::string(259, 'x'));
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two units
    EXPECT_EQ(CTextEffectDlg::LimitText(QString(258, 'a') + pair).size(), 258);
    EXPECT_EQ(CTextEffectDlg::LimitText(QString(257, 'a') + pair + "b").size(), 259);
}

TEST_F(TextPaneTest, TransparenciesSpinInTensAndStopAtTheEnds) {
    Open();
    EXPECT_EQ(Pane().BackgroundTransparency().text(), "20%");
    EXPECT_EQ(Pane().TextTransparency().text(), "40%");
    Pane().Effect()->SetBackgroundTransparency(0.95f);
    Pane().UpdateControls();
    EXPECT_FLOAT_EQ(Pane().Effect()->GetBackgroundTransparency(), 0.95f);  // showing it wrote nothing
    Pane().BackgroundTransparency().stepUp();
    EXPECT_FLOAT_EQ(Pane().Effect()->GetBackgroundTransparency(), 1.0f);
    Pane().BackgroundTransparency().stepUp();
    EXPECT_EQ(Pane().BackgroundTransparency().value(), 100);
    Pane().TextTransparency().setValue(0);
    Pane().TextTransparency().stepDown();
    EXPECT_FLOAT_EQ(Pane().Effect()->GetTextTransparency(), 0.0f);
    EXPECT_TRUE(Pane().TextTransparency().findChild<QLineEdit*>()->isReadOnly());
}

TEST_F(TextPaneTest, ScrollingAgainGoesHorizontalWhileVerticalKeepsItsMark) {
    Open();
    QTest::mouseClick(&Pane().ScrollingBox(), Qt::LeftButton);
    EXPECT_TRUE(Pane().Vertical().isEnabled());
    QTest::mouseClick(&Pane().Vertical(), Qt::LeftButton);
    int type = -1;
    EXPECT_EQ(Pane().Effect()->GetScrolling(&type), 1);
    EXPECT_EQ(type, 1);
    QTest::mouseClick(&Pane().ScrollingBox(), Qt::LeftButton);
    EXPECT_FALSE(Pane().Vertical().isEnabled());
    QTest::mouseClick(&Pane().ScrollingBox(), Qt::LeftButton);
    EXPECT_EQ(Pane().Effect()->GetScrolling(&type), 1);
    EXPECT_EQ(type, 0);
    EXPECT_TRUE(Pane().Vertical().isChecked());
}

TEST_F(TextPaneTest, TheFontDialogsFontAndColourReachTheEffect) {
    Open();
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        QFont font("Sans");
        font.setPointSize(40);  // beyond the 30-point limit
        dialog->setCurrentFont(font);
        auto* colour = dialog->findChild<CColorPickerCB*>("fontColour");
        ASSERT_NE(colour, nullptr);
        colour->SetSelectedColor(0x0000FF);
        dialog->accept();
    });
    answer.start(10);
    Pane().OnFont();
    answer.stop();
    EXPECT_EQ(Pane().Effect()->GetTextColor(), 0x0000FFu);
    QFont largest("Sans");
    largest.setPointSize(30);
    EXPECT_EQ(Pane().Effect()->GetFont().height, QFontToLogFont(largest).height);
}

}  // namespace
