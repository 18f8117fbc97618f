#include "platform/v4l2/V4l2Controls.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <string>

#include "tests/common/FakeV4l2Camera.h"

namespace {

using testsupport::FakeCamera;

class V4l2ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto camera = std::make_unique<FakeCamera>();
        camera->Add(V4L2_CID_USER_CLASS, V4L2_CTRL_TYPE_CTRL_CLASS, "User Controls", 0, 0, 0, 0);
        camera->Add(V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, "Brightness", -64, 64, 4, 0);
        camera->Add(V4L2_CID_CONTRAST, V4L2_CTRL_TYPE_INTEGER, "Contrast", 0, 95, 1, 32, V4L2_CTRL_FLAG_DISABLED);
        camera->Add(V4L2_CID_AUTO_WHITE_BALANCE, V4L2_CTRL_TYPE_BOOLEAN, "White Balance, Automatic", 0, 1, 1, 1);
        camera->Add(V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CTRL_TYPE_MENU, "Power Line Frequency", 0, 3, 1, 2, 0,
                    {{0, "Disabled"}, {1, "50 Hz"}, {3, "Auto"}});
        camera->Add(V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, "Exposure Time, Absolute (100 us)", 3, 2047, 1, 250,
                    V4L2_CTRL_FLAG_INACTIVE);
        camera->Add(V4L2_CID_LINK_FREQ, V4L2_CTRL_TYPE_INTEGER_MENU, "Link Rate", 0, 1, 1, 0,
                    V4L2_CTRL_FLAG_READ_ONLY, {{0, "400000000"}, {1, "800000000"}});
        camera_ = camera.get();
        controls_ = V4l2Controls(std::move(camera));
    }
    V4l2Control Find(uint32_t id) {
        for (const V4l2Control& control : controls_.List())
            if (control.id == id) return control;
        ADD_FAILURE() << "no control " << id;
        return {};
    }

    FakeCamera* camera_ = nullptr;
    V4l2Controls controls_;
};

TEST_F(V4l2ControlsTest, ListsEnabledControlsWithTypesFlagsValuesAndMenus) {
    camera_->values[V4L2_CID_BRIGHTNESS] = 12;
    std::vector<V4l2Control> list = controls_.List();
    std::vector<std::string> names;
    for (const V4l2Control& control : list) names.push_back(control.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Brightness", "White Balance, Automatic", "Power Line Frequency",
                                               "Exposure Time, Absolute (100 us)", "Link Rate"}));
    const V4l2Control& brightness = list[0];
    EXPECT_EQ(brightness.type, V4l2Control::Type::Integer);
    EXPECT_EQ(brightness.minimum, -64);
    EXPECT_EQ(brightness.step, 4);
    EXPECT_EQ(brightness.value, 12);
    EXPECT_EQ(list[1].type, V4l2Control::Type::Boolean);
    EXPECT_EQ(list[2].type, V4l2Control::Type::Menu);
    EXPECT_EQ(list[2].menu, (std::vector<std::pair<int32_t, std::string>>{{0, "Disabled"}, {1, "50 Hz"}, {3, "Auto"}}));
    EXPECT_TRUE(list[3].inactive);
    EXPECT_EQ(list[4].type, V4l2Control::Type::IntegerMenu);
    EXPECT_TRUE(list[4].readOnly);
    EXPECT_EQ(list[4].menu.back().second, "800000000");
}

TEST_F(V4l2ControlsTest, SetBringsTheValueOntoARangeStepOrChoice) {
    struct Case {
        uint32_t id;
        int32_t requested, stored;
    };
    const Case cases[] = {
        {V4L2_CID_BRIGHTNESS, 9, 8},     {V4L2_CID_BRIGHTNESS, 10, 12},  {V4L2_CID_BRIGHTNESS, 500, 64},
        {V4L2_CID_BRIGHTNESS, -65, -64}, {V4L2_CID_AUTO_WHITE_BALANCE, 7, 1},
        {V4L2_CID_POWER_LINE_FREQUENCY, 2, 1},  // 2 is no choice: the lower neighbour on a tie
        {V4L2_CID_POWER_LINE_FREQUENCY, 9, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " <- " + std::to_string(c.requested));
        ASSERT_TRUE(controls_.Set(Find(c.id), c.requested)) << controls_.Error();
        EXPECT_EQ(camera_->values[c.id], c.stored);
        int32_t value = 0;
        ASSERT_TRUE(controls_.Get(c.id, value));
        EXPECT_EQ(value, c.stored);
    }
}

TEST_F(V4l2ControlsTest, ReadOnlyOrRefusedControlsFailWithAReason) {
    EXPECT_FALSE(controls_.Set(Find(V4L2_CID_LINK_FREQ), 1));
    EXPECT_NE(controls_.Error().find("read-only"), std::string::npos);
    EXPECT_EQ(camera_->values[V4L2_CID_LINK_FREQ], 0);
    V4l2Control unknown;
    unknown.id = 0x00990bff;
    unknown.name = "Gone";
    EXPECT_FALSE(controls_.Set(unknown, 1));
    EXPECT_NE(controls_.Error().find("Gone"), std::string::npos);
}

TEST(V4l2Device, MissingOrNonVideoDevicesAreClearFailures) {
    struct Case {
        const char* path;
        const char* message;
    };
    for (Case c : {Case{"/dev/video-that-does-not-exist", "No such file"}, Case{"/dev/null", "no video capture device"}}) {
        SCOPED_TRACE(c.path);
        V4l2Controls controls;
        EXPECT_FALSE(controls.Open(c.path));
        EXPECT_FALSE(controls.IsOpen());
        EXPECT_NE(controls.Error().find(c.message), std::string::npos) << controls.Error();
        EXPECT_TRUE(controls.List().empty());
        int32_t value = 0;
        EXPECT_FALSE(controls.Get(V4L2_CID_BRIGHTNESS, value));
    }
}

}  // namespace
