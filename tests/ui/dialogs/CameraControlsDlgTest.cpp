#include "ui/dialogs/CCameraControlsDlg.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include "tests/common/FakeV4l2Camera.h"

namespace {

using testsupport::FakeCamera;

constexpr int32_t kManualExposure = V4L2_EXPOSURE_MANUAL;
constexpr int32_t kAutoExposure = V4L2_EXPOSURE_APERTURE_PRIORITY;

// A camera as drivers commonly offer it: manual exposure time is inactive while the exposure
// is automatic.
class CameraControlsDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto camera = std::make_unique<FakeCamera>();
        camera->Add(V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, "Brightness", -64, 64, 4, 0);
        camera->Add(V4L2_CID_AUTO_WHITE_BALANCE, V4L2_CTRL_TYPE_BOOLEAN, "White Balance, Automatic", 0, 1, 1, 1);
        camera->Add(V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CTRL_TYPE_MENU, "Power Line Frequency", 0, 2, 1, 2, 0,
                    {{0, "Disabled"}, {1, "50 Hz"}, {2, "60 Hz"}});
        camera->Add(V4L2_CID_EXPOSURE_AUTO, V4L2_CTRL_TYPE_MENU, "Auto Exposure", 0, 3, 1, kAutoExposure, 0,
                    {{1, "Manual Mode"}, {3, "Aperture Priority Mode"}});
        camera->Add(V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, "Exposure Time, Absolute", 3, 2047, 1, 250,
                    V4L2_CTRL_FLAG_INACTIVE);
        camera->Add(V4L2_CID_PAN_RESET, V4L2_CTRL_TYPE_BUTTON, "Pan, Reset", 0, 0, 0, 0);
        camera->Add(V4L2_CID_LINK_FREQ, V4L2_CTRL_TYPE_INTEGER_MENU, "Link Rate", 0, 1, 1, 0, V4L2_CTRL_FLAG_READ_ONLY,
                    {{0, "400000000"}, {1, "800000000"}});
        camera->afterSet = [camera = camera.get()](uint32_t id, int32_t value) {
            if (id == V4L2_CID_EXPOSURE_AUTO)
                camera->SetFlag(V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CTRL_FLAG_INACTIVE, value != kManualExposure);
        };
        camera_ = camera.get();
        dialog_ = std::make_unique<CCameraControlsDlg>(std::make_unique<V4l2Controls>(std::move(camera)), "Test Cam");
        dialog_->show();
    }
    const CCameraControlsDlg::Row& Row(uint32_t id) {
        const CCameraControlsDlg::Row* row = dialog_->FindRow(id);
        EXPECT_NE(row, nullptr) << id;
        return *row;
    }
    void Choose(uint32_t id, const QString& label) {
        QComboBox* combo = Row(id).comboBox;
        const int index = combo->findText(label);
        ASSERT_GE(index, 0) << label.toStdString();
        combo->setCurrentIndex(index);
        emit combo->activated(index);  // what a choice in the list sends
    }

    FakeCamera* camera_ = nullptr;
    std::unique_ptr<CCameraControlsDlg> dialog_;
};

}  // namespace

TEST_F(CameraControlsDlgTest, EachKindOfControlGetsItsWidgetsWithTheDeviceValues) {
    const auto& brightness = Row(V4L2_CID_BRIGHTNESS);
    ASSERT_TRUE(brightness.slider && brightness.spinBox);
    EXPECT_EQ(brightness.slider->minimum(), -64);
    EXPECT_EQ(brightness.spinBox->maximum(), 64);
    EXPECT_EQ(brightness.spinBox->singleStep(), 4);
    ASSERT_TRUE(Row(V4L2_CID_AUTO_WHITE_BALANCE).checkBox);
    EXPECT_TRUE(Row(V4L2_CID_AUTO_WHITE_BALANCE).checkBox->isChecked());
    const auto& frequency = Row(V4L2_CID_POWER_LINE_FREQUENCY);
    ASSERT_TRUE(frequency.comboBox);
    EXPECT_EQ(frequency.comboBox->currentText(), "60 Hz");
    ASSERT_TRUE(Row(V4L2_CID_PAN_RESET).button);
    const auto& link = Row(V4L2_CID_LINK_FREQ);
    ASSERT_TRUE(link.comboBox);
    EXPECT_EQ(link.comboBox->itemText(1), "800000000");
    // Read-only and inactive controls are shown but cannot be used.
    EXPECT_FALSE(link.comboBox->isEnabled());
    EXPECT_FALSE(Row(V4L2_CID_EXPOSURE_ABSOLUTE).slider->isEnabled());
    EXPECT_TRUE(brightness.slider->isEnabled());
}

TEST_F(CameraControlsDlgTest, ChangesGoToTheDeviceAtOnceFittedToRangeAndStep) {
    struct Case {
        const char* what;
        std::function<void()> change;
        uint32_t id;
        int32_t stored;
    };
    const Case cases[] = {
        {"spin box off the step", [&] { Row(V4L2_CID_BRIGHTNESS).spinBox->setValue(10); }, V4L2_CID_BRIGHTNESS, 12},
        {"slider to the end", [&] { Row(V4L2_CID_BRIGHTNESS).slider->setValue(64); }, V4L2_CID_BRIGHTNESS, 64},
        {"check box", [&] { Row(V4L2_CID_AUTO_WHITE_BALANCE).checkBox->click(); },
         V4L2_CID_AUTO_WHITE_BALANCE, 0},
        {"menu", [&] { Choose(V4L2_CID_POWER_LINE_FREQUENCY, "50 Hz"); }, V4L2_CID_POWER_LINE_FREQUENCY, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_EQ(camera_->values[c.id], c.stored);
        EXPECT_TRUE(dialog_->ErrorText().isEmpty());
    }
    // An action control is set once per press.
    QTest::mouseClick(Row(V4L2_CID_PAN_RESET).button, Qt::LeftButton);
    EXPECT_EQ(camera_->sets[V4L2_CID_PAN_RESET], 1);
    // The widgets show what the device kept, the slider and spin box alike.
    EXPECT_EQ(Row(V4L2_CID_BRIGHTNESS).spinBox->value(), 64);
    camera_->values[V4L2_CID_BRIGHTNESS] = 0;
    Row(V4L2_CID_BRIGHTNESS).spinBox->setValue(9);
    EXPECT_EQ(Row(V4L2_CID_BRIGHTNESS).slider->value(), 8);
    EXPECT_EQ(Row(V4L2_CID_BRIGHTNESS).spinBox->value(), 8);
}

TEST_F(CameraControlsDlgTest, ManualExposureIsUsableOnlyWhileTheAutomaticOneIsOff) {
    QSlider* exposure = Row(V4L2_CID_EXPOSURE_ABSOLUTE).slider;
    Choose(V4L2_CID_EXPOSURE_AUTO, "Manual Mode");
    EXPECT_EQ(camera_->values[V4L2_CID_EXPOSURE_AUTO], kManualExposure);
    EXPECT_TRUE(exposure->isEnabled());
    exposure->setValue(100);
    EXPECT_EQ(camera_->values[V4L2_CID_EXPOSURE_ABSOLUTE], 100);
    Choose(V4L2_CID_EXPOSURE_AUTO, "Aperture Priority Mode");
    EXPECT_FALSE(exposure->isEnabled());
}

TEST_F(CameraControlsDlgTest, DefaultsSetEveryControlTheDeviceTakes) {
    Choose(V4L2_CID_EXPOSURE_AUTO, "Manual Mode");
    Row(V4L2_CID_EXPOSURE_ABSOLUTE).spinBox->setValue(900);
    Row(V4L2_CID_BRIGHTNESS).spinBox->setValue(-40);
    Choose(V4L2_CID_POWER_LINE_FREQUENCY, "Disabled");
    QTest::mouseClick(&dialog_->DefaultsButton(), Qt::LeftButton);
    EXPECT_EQ(camera_->values[V4L2_CID_BRIGHTNESS], 0);
    EXPECT_EQ(camera_->values[V4L2_CID_POWER_LINE_FREQUENCY], 2);
    EXPECT_EQ(camera_->values[V4L2_CID_EXPOSURE_AUTO], kAutoExposure);
    EXPECT_EQ(Row(V4L2_CID_POWER_LINE_FREQUENCY).comboBox->currentText(), "60 Hz");
    EXPECT_FALSE(Row(V4L2_CID_EXPOSURE_ABSOLUTE).slider->isEnabled());
    EXPECT_EQ(camera_->sets[V4L2_CID_PAN_RESET], 0);  // an action is not a setting
    EXPECT_TRUE(dialog_->ErrorText().isEmpty());
}

TEST_F(CameraControlsDlgTest, ARefusedValueShowsTheReasonAndTheValueTheDeviceKept) {
    camera_->refusals[V4L2_CID_BRIGHTNESS] = EBUSY;
    Row(V4L2_CID_BRIGHTNESS).slider->setValue(32);
    EXPECT_EQ(camera_->values[V4L2_CID_BRIGHTNESS], 0);
    EXPECT_FALSE(dialog_->ErrorText().isEmpty());
    EXPECT_EQ(Row(V4L2_CID_BRIGHTNESS).slider->value(), 0);
    EXPECT_EQ(Row(V4L2_CID_BRIGHTNESS).spinBox->value(), 0);
    // The next change the device takes clears the message.
    camera_->refusals.clear();
    Row(V4L2_CID_BRIGHTNESS).spinBox->setValue(4);
    EXPECT_TRUE(dialog_->ErrorText().isEmpty());
}
