// The live source panes on the road: the camera's zoom, the colour pane's grayscale, flip and
// rotation, picture in picture, pause (also for a client of another shape), and a custom
// desktop area moved over a picture; each read back from the frames the virtual camera gets.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <functional>
#include <optional>
#include <thread>

#include <QColor>
#include <QImage>

#include "platform/ProcessRunner.h"
#include "tests/common/XdoScript.h"
#include "tests/ui/road/RoadFixture.h"

using road::MainWindowLayout;
using road::RoadFixture;
using testsupport::Recording;
using testsupport::Rgb8;
using namespace std::chrono_literals;

extern char** environ;

namespace {

constexpr int kTolerance = 40;  // two YUV 4:2:0 round trips and a scaling between them

// Client positions of the panes' controls: the pane's slot plus the control's centre.
constexpr QPoint kZoomIn(191 + 300, 331 + 28);
constexpr QPoint kGrayscale(525 + 88, 46 + 23);
constexpr QPoint kFlipHorizontally(525 + 26, 46 + 194);
constexpr QPoint kRotateRight(525 + 149, 46 + 194);
constexpr QPoint kPiP(197 + 51, 292 + 14);
constexpr QPoint kPause(197 + 253, 292 + 14);
constexpr QPoint kCustomDesktop(191 + 295, 331 + 30);

int Difference(Rgb8 a, Rgb8 b) { return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}); }

// The share (0..1) of grid points of frame `frame` of `a` for which `same` holds.
double Share(const Recording& a, int step, const std::function<bool(int x, int y)>& same) {
    int matches = 0, points = 0;
    for (int y = step / 2; y < a.height; y += step)
        for (int x = step / 2; x < a.width; x += step) {
            ++points;
            if (same(x, y)) ++matches;
        }
    return points ? double(matches) / points : 0.0;
}

bool IsDark(Rgb8 p) { return p.r < 40 && p.g < 40 && p.b < 40; }

// The ball's white on the pattern's black.
bool IsBright(Rgb8 p) { return p.r > 160 && p.g > 160 && p.b > 160; }

// The box of the bright pixels of a picture `width` x `height` whose pixels `at` gives.
QRect BrightBox(int width, int height, const std::function<Rgb8(int x, int y)>& at) {
    QRect box;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (IsBright(at(x, y))) box |= QRect(x, y, 1, 1);
    return box;
}

QRect BrightBox(const Recording& recording, int frame) {
    return BrightBox(recording.width, recording.height, [&](int x, int y) { return recording.Pixel(frame, x, y); });
}

}  // namespace

struct LivePanesRoadTest : RoadFixture {
    void Click(QPoint at) { RoadFixture::Click(at.x(), at.y()); }
    void StartOnCamera(const std::string& camera) {
        ASSERT_TRUE(StartProgram()) << Log();
        ClickSourcesTab();
        ClickSourceItem(camera);
    }
    // Where the preview shows the ball now, outside the logo's corner; empty when it does not.
    QRect BallInPreview() {
        const std::string path = File("preview.png");
        platform::RunProgram({"import", "-window", "root", "-crop",
                              "320x240+" + std::to_string(windowX_ + MainWindowLayout::kPreviewX) + "+" +
                                  std::to_string(windowY_ + MainWindowLayout::kPreviewY),
                              "+repage", path},
                             20s, true);
        const QImage shown(QString::fromStdString(path));
        if (shown.size() != QSize(320, 240)) return {};
        const QRect logo = road::LogoCorner(320, 240);
        return BrightBox(320, 240, [&](int x, int y) {
            if (logo.contains(x, y)) return Rgb8{0, 0, 0};
            const QRgb p = shown.pixel(x, y);
            return Rgb8{qRed(p), qGreen(p), qBlue(p)};
        });
    }
};

TEST_F(LivePanesRoadTest, ZoomingInEnlargesTheCentreOfThePicture) {
    StartOnCamera("Test Cam");
    Screenshot("camera_pane");
    const Recording plain = Record(3, "plain");
    ASSERT_EQ(plain.Decoded(), 3);
    for (int press = 0; press < 5; ++press) Click(kZoomIn);
    const int w = plain.width, h = plain.height;
    // At 200 % pixel (x, y) shows the unzoomed (w/4 + x/2, h/4 + y/2).
    const auto enlargedShare = [&](const Recording& r) {
        return Share(r, 8, [&](int x, int y) {
            return Difference(r.Pixel(2, x, y), plain.Pixel(2, w / 4 + x / 2, h / 4 + y / 2)) <= kTolerance;
        });
    };
    const Recording zoomed = RecordUntil(3, "zoomed", [&](const Recording& r) { return enlargedShare(r) > 0.85; });
    Screenshot("camera_pane_zoomed");
    ASSERT_EQ(zoomed.Decoded(), 3);
    const double enlarged = enlargedShare(zoomed);
    const double unchanged = Share(zoomed, 8, [&](int x, int y) {
        return Difference(zoomed.Pixel(2, x, y), plain.Pixel(2, x, y)) <= kTolerance;
    });
    EXPECT_GT(enlarged, 0.85);
    EXPECT_LT(unchanged, enlarged - 0.2);
}

TEST_F(LivePanesRoadTest, GrayscaleFlipAndRotationReachTheOutput) {
    StartOnCamera("Test Cam");
    const Recording plain = Record(3, "plain");
    ASSERT_EQ(plain.Decoded(), 3);
    const int w = plain.width;

    Click(kFlipHorizontally);
    const auto mirrored = [&](const Recording& r) {
        return Share(r, 8, [&](int x, int y) { return Difference(r.Pixel(2, x, y), plain.Pixel(2, w - 1 - x, y)) <= kTolerance; });
    };
    const Recording flipped = RecordUntil(3, "flipped", [&](const Recording& r) { return mirrored(r) > 0.85; });
    ASSERT_EQ(flipped.Decoded(), 3);
    EXPECT_GT(mirrored(flipped), 0.85);
    EXPECT_LT(Share(flipped, 8, [&](int x, int y) {
                  return Difference(flipped.Pixel(2, x, y), plain.Pixel(2, x, y)) <= kTolerance;
              }),
              0.6);
    Click(kFlipHorizontally);

    Click(kGrayscale);
    const auto grayShare = [](const Recording& r) {
        return Share(r, 8, [&](int x, int y) {
            const Rgb8 p = r.Pixel(2, x, y);
            return std::abs(p.r - p.g) <= 12 && std::abs(p.g - p.b) <= 12;
        });
    };
    const Recording gray = RecordUntil(3, "gray", [&](const Recording& r) { return grayShare(r) > 0.98; });
    Screenshot("colour_pane_grayscale");
    ASSERT_EQ(gray.Decoded(), 3);
    EXPECT_GT(grayShare(gray), 0.98);
    Click(kGrayscale);

    // A quarter turn of the 4:3 picture stands upright in the middle, black on both sides.
    Click(kRotateRight);
    const auto darkSides = [&](const Recording& r) {
        const int sideWidth = (w - r.height * r.height / w) / 2;
        return Share(r, 4, [&](int x, int y) { return x >= sideWidth - 4 || IsDark(r.Pixel(2, x, y)); });
    };
    const Recording turned = RecordUntil(3, "turned", [&](const Recording& r) { return darkSides(r) > 0.98; });
    ASSERT_EQ(turned.Decoded(), 3);
    EXPECT_GT(darkSides(turned), 0.98);
    // The bars, upright before, now lie across: along a row of the middle the colour stays.
    int changesAlongRow = 0, changesAlongColumn = 0;
    for (int i = 1; i < 40; ++i) {
        const int x = w / 2 - 20 + i, y = turned.height / 2 - 20 + i;
        changesAlongRow += Difference(turned.Pixel(2, x, turned.height / 4), turned.Pixel(2, x - 1, turned.height / 4)) > kTolerance;
        changesAlongColumn += Difference(turned.Pixel(2, w / 2, y), turned.Pixel(2, w / 2, y - 1)) > kTolerance;
    }
    EXPECT_LE(changesAlongRow, 1);
    EXPECT_GE(changesAlongColumn, 1);
    Screenshot("colour_pane_turned");
}

TEST_F(LivePanesRoadTest, PictureInPictureShowsTheSecondCameraAndPauseHoldsTheOutput) {
    StartOnCamera("Test Cam");
    Click(kPiP);
    ClickSourceItem("Cam B");
    Screenshot("pip_bar");
    int dark = 0, bright = 0, points = 0;
    const auto lowerLeft = [&](const Recording& r) {
        dark = bright = points = 0;
        for (int y = r.height / 2 + 4; y < r.height - 4; y += 2)
            for (int x = 4; x < r.width / 2 - 4; x += 2) {
                const Rgb8 p = r.Pixel(4, x, y);
                ++points;
                dark += IsDark(p);
                bright += p.r > 200 && p.g > 200 && p.b > 200;
            }
        return dark > points * 6 / 10 && bright > 5;
    };
    const Recording both = RecordUntil(5, "both", lowerLeft);
    ASSERT_EQ(both.Decoded(), 5);
    const int w = both.width, h = both.height;
    lowerLeft(both);
    EXPECT_GT(dark, points * 6 / 10) << "the lower-left quarter is the ball's black";
    EXPECT_GT(bright, 5) << "and shows the ball";
    EXPECT_FALSE(IsDark(both.Pixel(4, w * 3 / 4, h / 4))) << "the rest stays the colour bars";

    // The share of frame `frame` that is as frame 0 was.
    const auto asFirst = [](const Recording& r, int frame) {
        return Share(r, 4, [&](int x, int y) { return Difference(r.Pixel(frame, x, y), r.Pixel(0, x, y)) <= 2; });
    };
    Click(kPause);
    const Recording paused = RecordUntil(8, "paused", [&](const Recording& r) {
        for (int frame = 1; frame < 8; ++frame)
            if (asFirst(r, frame) != 1.0) return false;
        return true;
    });
    ASSERT_EQ(paused.Decoded(), 8);
    for (int frame = 1; frame < 8; ++frame) EXPECT_EQ(asFirst(paused, frame), 1.0) << frame;
    Click(kPause);
    const Recording running = RecordUntil(10, "running", [&](const Recording& r) { return asFirst(r, 9) < 1.0; });
    ASSERT_EQ(running.Decoded(), 10);
    EXPECT_LT(asFirst(running, 9), 1.0);
}

// The output paused at 320 x 240, then a client asks for 1280 x 720: the paused picture it gets
// is the one a 320 x 240 client got, cut to 16:9 around its centre and scaled (rows 30 to 210,
// four times), neither stretched, nor between bars, nor another picture of the camera. The
// pause is taken again until the ball lies where the cut keeps it whole.
TEST_F(LivePanesRoadTest, APausedPictureKeepsItsProportionsForAWideClient) {
    StartOnCamera("Cam B");
    // The 16:9 cut of the small picture that a wide client gets, scaled four times.
    const QRect cut(0, 30, 320, 180);
    // The camera starts its round again whenever a client comes or goes, so a pause at a
    // steady time after the last recording would catch the ball at one point each time: the
    // pause waits for the preview to show the ball in the middle rows, from where the time the
    // click takes to arrive on a busy machine seldom carries it out of the cut.
    const QRect middle(0, 75, 320, 90);
    std::optional<Recording> small;
    std::string tried;  // where the ball was at each pause, for the failure message
    for (int attempt = 0; attempt < 8 && !small; ++attempt) {
        ASSERT_TRUE(testsupport::WaitUntil([&] { return middle.contains(BallInPreview()); }, 60s, 0ms))
            << "the preview to show the ball between rows " << middle.top() << " and " << middle.bottom();
        Click(kPause);
        Recording frozen = Record(3, "paused_small");
        ASSERT_EQ(frozen.Decoded(), 3);
        const QRect ball = BrightBox(frozen, 2);
        tried += " " + std::to_string(ball.x()) + "," + std::to_string(ball.y()) + " " + std::to_string(ball.width()) +
                 "x" + std::to_string(ball.height()) + ";";
        if (cut.intersected(ball).height() >= 20)
            small.emplace(std::move(frozen));
        else
            Click(kPause);
    }
    ASSERT_TRUE(small) << "the ball never paused inside the 16:9 cut; it paused at" << tried;
    // How many of the last frame's ball pixels agree with the small picture cut and scaled,
    // where the wide picture's own logo does not lie.
    const QRect wideLogo = road::LogoCorner(1280, 720);
    int agree = 0, ball = 0;
    const auto matches = [&](const Recording& wide) {
        agree = ball = 0;
        const int last = wide.Decoded() - 1;
        if (last < 0 || wide.width != 1280) return false;
        for (int y = 0; y < wide.height; y += 2)
            for (int x = 0; x < wide.width; x += 2) {
                if (wideLogo.contains(x, y)) continue;
                const bool shown = IsBright(wide.Pixel(last, x, y));
                const bool frozen = IsBright(small->Pixel(2, cut.x() + x / 4, cut.y() + y / 4));
                if (!shown && !frozen) continue;
                ++ball;
                agree += shown == frozen;
            }
        return ball > 1000 && double(agree) / ball > 0.9;
    };
    // The first frames are the old size's until the program follows the client.
    const Recording wide = RecordUntil(25, "paused_wide", matches, "1280x720");
    ASSERT_EQ(wide.Decoded(), 25);
    matches(wide);
    ASSERT_GT(ball, 1000) << "the ball shows";
    EXPECT_GT(double(agree) / ball, 0.9) << agree << " of " << ball;
    Click(kPause);
    EXPECT_EQ(StopProgram(), 0) << Log();
}

TEST_F(LivePanesRoadTest, ACustomDesktopAreaMovedOverAPictureShowsThatPicture) {
    // A test client's picture: orange, in the screen's lower-right corner, clear of the main
    // window.
    QImage picture(440, 264, QImage::Format_RGB32);
    picture.fill(QColor(240, 140, 20));
    const std::string picturePath = File("picture.png");
    ASSERT_TRUE(picture.save(QString::fromStdString(picturePath)));
    pid_t viewer = -1;
    std::vector<std::string> arguments = {"display", "-geometry", "+840+760", "-title", "picture", picturePath};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ASSERT_EQ(posix_spawnp(&viewer, "display", nullptr, nullptr, argv.data(), environ), 0);
    ASSERT_TRUE(StartProgram()) << Log();
    ClickSourcesTab();
    ClickSourceItem("Desktop");
    Screenshot("desktop_pane");
    // The selector opens over the default area (0, 0, 320, 240), its tab below the frame.
    Click(kCustomDesktop);
    const QPoint grip(104, 240 + 6 + 10);
    // Dropped near the screen's lower edge, inside the picture.
    const QPoint target(grip + QPoint(900, 782));
    {
        XdoScript drag({{0, {"mousemove", std::to_string(grip.x()), std::to_string(grip.y())}},
                        {200, {"mousedown", "1"}},
                        {200, {"mousemove", std::to_string(grip.x() + 300), std::to_string(grip.y() + 200)}},
                        {200, {"mousemove", std::to_string(target.x()), std::to_string(target.y())}},
                        {200, {"mouseup", "1"}}});
    }
    const auto orange = [](const Recording& r) {
        return Share(r, 4, [&](int x, int y) { return Difference(r.Pixel(2, x, y), Rgb8{240, 140, 20}) <= kTolerance; });
    };
    const Recording area = RecordUntil(3, "area", [&](const Recording& r) { return orange(r) > 0.97; });
    platform::RunProgram({"import", "-window", "root", File("selector.png")}, 20s, true);
    if (const char* folder = std::getenv("PELZORA_SHOT_DIR"); folder && *folder)
        platform::RunProgram({"cp", File("selector.png"), std::string(folder) + "/selector.png"}, 5s, true);
    ASSERT_EQ(area.Decoded(), 3);
    EXPECT_GT(orange(area), 0.97);
    EXPECT_EQ(Share(area, 4, [&](int x, int y) { return Difference(area.Pixel(2, x, y), Rgb8{100, 100, 100}) <= 8; }), 0.0);
    kill(viewer, SIGTERM);
    waitpid(viewer, nullptr, 0);
}
