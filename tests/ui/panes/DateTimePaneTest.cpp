#include "ui/panes/CDateTimeDlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QTest>

#include "app/model/PelzoraModel.h"
#include "effects/DateTimeEffect.h"
#include "pipeline/VideoProcessor.h"
#include "tests/ui/main/ShellFixture.h"
#include "ui/toolkit/CCustomButton.h"

namespace {

struct DateTimePaneTest : shelltest::ShellFixture {
    CDateTimeDlg& Pane() { return *dynamic_cast<CDateTimeDlg*>(window_->GetPane(PaneId::kDateTime)); }
    CDateTimeEffect& Clock() { return *Pane().Effect(); }
    bool Shown() { return real_->GetVideoProcessor()->GetEffectIndex(Pane().Effect()) >= 0; }
    void Open() {
        StartShell();
        Click("Date & Time");
        ASSERT_NE(Pane().Effect(), nullptr);
    }
    void ClickRadio(QButtonGroup& group, int id) { QTest::mouseClick(group.button(id), Qt::LeftButton); }
};

TEST_F(DateTimePaneTest, DateAndTimeAreNeverBothHidden) {
    Open();
    const struct {
        int date, time;     // before
        bool hideDate;      // else hide the time
        int dateAfter, timeAfter;
    } cases[] = {{1, 0, true, 0, 1}, {0, 2, false, 2, 0}, {3, 2, true, 0, 2}, {3, 2, false, 3, 0}};
    for (const auto& c : cases) {
        Clock().SetDateType(c.date);
        Clock().SetTimeType(c.time);
        Pane().UpdateControls();
        if (c.hideDate)
            ClickRadio(Pane().DateRadios(), CDateTimeDlg::kDateNone);
        else
            ClickRadio(Pane().TimeRadios(), CDateTimeDlg::kTimeNone);
        EXPECT_EQ(Clock().GetDateType(), c.dateAfter);
        EXPECT_EQ(Clock().GetTimeType(), c.timeAfter);
        EXPECT_EQ(Pane().DateRadios().checkedId(), c.dateAfter == 2 ? CDateTimeDlg::kDateDdMmYy
                                                   : c.dateAfter == 3 ? CDateTimeDlg::kDateDdMmYyyy
                                                                      : CDateTimeDlg::kDateNone);
    }
}

TEST_F(DateTimePaneTest, TheAnalogClockDisablesTimeAndSizeKeepingTheirMarks) {
    Open();
    ClickRadio(Pane().TimeRadios(), CDateTimeDlg::kTime24);
    ClickRadio(Pane().SizeRadios(), CDateTimeDlg::kSizeLarge);
    QTest::mouseClick(&Pane().AnalogButton(), Qt::LeftButton);
    EXPECT_EQ(Clock().GetClockType(), 1);
    EXPECT_FALSE(Pane().TimeRadios().button(CDateTimeDlg::kTime24)->isEnabled());
    EXPECT_TRUE(Pane().TimeRadios().button(CDateTimeDlg::kTime24)->isChecked());
    EXPECT_TRUE(Pane().SizeRadios().button(CDateTimeDlg::kSizeLarge)->isChecked());
    EXPECT_TRUE(Pane().DateRadios().button(CDateTimeDlg::kDateNone)->isEnabled());
    QTest::mouseClick(&Pane().DigitalButton(), Qt::LeftButton);
    EXPECT_TRUE(Pane().SizeRadios().button(CDateTimeDlg::kSizeLarge)->isEnabled());
    EXPECT_EQ(Clock().GetFontSize(), 2);
}

TEST_F(DateTimePaneTest, PinkSetsIndexThreeAndShowClockLeavesTheSettings) {
    Open();
    constexpr int kPinkPosition = 4;
    QTest::mouseClick(&Pane().ColourButton(kPinkPosition), Qt::LeftButton);
    EXPECT_EQ(Clock().GetBackground(), 3);
    for (int i = 0; i < CDateTimeDlg::kColourButtons; ++i)
        EXPECT_EQ(Pane().ColourButton(i).GetCheck(), i == kPinkPosition ? 1 : 0) << i;
    QTest::mouseClick(&Pane().ShowClockBox(), Qt::LeftButton);
    EXPECT_TRUE(Shown());
    QTest::mouseClick(&Pane().ShowClockBox(), Qt::LeftButton);
    ProcessEvents();
    EXPECT_FALSE(Shown());
    EXPECT_FALSE(Pane().ShowClockBox().isChecked());
    EXPECT_EQ(Clock().GetBackground(), 3);
}

}  // namespace
