#include "ui/panes/Pane.h"

#include <QLabel>
#include <utility>

#include <gtest/gtest.h>

#include "app/Messages.h"
#include "tests/ui/toolkit/SkinFixture.h"
#include "tests/ui/toolkit/WidgetRender.h"

using widgetrender::ColorAt;

namespace {

constexpr COLORREF kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;
constexpr COLORREF kYellow = 0x00FFFF, kCyan = 0xFFFF00, kGrey = 0x808080;
constexpr COLORREF kBlack = 0x000000, kWhite = 0xFFFFFF;

class RulePane : public Pane {
public:
    void OneBand(const std::string& strip) { UseOneBand(strip); }
    void TwoBands(const std::string& upper, const std::string& lower) { UseTwoBands(upper, lower); }
    void Border(const std::string& strip) { UseBorder(strip); }
};

struct PaneRuleTest : testing::Test {
    skinfixture::ImagesFolder images;
    RulePane pane;

    void Picture(const std::string& name, int width, int height, COLORREF colour) {
        images.WritePicture("maindlg/" + name + ".png", width, height, colour);
    }
    void Band(const std::string& strip, int leftWidth, int height, int rightWidth, COLORREF left, COLORREF centre,
              COLORREF right) {
        Picture(strip + "_left", leftWidth, height, left);
        Picture(strip + "_center", 1, 1, centre);
        Picture(strip + "_right", rightWidth, 1, right);
    }
    QImage Render(int width, int height) {
        pane.resize(width, height);
        pane.Create();
        return widgetrender::Render(pane);
    }
};

}  // namespace

TEST_F(PaneRuleTest, TwoBandsSplitAtTheUpperLeftPictureHeight) {
    Band("playback_pane", 10, 12, 6, kRed, kGreen, kBlue);
    Band("blank_pane", 4, 3, 5, kYellow, kCyan, kGrey);
    pane.TwoBands("playback_pane", "blank_pane");
    const QImage image = Render(40, 30);
    struct Case {
        int x, y;
        COLORREF colour;
    } cases[] = {{0, 0, kRed},    {9, 11, kRed},     {10, 0, kGreen},  {33, 11, kGreen}, {34, 0, kBlue},
                 {39, 11, kBlue}, {0, 12, kYellow},  {3, 29, kYellow}, {4, 12, kCyan},   {34, 29, kCyan},
                 {35, 12, kGrey}, {39, 29, kGrey}};
    for (const Case& c : cases) EXPECT_EQ(ColorAt(image, c.x, c.y), c.colour) << c.x << "," << c.y;
}

TEST_F(PaneRuleTest, AMissingUpperLeftPictureLetsTheLowerBandStartAtTheTop) {
    Picture("playback_pane_center", 1, 1, kGreen);
    Band("blank_pane", 4, 3, 5, kYellow, kCyan, kGrey);
    pane.TwoBands("playback_pane", "blank_pane");
    const QImage image = Render(40, 30);
    EXPECT_EQ(ColorAt(image, 0, 0), kYellow);
    EXPECT_EQ(ColorAt(image, 20, 0), kCyan);
}

TEST_F(PaneRuleTest, OverlappingEndsDrawNoCentreAndTheRightEndStillEndsAtTheEdge) {
    Band("effects_pane", 10, 1, 6, kRed, kGreen, kBlue);
    pane.OneBand("effects_pane");
    const QImage image = Render(12, 5);
    for (int x = 0; x < 12; ++x) EXPECT_EQ(ColorAt(image, x, 4), x < 6 ? kRed : kBlue) << x;
}

TEST_F(PaneRuleTest, AnUncoveredAreaStaysBlack) {
    Picture("effects_pane_left", 5, 1, kRed);
    pane.OneBand("effects_pane");
    const QImage image = Render(20, 4);
    EXPECT_EQ(ColorAt(image, 4, 3), kRed);
    EXPECT_EQ(ColorAt(image, 5, 3), kBlack);
}

TEST_F(PaneRuleTest, AnEqualBorderIsSymmetricWithCornersOverTheEdgesEnds) {
    const std::pair<const char*, COLORREF> parts[] = {
        {"_topleft", kRed},  {"_left", kGreen},  {"_bottomleft", kBlue},  {"_top", kYellow},
        {"_bottom", kCyan},  {"_topright", kGrey}, {"_right", 0x123456}, {"_bottomright", 0x654321}};
    for (const auto& [ending, colour] : parts) Picture(std::string("selected_pane") + ending, 4, 4, colour);
    pane.Border("selected_pane");
    const QImage image = Render(20, 20);
    struct Case {
        int x, y;
        COLORREF colour;
    } cases[] = {{0, 0, kRed},       {3, 3, kRed},      {0, 10, kGreen},     {0, 19, kBlue},
                 {10, 0, kYellow},   {10, 19, kCyan},   {19, 0, kGrey},      {16, 3, kGrey},
                 {19, 10, 0x123456}, {19, 19, 0x654321}, {16, 16, 0x654321}, {10, 10, kWhite}};
    for (const Case& c : cases) EXPECT_EQ(ColorAt(image, c.x, c.y), c.colour) << c.x << "," << c.y;
}

namespace {

class CountingPane : public Pane {
public:
    using Pane::Pane;
    int sourceChanged = 0;
    QWidget* deletedOnMessage = nullptr;

protected:
    bool ProcessWindowMessage(Message& message, LResult&) override {
        if (message.id == WM_SOURCE_CHANGED) ++sourceChanged;
        delete std::exchange(deletedOnMessage, nullptr);
        return true;
    }
};

}  // namespace

TEST(PaneMessages, EveryWindowBelowTheRootGetsTheMessageOnce) {
    CountingPane root;
    auto* child = new CountingPane(&root);
    auto* grandChild = new CountingPane(child);
    new QLabel("not a window of ours", &root);
    auto* lateChild = new CountingPane(new QWidget(&root));
    Pane::SendToDescendants(root, WM_SOURCE_CHANGED);
    EXPECT_EQ(root.sourceChanged, 0);
    EXPECT_EQ(child->sourceChanged, 1);
    EXPECT_EQ(grandChild->sourceChanged, 1);
    EXPECT_EQ(lateChild->sourceChanged, 1);
}

// A handler that deletes a later sibling: that one is skipped, the others still get it once.
TEST(PaneMessages, AWindowDeletedByAnEarlierHandlerIsSkipped) {
    CountingPane root;
    auto* first = new CountingPane(&root);
    first->deletedOnMessage = new QWidget(&root);
    auto* last = new CountingPane(&root);
    Pane::SendToDescendants(root, WM_SOURCE_CHANGED);
    EXPECT_EQ(first->sourceChanged, 1);
    EXPECT_EQ(last->sourceChanged, 1);
    EXPECT_EQ(root.children().size(), 2);
}
