#include "ui/CVideoRendererWindow.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <string>

#include <gtest/gtest.h>

#include "app/Messages.h"
#include "tests/ui/main/FakeModel.h"

namespace {

// A frame whose upper half (as seen) is red and lower half blue; rows are bottom-up.
Frame TwoBandFrame(int width, int height) {
    Frame frame(width, height);
    for (int y = 0; y < height; ++y) {
        const bool lowerHalf = y < height / 2;
        for (int x = 0; x < width; ++x) {
            uint8_t* p = frame.view().pixel(x, y);
            p[0] = lowerHalf ? 255 : 0, p[1] = 0, p[2] = lowerHalf ? 0 : 255;
        }
    }
    return frame;
}

struct PreviewFixture : testing::Test {
    FakeModel model;
    std::vector<Message> received;
    FunctionMessageTarget mainWindow{[this](Message& m) {
        received.push_back(m);
        return LResult{0};
    }};
    CVideoRendererWindow preview;

    PreviewFixture() {
        preview.resize(320, 240);
        preview.SetModel(&model);
        preview.SetNotifyWindow(mainWindow.handle());
    }
    QImage Painted() { return preview.grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

}  // namespace

TEST_F(PreviewFixture, IsBlackUntilTheFirstFrameAndANullFrameChangesNothing) {
    QImage before = Painted();
    EXPECT_EQ(before.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(before.pixel(319, 239), qRgb(0, 0, 0));

    preview.ShowFrame(nullptr);
    EXPECT_TRUE(preview.Picture().isNull());

    Frame frame = TwoBandFrame(320, 240);
    FrameView view = frame.view();
    preview.ShowFrame(&view);
    const QImage shown = preview.Picture();
    preview.ShowFrame(nullptr);
    EXPECT_EQ(preview.Picture(), shown);
}

// A frame keeps its proportions in the window: scaled to fill it where the shapes agree, a
// 16:9 frame in a 4:3 window between black bars above and below.
TEST_F(PreviewFixture, FramesKeepTheirProportionsAndAreShownUpright) {
    struct Case { int frameWidth, frameHeight, windowWidth, windowHeight, top, bottom; };
    for (const Case c : {Case{320, 240, 320, 240, 0, 240}, Case{64, 48, 320, 240, 0, 240},
                         Case{640, 360, 200, 150, 19, 131}, Case{1280, 720, 320, 240, 30, 210}}) {
        SCOPED_TRACE(std::to_string(c.frameWidth) + "x" + std::to_string(c.frameHeight));
        preview.resize(c.windowWidth, c.windowHeight);
        Frame frame = TwoBandFrame(c.frameWidth, c.frameHeight);
        FrameView view = frame.view();
        preview.ShowFrame(&view);
        const QImage painted = Painted();
        ASSERT_EQ(preview.Picture().size(), QSize(c.windowWidth, c.windowHeight));
        EXPECT_EQ(painted.pixel(c.windowWidth - 1, c.top + 1), qRgb(255, 0, 0)) << "the picture's top right is red";
        EXPECT_EQ(painted.pixel(c.windowWidth - 1, c.bottom - 1), qRgb(0, 0, 255)) << "its bottom is blue";
        if (c.top > 0) {
            EXPECT_EQ(painted.pixel(c.windowWidth - 1, c.top - 1), qRgb(0, 0, 0)) << "bar above";
            EXPECT_EQ(painted.pixel(c.windowWidth - 1, c.bottom), qRgb(0, 0, 0)) << "bar below";
        }
        // The overlay lands on the preview's copy at its bottom-left corner...
        EXPECT_EQ(painted.pixel(1, c.windowHeight - 2), qRgb(0, 255, 0));
        // ...and never on the output frame.
        EXPECT_EQ(frame.view().pixel(1, 1)[1], 0) << "output frame untouched";
    }
}

TEST_F(PreviewFixture, MouseGoesToTheMainWindowThenToTheProcessor) {
    struct Case {
        QEvent::Type type;
        Qt::MouseButton button;
        Qt::MouseButtons buttons;
        QPoint point;
        MessageId preview, mouse;
        WParam keys;
    };
    const Case cases[] = {
        {QEvent::MouseMove, Qt::NoButton, Qt::NoButton, {10, 20}, WM_PREVIEW_MOUSEMOVE, WM_MOUSEMOVE, 0},
        {QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {30, 40}, WM_PREVIEW_LBUTTONDOWN, WM_LBUTTONDOWN, 1},
        {QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {-5, 300}, WM_PREVIEW_MOUSEMOVE, WM_MOUSEMOVE, 1},
        {QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {-7, -9}, WM_PREVIEW_LBUTTONUP, WM_LBUTTONUP, 0},
    };
    for (const Case& c : cases) {
        received.clear();
        model.mouse.clear();
        QMouseEvent event(c.type, QPointF(c.point), preview.mapToGlobal(QPointF(c.point)), c.button, c.buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(&preview, &event);
        ASSERT_EQ(received.size(), 1u) << c.preview;
        EXPECT_EQ(received[0].id, c.preview);
        EXPECT_EQ(received[0].wParam, c.keys);
        EXPECT_EQ(received[0].lParam, LParam((uint16_t(c.point.x()) | (uint32_t(uint16_t(c.point.y())) << 16))));
        ASSERT_EQ(model.mouse.size(), 1u);
        EXPECT_EQ(model.mouse[0].window, preview.handle());
        EXPECT_EQ(model.mouse[0].message, c.mouse);
        EXPECT_EQ(model.mouse[0].x, c.point.x());
        EXPECT_EQ(model.mouse[0].y, c.point.y());
        EXPECT_EQ(model.mouse[0].keys, c.keys);
    }
}

TEST_F(PreviewFixture, ACapturedPreviewGetsTheMouseAlsoOutsideItself) {
    QWidget parent;
    parent.resize(400, 400);
    preview.setParent(&parent);
    struct Unparent {
        QWidget& child;
        ~Unparent() { child.setParent(nullptr); }  // the fixture owns the preview
    } unparent{preview};
    preview.setGeometry(50, 50, 100, 100);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    struct Case {
        bool captured;
        size_t reachesPreview;
    };
    for (const Case c : {Case{false, 0}, Case{true, 1}, Case{false, 0}}) {
        model.mouse.clear();
        preview.SetMouseCapture(c.captured);
        EXPECT_EQ(QWidget::mouseGrabber(), c.captured ? &preview : nullptr);
        QTest::mousePress(parent.windowHandle(), Qt::LeftButton, {}, QPoint(300, 320));
        QTest::mouseRelease(parent.windowHandle(), Qt::LeftButton, {}, QPoint(300, 320));
        ASSERT_EQ(model.mouse.size(), c.reachesPreview * 2) << c.captured;
        if (c.reachesPreview) {
            EXPECT_EQ(model.mouse[0].message, WM_LBUTTONDOWN);
            EXPECT_EQ(model.mouse[0].x, 250);  // in the preview's own coordinates
            EXPECT_EQ(model.mouse[0].y, 270);
        }
    }
}
