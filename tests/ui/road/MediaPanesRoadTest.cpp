// A person's road through the file panes and the playlist pane: a movie and a picture chosen
// in their panes, a snapshot of the output, a playlist file loaded; the virtual camera gets
// what each puts on air.
#include <filesystem>

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "pipeline/CameraPlayListItem.h"
#include "pipeline/ImagePlayListItem.h"
#include "pipeline/PlayList.h"
#include "tests/ui/road/RoadFixture.h"

using road::InPane;
using road::RoadFixture;
using testsupport::Recording;
using testsupport::Rgb8;
using namespace std::chrono_literals;

namespace {

constexpr int kTolerance = 40;  // a movie's MJPEG and the camera's YUV 4:2:0 round trips

// Fractions of the frame's pixels near the colour, in its top and bottom halves.
double Share(const Recording& recording, int frame, Rgb8 colour, bool top) {
    int near = 0, all = 0;
    const int from = top ? 0 : recording.height / 2 + 4;
    const int to = top ? recording.height / 2 - 4 : recording.height;
    for (int y = from; y < to; ++y)
        for (int x = 0; x < recording.width; ++x, ++all)
            if (recording.Distance(frame, x, y, colour) <= kTolerance) ++near;
    return all ? double(near) / all : 0;
}

using MediaRoad = RoadFixture;

}  // namespace

TEST_F(MediaRoad, MoviesPicturesSnapshotsAndAPlayListReachTheVirtualCamera) {
    // The movie: red above blue; the picture: green above yellow.
    const std::string movie = File("clip.avi");
    ASSERT_EQ(testsupport::RunCommand("ffmpeg -loglevel error -f lavfi -i color=c=red:s=320x120:r=25:d=20 -f lavfi "
                                      "-i color=c=blue:s=320x120:r=25:d=20 -filter_complex vstack -c:v mjpeg -q:v 2 "
                                      "-y '" + movie + "'"),
              0);
    const std::string picture = File("picture.png");
    ASSERT_EQ(testsupport::RunCommand("convert -size 320x120 xc:lime -size 320x120 xc:yellow -append '" + picture + "'"),
              0);
    ASSERT_TRUE(StartProgram()) << Log();
    ClickSourcesTab();
    for (const char* pane : {"Movies", "Still images", "Snapshot images", "Playlist"}) {
        ClickSourceItem(pane);
        Screenshot(std::string("empty_") + pane);
    }

    ClickSourceItem("Movies");
    OpenThroughMenu(InPane(256, 129), 0, movie);
    const Recording movieFrames = RecordUntil(5, "movie", [&](const Recording& r) {
        return Share(r, 4, Rgb8{255, 0, 0}, true) > 0.9 && Share(r, 4, Rgb8{0, 0, 255}, false) > 0.9;
    });
    ASSERT_EQ(movieFrames.Decoded(), 5);
    EXPECT_GT(Share(movieFrames, 4, Rgb8{255, 0, 0}, true), 0.9);
    EXPECT_GT(Share(movieFrames, 4, Rgb8{0, 0, 255}, false), 0.9);
    Screenshot("filled_Movies");

    ClickSourceItem("Still images");
    OpenThroughMenu(InPane(256, 129), 0, picture);
    const Recording pictureFrames = RecordUntil(3, "picture", [&](const Recording& r) {
        return Share(r, 2, Rgb8{0, 255, 0}, true) > 0.9 && Share(r, 2, Rgb8{255, 255, 0}, false) > 0.9;
    });
    ASSERT_EQ(pictureFrames.Decoded(), 3);
    EXPECT_GT(Share(pictureFrames, 2, Rgb8{0, 255, 0}, true), 0.9);
    EXPECT_GT(Share(pictureFrames, 2, Rgb8{255, 255, 0}, false), 0.9);
    Screenshot("filled_Still images");

    // A snapshot of the picture on air: 0.png, upright, as the camera gets it.
    ClickSourceItem("Snapshot images");
    Click(InPane(53, 30).x(), InPane(53, 30).y(), 1500ms);
    const std::string snapshot = File("data/Pelzora/Snapshots/0.png");
    ASSERT_TRUE(std::filesystem::exists(snapshot));
    const QImage shot(QString::fromStdString(snapshot));
    ASSERT_FALSE(shot.isNull());
    const QRgb top = shot.pixel(shot.width() / 2, shot.height() / 4);
    const QRgb bottom = shot.pixel(shot.width() / 2, shot.height() * 3 / 4);
    const Rgb8 recordedTop = pictureFrames.Pixel(2, pictureFrames.width / 2, pictureFrames.height / 4);
    const Rgb8 recordedBottom = pictureFrames.Pixel(2, pictureFrames.width / 2, pictureFrames.height * 3 / 4);
    EXPECT_NEAR(qRed(top), recordedTop.r, kTolerance);
    EXPECT_NEAR(qGreen(top), recordedTop.g, kTolerance);
    EXPECT_NEAR(qBlue(bottom), recordedBottom.b, kTolerance);
    EXPECT_NEAR(qRed(bottom), recordedBottom.r, kTolerance);
    Screenshot("filled_Snapshot images");

    // A playlist of a camera and the picture, 2 s each, loaded from its file: they alternate.
    const std::string list = File("two.pzl");
    {
        CPlayList playList;
        playList.InsertItem(CPlayListItemRef::Make<CCameraPlayListItem>(playList, "Test Cam", 2000), 0);
        playList.InsertItem(CPlayListItemRef::Make<CImagePlayListItem>(playList, picture, 2000), 1);
        ASSERT_TRUE(playList.Save(list));
    }
    ClickSourceItem("Playlist");
    OpenThroughDialog(InPane(63, 153), list);
    const Recording alternating = Record(150, "playlist");
    ASSERT_GE(alternating.Decoded(), 100);
    int pictureFramesSeen = 0, otherFrames = 0;
    for (int frame = 0; frame < alternating.Decoded(); ++frame)
        (Share(alternating, frame, Rgb8{0, 255, 0}, true) > 0.9 ? pictureFramesSeen : otherFrames)++;
    EXPECT_GT(pictureFramesSeen, 10);
    EXPECT_GT(otherFrames, 10);
    Screenshot("filled_Playlist");
    EXPECT_EQ(StopProgram(), 0) << Log();
}
