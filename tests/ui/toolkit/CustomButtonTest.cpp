// The skinned button on flat-colour skins: exact pixels per state, the check box, the
// pointer's press-move-release rules and the keys it takes.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "platform/paint/Dc.h"
#include "tests/platform/paint/FixedTextMeasurer.h"
#include "tests/ui/toolkit/SkinFixture.h"
#include "tests/ui/toolkit/PointerMove.h"
#include "tests/ui/toolkit/WidgetRender.h"
#include "ui/toolkit/CCustomButton.h"

namespace {

using widgetrender::ColorAt;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kTl = 0x0000C0, kL = 0x00C000, kBl = 0xC00000, kT = 0x00C0C0, kC = 0x808080, kB = 0xC000C0;
constexpr COLORREF kTr = 0xC0C000, kR = 0x404040, kBr = 0x202080;
constexpr COLORREF kHoverCenter = 0x10E010, kPressedCenter = 0x1010E0, kCheckedCenter = 0xE01010;
constexpr COLORREF kIcon = 0x00FFFF, kCheckedIcon = 0xFF00FF, kText = 0xFF0000;

// The skin "test/btn": a full normal frame (left column 3 wide, right 4, top row 2 high,
// bottom 4), a pressed frame of its middle only, a hover middle, a checked middle for the
// normal state, icons 6 x 6 (plain normal, checked pressed).
class CustomButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        struct Part {
            const char* name;
            int width, height;
            COLORREF colour;
        };
        const Part parts[] = {{"topleft_normal", 3, 2, kTl},     {"left_normal", 2, 1, kL},
                              {"bottomleft_normal", 3, 4, kBl},  {"top_normal", 1, 2, kT},
                              {"center_normal", 1, 1, kC},       {"bottom_normal", 1, 3, kB},
                              {"topright_normal", 4, 2, kTr},    {"right_normal", 4, 1, kR},
                              {"bottomright_normal", 4, 4, kBr}, {"center_hover", 2, 2, kHoverCenter},
                              {"center_pressed", 1, 1, kPressedCenter},
                              {"checked_center_normal", 1, 1, kCheckedCenter},
                              {"icon_normal", 6, 6, kIcon},      {"checked_icon_pressed", 6, 6, kCheckedIcon}};
        std::vector<std::pair<std::string, std::string>> props;
        for (const Part& part : parts) {
            images_.WritePicture(std::string("test/btn/") + part.name + ".png", part.width, part.height, part.colour);
            props.emplace_back(part.name, std::string("./") + part.name + ".png");
        }
        props.emplace_back("text_normal_style", "color: #0000FF; font-weight: bold");
        props.emplace_back("text_hover_style", "color: rgb(0, 0, ff)");
        images_.WriteClass("test/btn/class.xml", props);
        button_.resize(40, 20);
    }

    QImage Render() { return widgetrender::Render(button_, 0x123456, &fixed_); }

    skinfixture::ImagesFolder images_;
    FixedTextMeasurer fixed_{6, 10, 3};
    CCustomButton button_;
};

TEST_F(CustomButtonTest, NormalFrameCellsAreStretchedAroundTheMiddle) {
    button_.LoadSkin("test/btn");
    const QImage image = Render();
    // Columns 0..2, 3..35, 36..39; rows 0..1, 2..15, 16..19.
    const struct {
        int x, y;
        COLORREF colour;
    } probes[] = {{0, 0, kTl},   {2, 1, kTl},   {0, 2, kL},   {2, 15, kL},   {0, 16, kBl}, {2, 19, kBl},
                  {3, 0, kT},    {35, 1, kT},   {3, 2, kC},   {35, 15, kC},  {20, 16, kB}, {20, 19, kB},
                  {36, 0, kTr},  {39, 1, kTr},  {36, 2, kR},  {39, 15, kR},  {36, 16, kBr}, {39, 19, kBr}};
    for (const auto& probe : probes) EXPECT_EQ(ColorAt(image, probe.x, probe.y), probe.colour) << probe.x << "," << probe.y;
}

TEST_F(CustomButtonTest, StatesChooseTheirImagesAndCheckedFallsBackToPlain) {
    button_.LoadSkin("test/btn");
    button_.show();
    // Hover: only the middle exists, so it fills the whole face.
    pointermove::MoveTo(&button_, QPoint(10, 10));
    ASSERT_EQ(button_.CurrentState(), CCustomButton::kHover);
    QImage image = Render();
    EXPECT_EQ(ColorAt(image, 0, 0), kHoverCenter);
    EXPECT_EQ(ColorAt(image, 39, 19), kHoverCenter);

    // A check box with the check set: the checked middle, the plain frame around it.
    CCustomButton check;
    check.SetButtonStyle(0x3);
    check.LoadSkin("test/btn");
    check.resize(40, 20);
    check.SetCheck(1);
    image = widgetrender::Render(check, 0x123456, &fixed_);
    EXPECT_EQ(ColorAt(image, 20, 10), kCheckedCenter);
    EXPECT_EQ(ColorAt(image, 0, 0), kTl);

    // Disabled: no images at all, a white face.
    button_.setEnabled(false);
    image = Render();
    for (QPoint p : {QPoint(0, 0), QPoint(20, 10), QPoint(39, 19)}) EXPECT_EQ(ColorAt(image, p.x(), p.y()), kWhite);
}

TEST_F(CustomButtonTest, NarrowerThanItsFrameDrawsNoMiddle) {
    button_.LoadSkin("test/btn");
    button_.resize(5, 4);  // left 3 + right 4 > 5; top 2 + bottom 4 > 4
    const QImage image = Render();
    // The middle column and row are -2: the right column starts at x 1 and the bottom row at
    // y 0, each drawn over what came before.
    EXPECT_EQ(ColorAt(image, 0, 0), kBl);
    EXPECT_EQ(ColorAt(image, 1, 0), kBr);
    EXPECT_EQ(ColorAt(image, 4, 3), kBr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_NE(ColorAt(image, x, y), kC) << x << "," << y;
}

TEST_F(CustomButtonTest, IconAndTextFollowTheDisplayStyle) {
    button_.LoadSkin("test/btn");
    button_.SetWindowText("AB");
    // Text only: "AB" (12 x 13) centred: left 14, top 3; blocks 5 x 10.
    QImage image = Render();
    EXPECT_EQ(ColorAt(image, 14, 3), kText);
    EXPECT_EQ(ColorAt(image, 18, 12), kText);
    EXPECT_EQ(ColorAt(image, 19, 3), kC);
    EXPECT_EQ(ColorAt(image, 20, 3), kText);

    // Icon only: centred (17, 7), no text.
    button_.SetDisplayStyle(CCustomButton::kIconOnly, true);
    image = Render();
    EXPECT_EQ(ColorAt(image, 17, 7), kIcon);
    EXPECT_EQ(ColorAt(image, 22, 12), kIcon);
    EXPECT_EQ(ColorAt(image, 14, 3), kC);

    // Icon and text: the icon after the left column (x 3), the text centred in 10..39.
    button_.SetDisplayStyle(CCustomButton::kIconAndText, true);
    image = Render();
    EXPECT_EQ(ColorAt(image, 3, 7), kIcon);
    EXPECT_EQ(ColorAt(image, 8, 12), kIcon);
    EXPECT_EQ(ColorAt(image, 19, 3), kText);
    EXPECT_EQ(ColorAt(image, 18, 3), kC);

    // A checked check box pressed shows the checked icon of that state.
    CCustomButton check;
    check.SetButtonStyle(0x2);
    check.LoadSkin("test/btn");
    check.resize(40, 20);
    check.SetDisplayStyle(CCustomButton::kIconOnly, false);
    check.SetCheck(1);
    QTest::mousePress(&check, Qt::LeftButton, {}, QPoint(5, 5));
    image = widgetrender::Render(check, 0x123456, &fixed_);
    EXPECT_EQ(ColorAt(image, 17, 7), kCheckedIcon);
}

TEST_F(CustomButtonTest, StyleFromTheClassFileAndAMissingSkin) {
    images_.WriteClass("test/iconic/class.xml", {{"style", "icon"}}, "/test/btn/class.xml");
    button_.LoadSkin("test/iconic");
    EXPECT_EQ(button_.GetDisplayStyle(), CCustomButton::kIconOnly);

    CCustomButton bare;
    bare.LoadSkin("test/none");
    bare.resize(40, 20);
    bare.SetWindowText("AB");
    const QImage image = widgetrender::Render(bare, 0x123456, &fixed_);
    EXPECT_EQ(ColorAt(image, 0, 0), kWhite);
    EXPECT_EQ(ColorAt(image, 14, 3), 0x000000u);
    EXPECT_EQ(bare.GetDisplayStyle(), CCustomButton::kTextOnly);
}

// The skin is read at first use: a style set after LoadSkin wins over the class file's, one
// set before it does not, and files written in between are the ones shown.
TEST_F(CustomButtonTest, ASkinReadAtFirstUseKeepsTheOrderOfCalls) {
    images_.WriteClass("test/iconic/class.xml", {{"style", "icon"}}, "/test/btn/class.xml");
    CCustomButton later;
    later.LoadSkin("test/iconic");
    later.SetDisplayStyle(CCustomButton::kIconAndText, false);
    EXPECT_EQ(later.GetDisplayStyle(), CCustomButton::kIconAndText);

    CCustomButton earlier;
    earlier.SetDisplayStyle(CCustomButton::kIconAndText, false);
    earlier.LoadSkin("test/iconic");
    EXPECT_EQ(earlier.GetDisplayStyle(), CCustomButton::kIconOnly);

    CCustomButton pending;
    pending.LoadSkin("test/late");
    images_.WriteClass("test/late/class.xml", {{"style", "icon"}}, "/test/btn/class.xml");
    EXPECT_EQ(pending.GetDisplayStyle(), CCustomButton::kIconOnly);
    EXPECT_FALSE(pending.PartImage(0).isNull());
}

TEST_F(CustomButtonTest, PressMoveOutAndReleaseClicksOnlyInside) {
    button_.LoadSkin("test/btn");
    button_.show();
    QSignalSpy clicks(&button_, &CCustomButton::clicked);
    QTest::mousePress(&button_, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(button_.CurrentState(), CCustomButton::kPressed);
    EXPECT_EQ(ColorAt(Render(), 20, 10), kPressedCenter);
    pointermove::MoveTo(&button_, QPoint(60, 5));
    EXPECT_NE(button_.CurrentState(), CCustomButton::kPressed);
    QTest::mouseRelease(&button_, Qt::LeftButton, {}, QPoint(60, 5));
    EXPECT_EQ(clicks.count(), 0);

    QTest::mousePress(&button_, Qt::LeftButton, {}, QPoint(5, 5));
    pointermove::MoveTo(&button_, QPoint(60, 5));
    pointermove::MoveTo(&button_, QPoint(6, 6));
    QTest::mouseRelease(&button_, Qt::LeftButton, {}, QPoint(6, 6));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_NE(button_.CurrentState(), CCustomButton::kPressed);

    // A double click: down, up, the second down as a double click, up.
    QTest::mouseClick(&button_, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseDClick(&button_, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(button_.CurrentState(), CCustomButton::kPressed);
    QTest::mouseRelease(&button_, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks.count(), 3);

    // Disabled while pressed: the press ends, and neither the release nor re-enabling clicks.
    QTest::mousePress(&button_, Qt::LeftButton, {}, QPoint(5, 5));
    button_.setEnabled(false);
    button_.setEnabled(true);
    EXPECT_NE(button_.CurrentState(), CCustomButton::kPressed);
    QTest::mouseRelease(&button_, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks.count(), 3);
}

TEST_F(CustomButtonTest, CheckBoxTogglesAndSpaceDoesNothing) {
    button_.LoadSkin("test/btn");
    button_.show();
    QSignalSpy clicks(&button_, &CCustomButton::clicked);
    // A plain push button keeps its check state.
    button_.SetCheck(1);
    EXPECT_EQ(button_.GetCheck(), 0);
    QTest::mouseClick(&button_, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(button_.GetCheck(), 0);

    CCustomButton check;
    check.SetButtonStyle(0x3);
    check.resize(40, 20);
    check.show();
    int checkSeenByClick = -1;
    QObject::connect(&check, &CCustomButton::clicked, [&] { checkSeenByClick = check.GetCheck(); });
    QTest::mouseClick(&check, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(checkSeenByClick, 1);
    QTest::mouseClick(&check, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(check.GetCheck(), 0);
    check.SetCheck(2);  // other values stay through a click
    QTest::mouseClick(&check, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(check.GetCheck(), 2);

    button_.setFocus();
    QTest::keyClick(&button_, Qt::Key_Space);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_NE(button_.CurrentState(), CCustomButton::kPressed);
}

TEST_F(CustomButtonTest, FocusRectangleAndTooltip) {
    button_.LoadSkin("test/btn");
    EXPECT_TRUE(button_.SetToolTipText("Zoom in"));
    EXPECT_EQ(button_.toolTip(), "Zoom in");
    EXPECT_TRUE(button_.SetToolTipText(nullptr));
    EXPECT_TRUE(button_.toolTip().isEmpty());
    button_.show();
    button_.activateWindow();
    button_.setFocus();
    ASSERT_TRUE(widgetrender::ProcessEventsUntil([&] { return button_.hasFocus(); }));
    const QImage image = Render();
    // The focus rectangle 4 pixels in inverts every other pixel of the middle.
    EXPECT_NE(ColorAt(image, 4, 4), kC);
    EXPECT_EQ(ColorAt(image, 5, 5), kC);
}

}  // namespace
