// A person's choices across a restart of the real program: the plain colour chosen before a
// camera went on air, the slide-show delay, and the length of a loaded playlist's movie that
// was never played are all there at the next start, and saved again at its end.
#include <gtest/gtest.h>

#include "tests/ui/road/RoadFixture.h"

using road::ColourCell;
using road::InPane;
using road::RoadFixture;
using testsupport::Recording;
using testsupport::Rgb8;

namespace {

constexpr int kTealCell = 6;
constexpr Rgb8 kTeal{0, 128, 128};
constexpr int kTolerance = 12;  // the camera's YUV 4:2:0 round trip

// Every pixel of every frame but the logo's corner is near the colour.
bool AllNear(const Recording& recording, Rgb8 colour) {
    const QRect logo = road::LogoCorner(recording.width, recording.height);
    for (int frame = 0; frame < recording.Decoded(); ++frame)
        for (int y = 0; y < recording.height; ++y)
            for (int x = 0; x < recording.width; ++x)
                if (!logo.contains(x, y) && recording.Distance(frame, x, y, colour) > kTolerance) return false;
    return recording.Decoded() > 0;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

struct RestartRoad : RoadFixture {
    std::string LayerFile(const std::string& name) const { return File("data/Pelzora/Settings/Layer0/" + name); }
    // The still-images pane's up-down, a click on its upper arrow: one second more.
    void RaiseDelay(int clicks) {
        for (int i = 0; i < clicks; ++i) Click(InPane(466, 21).x(), InPane(466, 21).y(), std::chrono::milliseconds(300));
    }
};

}  // namespace

TEST_F(RestartRoad, ColourDelayAndMovieLengthsComeBackAfterARestart) {
    // The first plays on while the test goes on; the second is never reached.
    for (const auto& [name, seconds] : {std::pair{"first.avi", 20}, std::pair{"second.avi", 3}})
        ASSERT_EQ(testsupport::RunCommand("ffmpeg -loglevel error -f lavfi -i testsrc=size=320x240:rate=25:d=" +
                                          std::to_string(seconds) + " -c:v mjpeg -q:v 5 -y '" + File(name) + "'"),
                  0);
    const std::string picture = File("picture.png");
    ASSERT_EQ(testsupport::RunCommand("convert -size 320x240 xc:lime '" + picture + "'"), 0);
    // A playlist as the program saves it once both movies were played: their lengths in it.
    const std::string list = File("movies.pzl");
    testsupport::WriteFile(list, "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<PlayList>\n<PlayListItems>\n"
                                 "<PlayListItem Type=\"Movie\" Name=\"" + File("first.avi") + "\" Duration=\"20000\" />\n"
                                 "<PlayListItem Type=\"Movie\" Name=\"" + File("second.avi") + "\" Duration=\"3000\" />\n"
                                 "</PlayListItems>\n</PlayList>\n");
    const std::string unplayed = "second.avi\" Duration=\"3000\"";

    ASSERT_TRUE(StartProgram()) << Log();
    ClickSourcesTab();
    ClickSourceItem("Blank image");
    Click(ColourCell(kTealCell).x(), ColourCell(kTealCell).y());
    ASSERT_TRUE(AllNear(RecordUntil(3, "teal", [](const Recording& r) { return AllNear(r, kTeal); }), kTeal));
    ClickSourceItem("Still images");
    OpenThroughMenu(InPane(256, 129), 0, picture);
    RaiseDelay(3);
    Screenshot("restart_still_images_delay");
    ClickSourceItem("Playlist");
    OpenThroughDialog(InPane(63, 153), list);
    Screenshot("restart_playlist_loaded");
    ClickSourceItem("Test Cam");
    ASSERT_EQ(StopProgram(), 0) << Log();
    EXPECT_EQ(Count(testsupport::ReadFile(LayerFile("PlaylistImages.pst")), "Duration=\"5000\""), 1u);
    EXPECT_EQ(Count(testsupport::ReadFile(LayerFile("Playlist.pst")), unplayed), 1u);

    ASSERT_TRUE(StartProgram()) << Log();
    ClickSourcesTab();
    ClickSourceItem("Blank image");
    EXPECT_TRUE(AllNear(RecordUntil(3, "teal_again", [](const Recording& r) { return AllNear(r, kTeal); }), kTeal));
    ClickSourceItem("Still images");
    OpenThroughMenu(InPane(67, 30), 0, picture);  // beside the first: it gets the delay too
    Screenshot("restart_still_images_again");
    ClickSourceItem("Playlist");
    Screenshot("restart_playlist_again");
    ASSERT_EQ(StopProgram(), 0) << Log();
    const std::string pictures = testsupport::ReadFile(LayerFile("PlaylistImages.pst"));
    EXPECT_EQ(Count(pictures, "Duration=\"5000\""), 2u) << pictures;
    EXPECT_EQ(Count(testsupport::ReadFile(LayerFile("Playlist.pst")), unplayed), 1u);
}
