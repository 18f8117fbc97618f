// Golden frames of the composition: every expected byte comes from the distinct-pixel pattern
// placed where the layer arithmetic says it must land.
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <tuple>

#include <QColor>
#include <QImage>
#include <opencv2/core.hpp>

#include "pipeline/LayerPlayList.h"
#include "pipeline/PlayListFile.h"
#include "tests/pipeline/compose/ComposeFixture.h"

namespace composetest {
namespace {

struct FitCase {
    const char* name;
    int sourceWidth, sourceHeight, layerWidth, layerHeight;
    RectLTRB expected;  // source crop (camera) or target rectangle (letterbox), memory rows
};

// Crops that need no scaling (the crop has the layer's size), so the golden frame is exact.
constexpr FitCase kExactCrops[] = {
    {"16:9 camera into 4:3", 16, 9, 12, 9, {2, 0, 14, 9}},
    {"4:3 camera into 16:9", 16, 12, 16, 9, {0, 2, 16, 11}},
    {"16:9 camera into 11:9", 16, 9, 11, 9, {3, 0, 14, 9}},
};

TEST(CompositionArithmetic, CameraCropKeepsTheLayerAspectAroundTheCentre) {
    std::vector<FitCase> cases(std::begin(kExactCrops), std::end(kExactCrops));
    cases.insert(cases.end(), {
                                  {"same aspect scaled whole", 640, 480, 320, 240, {0, 0, 640, 480}},
                                  {"square layer crops the centred square", 640, 480, 160, 160, {80, 0, 560, 480}},
                                  {"extreme layer keeps at least one row", 640, 480, 4000, 1, {0, 240, 640, 241}},
                              });
    for (const FitCase& c : cases)
        EXPECT_EQ(CVideoProcessor::CameraCropRect(c.sourceWidth, c.sourceHeight, c.layerWidth, c.layerHeight),
                  c.expected)
            << c.name;
}

TEST(CompositionArithmetic, FlipRectMeasuresTheTopFromTheOtherEnd) {
    EXPECT_EQ(CVideoProcessor::FlipRect({0, 120, 160, 240}, 240), (RectLTRB{0, 0, 160, 120}));
    EXPECT_EQ(CVideoProcessor::FlipRect({10, 0, 20, 30}, 240), (RectLTRB{10, 210, 20, 240}));
}

TEST(CompositionGolden, CameraCropCopiesTheCentreAtEachAspect) {
    for (const FitCase& c : kExactCrops) {
        const Frame camera = Pattern(c.sourceWidth, c.sourceHeight);
        Frame work(c.layerWidth, c.layerHeight);
        CVideoProcessor::CropInto(camera.view(), work.view());
        EXPECT_TRUE(RegionEquals(work.view(), {0, 0, c.layerWidth, c.layerHeight}, camera.view(), c.expected.left,
                                 c.expected.top))
            << c.name;
    }
}

TEST(CompositionGolden, LetterboxCentresThePictureOnBlack) {
    const FitCase cases[] = {
        {"4:3 picture in 16:9 layer", 12, 9, 16, 9, {2, 0, 14, 9}},
        {"picture in 4:3 layer", 16, 10, 16, 12, {0, 1, 16, 11}},
        {"11:9 picture in wider layer", 11, 9, 15, 9, {2, 0, 13, 9}},
    };
    for (const FitCase& c : cases) {
        const Frame picture = Pattern(c.sourceWidth, c.sourceHeight);
        Frame work = Pattern(c.layerWidth, c.layerHeight, 50);  // old content must not survive
        CVideoProcessor::LetterboxInto(picture.view(), work.view());
        EXPECT_TRUE(RegionEquals(work.view(), c.expected, picture.view(), 0, 0)) << c.name;
        int black = 0;
        for (int y = 0; y < c.layerHeight; ++y)
            for (int x = 0; x < c.layerWidth; ++x) black += PixelAt(work.view(), x, y) == std::vector<int>{0, 0, 0};
        EXPECT_EQ(black, c.layerWidth * c.layerHeight - c.expected.width() * c.expected.height()) << c.name;
    }
}

TEST(CompositionGolden, TallStillImageIsLetterboxedToTheCentredColumn) {
    const Frame picture = Pattern(320, 480);
    Frame work(320, 240);
    CVideoProcessor::LetterboxInto(picture.view(), work.view());
    EXPECT_TRUE(RegionIs(work.view(), {0, 0, 80, 240}, 0, 0, 0));
    EXPECT_TRUE(RegionIs(work.view(), {240, 0, 320, 240}, 0, 0, 0));
    EXPECT_FALSE(RegionIs(work.view(), {80, 0, 240, 240}, 0, 0, 0));
}

TEST_F(ComposeTest, OneCameraLayerFillsTheOutput) {
    UseFrame(12, 9);
    ASSERT_EQ(Layer(0).SetVideoSource(Camera("Cam")), 1);
    const Frame camera = Pattern(16, 9);
    Frame camera2 = camera.clone();
    Frame output;
    Compose(output, {{"Cam", &camera2}});
    EXPECT_TRUE(RegionEquals(output.view(), {0, 0, 12, 9}, camera.view(), 2, 0));
}

TEST_F(ComposeTest, PictureInPictureLandsInTheLowerLeftQuarter) {
    UseFrame(10, 6);  // 30-byte rows padded to 32
    ASSERT_EQ(Layer(0).SetVideoSource(Camera("Cam")), 1);
    CVideoLayer& pip = AddPip();
    ASSERT_EQ(pip.GetPosition(), (RectLTRB{0, 3, 5, 6}));
    ASSERT_EQ(pip.SetVideoSource(Blank(0x00332211)), 1);
    Frame camera = Pattern(10, 6);
    Frame output;
    Compose(output, {{"Cam", &camera}});
    // The lower-left quarter as shown is the first three memory rows.
    EXPECT_TRUE(RegionIs(output.view(), {0, 0, 5, 3}, 0x33, 0x22, 0x11));
    EXPECT_TRUE(RegionEquals(output.view(), {5, 0, 10, 3}, camera.view(), 5, 0));
    EXPECT_TRUE(RegionEquals(output.view(), {0, 3, 10, 6}, camera.view(), 0, 3));
}

TEST_F(ComposeTest, EffectsRunOnTheirOwnLayerOrOverTheWholeOutput) {
    UseFrame(8, 4);
    ASSERT_EQ(Layer(0).SetVideoSource(Camera("Cam")), 1);
    CVideoLayer& pip = AddPip();
    ASSERT_EQ(pip.SetVideoSource(Blank(0x00102030)), 1);
    Frame camera = Pattern(8, 4);
    InvertEffect onLayer("OnLayer");
    ASSERT_GE(pip.InsertEffectToStack(&onLayer, -1), 0);
    Frame output;
    Compose(output, {{"Cam", &camera}});
    EXPECT_TRUE(RegionIs(output.view(), {0, 0, 4, 2}, 255 - 0x10, 255 - 0x20, 255 - 0x30));
    EXPECT_TRUE(RegionEquals(output.view(), {4, 0, 8, 4}, camera.view(), 4, 0));

    InvertEffect overAll("OverAll");
    ASSERT_GE(processor->InsertEffectToStack(&overAll, -1), 0);
    Compose(output, {{"Cam", &camera}});
    EXPECT_TRUE(RegionIs(output.view(), {0, 0, 4, 2}, 0x10, 0x20, 0x30));
    EXPECT_EQ(PixelAt(output.view(), 7, 3), (std::vector<int>{255 - 7, 255 - 3, 255 - 200}));
    processor->DeleteEffectFromStack(0);
    pip.DeleteEffectFromStack(pip.GetEffectIndex(&onLayer));
}

TEST_F(ComposeTest, BlankLayerShowsItsColourInBgrOrder) {
    UseFrame(6, 4);
    ASSERT_EQ(Layer(0).SetVideoSource(Blank(0x00CCBBAA)), 1);
    Frame output;
    Compose(output);
    EXPECT_TRUE(RegionIs(output.view(), {0, 0, 6, 4}, 0xCC, 0xBB, 0xAA));
}

TEST_F(ComposeTest, MoviesAndStillImagesAreLetterboxedAndThumbnailed) {
    UseFrame(16, 9);
    Layer(0).SetVideoSource(OfType(VideoSourceDesc::kMovies));
    FakePlayList& movies = PlayListOf(0, VideoSourceDesc::kMovies);
    movies.Show({PlayListItemKind::kMovie, "FILE0", 0});
    Frame movie = Pattern(12, 9);
    Frame output;
    Compose(output, {{"FILE0", &movie}});
    EXPECT_TRUE(RegionEquals(output.view(), {2, 0, 14, 9}, movie.view(), 0, 0));
    EXPECT_TRUE(RegionIs(output.view(), {0, 0, 2, 9}, 0, 0, 0));
    EXPECT_EQ(movies.thumbnails, 1);

    Layer(0).SetVideoSource(OfType(VideoSourceDesc::kStillImages));
    FakePlayList& images = PlayListOf(0, VideoSourceDesc::kStillImages);
    const Frame still = Pattern(12, 9, 7);
    images.image = &still;
    images.Show({PlayListItemKind::kImage, "", 0}, PlaybackMode::kPaused);
    Compose(output);
    EXPECT_TRUE(RegionEquals(output.view(), {2, 0, 14, 9}, still.view(), 0, 0));
    EXPECT_EQ(images.releases, 1);
}

TEST_F(ComposeTest, PlaybackModesDecideWhatTheLayerShows) {
    UseFrame(4, 4);
    ASSERT_EQ(Layer(0).SetVideoSource(Camera("Cam")), 1);
    FakePlayList& cameras = PlayListOf(0, VideoSourceDesc::kCamera);
    Frame first = Pattern(4, 4, 1), second = Pattern(4, 4, 2);
    Frame output;
    Compose(output, {{"Cam", &first}});
    cameras.mode = PlaybackMode::kPaused;  // freezes the picture
    Compose(output, {{"Cam", &second}});
    EXPECT_TRUE(RegionEquals(output.view(), {0, 0, 4, 4}, first.view(), 0, 0));
    cameras.mode = PlaybackMode::kStopped;  // black, with the layer's effects on it
    InvertEffect invert;
    ASSERT_GE(Layer(0).InsertEffectToStack(&invert, -1), 0);
    Compose(output, {{"Cam", &second}});
    EXPECT_TRUE(RegionIs(output.view(), {0, 0, 4, 4}, 255, 255, 255));
    Layer(0).DeleteEffectFromStack(Layer(0).GetEffectIndex(&invert));
    cameras.mode = PlaybackMode::kPlaying;  // a camera missing from the inputs keeps the picture
    Compose(output, {{"Cam", &second}});
    Compose(output);
    EXPECT_TRUE(RegionEquals(output.view(), {0, 0, 4, 4}, second.view(), 0, 0));
}

// A layer whose effects leave its picture alone shows the work picture itself; pausing must
// still freeze exactly what was shown, whichever way the effects change meanwhile.
TEST_F(ComposeTest, PausedLayerKeepsThePictureItShowedWhenItsEffectsChange) {
    UseFrame(4, 4);
    ASSERT_EQ(Layer(0).SetVideoSource(Camera("Cam")), 1);
    FakePlayList& cameras = PlayListOf(0, VideoSourceDesc::kCamera);
    const Frame first = Pattern(4, 4, 1);
    for (const bool invertedBeforePause : {false, true}) {
        SCOPED_TRACE(invertedBeforePause ? "effect taken away while paused" : "effect added while paused");
        InvertEffect invert;
        if (invertedBeforePause) {
            ASSERT_GE(Layer(0).InsertEffectToStack(&invert, -1), 0);
        }
        cameras.mode = PlaybackMode::kPlaying;
        Frame input = first.clone(), output;
        Compose(output, {{"Cam", &input}});
        Frame shown = output.clone();
        cameras.mode = PlaybackMode::kPaused;
        if (invertedBeforePause) {
            Layer(0).DeleteEffectFromStack(Layer(0).GetEffectIndex(&invert));
        } else {
            ASSERT_GE(Layer(0).InsertEffectToStack(&invert, -1), 0);
        }
        Frame second = Pattern(4, 4, 2);
        Compose(output, {{"Cam", &second}});
        EXPECT_TRUE(RegionEquals(output.view(), {0, 0, 4, 4}, shown.view(), 0, 0));
        EXPECT_EQ(PixelAt(output.view(), 0, 0)[2], invertedBeforePause ? 255 - 201 : 201);
        if (!invertedBeforePause) Layer(0).DeleteEffectFromStack(Layer(0).GetEffectIndex(&invert));
    }
}

// A playing movie that alone makes the whole output goes straight into it, without the
// layer's own copy; what comes after it (a pause, an effect on the output, a second layer)
// still finds the picture the layer showed, and a new frame size the paused movie's picture.
TEST_F(ComposeTest, MovieDrawnStraightIntoTheOutputIsWhatTheLayerKeeps) {
    UseFrame(16, 9);
    ASSERT_EQ(Layer(0).SetVideoSource(OfType(VideoSourceDesc::kMovies)), 1);
    FakePlayList& movies = PlayListOf(0, VideoSourceDesc::kMovies);
    movies.Show({PlayListItemKind::kMovie, "FILE0", 0});
    Frame first = Pattern(16, 9, 1), second = Pattern(16, 9, 2);
    Frame output;
    Compose(output, {{"FILE0", &first}});
    ASSERT_TRUE(RegionEquals(output.view(), {0, 0, 16, 9}, first.view(), 0, 0));
    EXPECT_EQ(movies.thumbnails, 1);

    movies.mode = PlaybackMode::kPaused;
    Compose(output, {{"FILE0", &second}});
    EXPECT_TRUE(RegionEquals(output.view(), {0, 0, 16, 9}, first.view(), 0, 0));
    // The output's own effect runs on the kept picture at every composition, never twice.
    InvertEffect invert;
    ASSERT_GE(processor->InsertEffectToStack(&invert, -1), 0);
    for (int composition = 0; composition < 2; ++composition) {
        Compose(output, {{"FILE0", &second}});
        EXPECT_EQ(PixelAt(output.view(), 3, 2)[0], 255 - PixelAt(first.view(), 3, 2)[0]);
    }
    processor->DeleteEffectFromStack(processor->GetEffectIndex(&invert));
    AddPip();
    Compose(output, {{"FILE0", &second}});
    EXPECT_TRUE(RegionEquals(output.view(), {0, 0, 16, 9}, first.view(), 0, 0));
    processor->DeleteLayer(1);

    movies.mode = PlaybackMode::kPlaying;
    Compose(output, {{"FILE0", &second}});
    ASSERT_TRUE(RegionEquals(output.view(), {0, 0, 16, 9}, second.view(), 0, 0));
    movies.mode = PlaybackMode::kPaused;
    UseFrame(8, 4);
    output = Frame();
    Compose(output, {{"FILE0", &first}});
    Frame expected(8, 4);
    CVideoProcessor::LetterboxInto(first.view(), expected.view());
    EXPECT_TRUE(RegionEquals(output.view(), {0, 0, 8, 4}, expected.view(), 0, 0))
        << "the paused graph's picture, drawn at the new size";
}

// While the output is paused, each layer keeps the picture its source gave last (a camera's
// crop, a movie drawn straight into the output) and the output's own effects go on running
// over it, once per composition; a new frame arriving meanwhile is not shown.
TEST_F(ComposeTest, APausedOutputKeepsTheSourcesPicturesUnderItsEffects) {
    struct Case {
        const char* what;
        int type;
        int kind;
        std::string key;
    };
    for (const Case& c : {Case{"camera", VideoSourceDesc::kCamera, PlayListItemKind::kCamera, "Cam"},
                          Case{"movie alone in the output", VideoSourceDesc::kMovies, PlayListItemKind::kMovie, "FILE0"}}) {
        SCOPED_TRACE(c.what);
        UseFrame(16, 9);
        ASSERT_EQ(Layer(0).SetVideoSource(c.type == VideoSourceDesc::kCamera ? Camera(c.key) : OfType(c.type)), 1);
        PlayListOf(0, c.type).Show({c.kind, c.key, 0});
        Frame first = Pattern(16, 9, 1), second = Pattern(16, 9, 2);
        Frame output;
        Compose(output, {{c.key, &first}});
        ASSERT_TRUE(RegionEquals(output.view(), {0, 0, 16, 9}, first.view(), 0, 0));
        processor->PauseVideo(1);
        InvertEffect invert;
        ASSERT_GE(processor->InsertEffectToStack(&invert, -1), 0);
        for (int composition = 0; composition < 2; ++composition) {
            Compose(output, {{c.key, &second}});
            EXPECT_EQ(PixelAt(output.view(), 3, 2)[2], 255 - PixelAt(first.view(), 3, 2)[2]) << composition;
        }
        processor->DeleteEffectFromStack(processor->GetEffectIndex(&invert));
        processor->PauseVideo(0);
        Compose(output, {{c.key, &second}});
        EXPECT_TRUE(RegionEquals(output.view(), {0, 0, 16, 9}, second.view(), 0, 0));
    }
}

// A layer showing the desktop has the grabber's picture converted straight into the output
// (black here: no display); a source that follows and keeps the layer's picture (a camera
// whose frame has not come) keeps that one, not an older picture of the work picture.
TEST_F(ComposeTest, WhatADesktopLayerShowedIsWhatTheNextSourceKeeps) {
    testsupport::ScopedEnv noDisplay("DISPLAY", nullptr);
    UseFrame(4, 4);
    ASSERT_EQ(Layer(0).SetVideoSource(Camera("Cam")), 1);
    Frame camera = Pattern(4, 4, 1), output;
    Compose(output, {{"Cam", &camera}});
    ASSERT_TRUE(RegionEquals(output.view(), {0, 0, 4, 4}, camera.view(), 0, 0));
    VideoSourceDesc desktop;
    desktop.type = VideoSourceDesc::kDesktop;
    ASSERT_EQ(Layer(0).SetVideoSource(desktop), 1);
    Compose(output);
    EXPECT_TRUE(RegionIs(output.view(), {0, 0, 4, 4}, 0, 0, 0));
    ASSERT_EQ(Layer(0).SetVideoSource(Camera("Cam")), 1);
    Compose(output);
    EXPECT_TRUE(RegionIs(output.view(), {0, 0, 4, 4}, 0, 0, 0));
}

// The bounding box of the pixels brighter than mid-grey.
RectLTRB BrightBox(const FrameView& frame) {
    RectLTRB box{frame.width(), frame.height(), 0, 0};
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (PixelAt(frame, x, y)[0] > 128)
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
    return box;
}

// A client of another shape connects: the output takes its size at once, while the camera's
// graph is rebuilt and its next picture is a few frames away. Until it comes, the layer shows
// the picture it had, cut and scaled as the camera's will be: a square stays a square, as
// large as the camera's next picture will show it, whether the layer shows its work picture
// or its own copy under an effect.
TEST_F(ComposeTest, APictureKeptThroughAResizeKeepsItsProportions) {
    for (const bool withEffect : {false, true}) {
        SCOPED_TRACE(withEffect ? "layer picture under an effect" : "work picture");
        UseFrame(64, 48);
        ASSERT_EQ(Layer(0).SetVideoSource(Camera("Cam")), 1);
        PlayListOf(0, VideoSourceDesc::kCamera).mode = PlaybackMode::kPlaying;
        InvertEffect invert, invertBack("Invert back");
        if (withEffect) {
            ASSERT_GE(Layer(0).InsertEffectToStack(&invert, -1), 0);
            ASSERT_GE(Layer(0).InsertEffectToStack(&invertBack, -1), 0);
        }
        Frame camera(64, 48);
        camera.fill(0, 0, 0);
        cv::Mat square = camera.mat()(cv::Rect(24, 16, 16, 16));
        square.setTo(cv::Scalar::all(255));
        Frame output;
        Compose(output, {{"Cam", &camera}});
        ASSERT_EQ(BrightBox(output.view()), (RectLTRB{24, 16, 40, 32}));

        processor->SetFrameSize(128, 72);  // 16:9; the layer follows
        Frame wide;
        Compose(wide);  // no camera picture yet
        Frame expected(128, 72);
        CVideoProcessor::CropInto(camera.view(), expected.view());
        const RectLTRB shown = BrightBox(wide.view()), next = BrightBox(expected.view());
        EXPECT_EQ(shown.width(), shown.height()) << "shown " << shown.width() << " x " << shown.height();
        EXPECT_LE(std::abs(shown.left - next.left) + std::abs(shown.right - next.right), 2);
        EXPECT_LE(std::abs(shown.top - next.top) + std::abs(shown.bottom - next.bottom), 2);
        if (withEffect) {
            Layer(0).DeleteEffectFromStack(Layer(0).GetEffectIndex(&invertBack));
            Layer(0).DeleteEffectFromStack(Layer(0).GetEffectIndex(&invert));
        }
    }
}

// A movie or an image kept over changes of size (a still stretch of a movie, an image whose
// picture is not to be had) is fitted between bars again as its next picture will be, not cut
// to the new shape: a 4:3 picture whose top and bottom are dark is pillarboxed in 16:9 and
// fills 4:3 again with its dark bands whole. A camera's picture is still cut to cover.
TEST_F(ComposeTest, AKeptMovieOrImageIsFittedAgainAtEachNewSize) {
    struct Case {
        const char* what;
        int type;
        bool withEffect;  // the layer shows its own picture, not the work picture
        RectLTRB wide;     // the bright part at 16:9
        RectLTRB back;     // and at 4:3 again
    };
    const Case cases[] = {
        {"movie", VideoSourceDesc::kMovies, false, {16, 9, 112, 63}, {0, 6, 64, 42}},
        {"movie under effects", VideoSourceDesc::kMovies, true, {16, 9, 112, 63}, {0, 6, 64, 42}},
        {"image", VideoSourceDesc::kStillImages, false, {16, 9, 112, 63}, {0, 6, 64, 42}},
        {"camera", VideoSourceDesc::kCamera, false, {0, 0, 128, 72}, {0, 0, 64, 48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseFrame(64, 48);
        VideoSourceDesc source = c.type == VideoSourceDesc::kCamera ? Camera("Cam") : OfType(c.type);
        ASSERT_EQ(Layer(0).SetVideoSource(source), 1);
        FakePlayList& playlist = PlayListOf(0, c.type);
        InvertEffect invert, invertBack("Invert back");
        if (c.withEffect) {
            ASSERT_GE(Layer(0).InsertEffectToStack(&invert, -1), 0);
            ASSERT_GE(Layer(0).InsertEffectToStack(&invertBack, -1), 0);
        }
        Frame picture(64, 48);
        picture.fill(255, 255, 255);
        picture.mat()(cv::Rect(0, 0, 64, 6)).setTo(cv::Scalar::all(0));
        picture.mat()(cv::Rect(0, 42, 64, 6)).setTo(cv::Scalar::all(0));
        InputFrames frames;
        const char* key = c.type == VideoSourceDesc::kCamera ? "Cam" : "FILE0";
        if (c.type == VideoSourceDesc::kStillImages) {
            playlist.image = &picture;
            playlist.Show({PlayListItemKind::kImage, "", 0});
        } else {
            playlist.Show({c.type == VideoSourceDesc::kCamera ? PlayListItemKind::kCamera : PlayListItemKind::kMovie,
                           key, 0});
            frames[key] = &picture;
        }
        // A picture in a second layer keeps the movie out of the output, in its layer.
        if (!c.withEffect && c.type == VideoSourceDesc::kMovies) AddPip().SetVideoSource(Blank(0));
        Frame output;
        Compose(output, frames);
        ASSERT_EQ(BrightBox(output.view()), (RectLTRB{0, 6, 64, 42}));
        if (c.type == VideoSourceDesc::kMovies && !c.withEffect) processor->DeleteLayer(1);
        playlist.image = nullptr;  // from now on no new picture comes

        for (const auto& [width, height, expected] : {std::tuple{128, 72, c.wide}, std::tuple{64, 48, c.back}}) {
            processor->SetFrameSize(width, height);
            Frame kept;
            Compose(kept);
            const RectLTRB shown = BrightBox(kept.view());
            EXPECT_LE(std::abs(shown.left - expected.left) + std::abs(shown.right - expected.right) +
                          std::abs(shown.top - expected.top) + std::abs(shown.bottom - expected.bottom),
                      2)
                << width << " x " << height << ": bright part " << shown.left << "," << shown.top << " - "
                << shown.right << "," << shown.bottom;
        }
        if (c.withEffect) {
            Layer(0).DeleteEffectFromStack(Layer(0).GetEffectIndex(&invertBack));
            Layer(0).DeleteEffectFromStack(Layer(0).GetEffectIndex(&invert));
        }
    }
}

TEST_F(ComposeTest, LayerWithoutSourceIsLeftOut) {
    UseFrame(6, 4);
    processor->DeleteLayer(0);
    processor->InsertLayer(0)->SetPosition({0, 0, 6, 4});
    Frame output = Pattern(6, 4, 9);
    const Frame before = output.clone();
    Compose(output);
    EXPECT_TRUE(RegionEquals(output.view(), {0, 0, 6, 4}, before.view(), 0, 0));
}

}  // namespace
}  // namespace composetest

namespace composetest {
namespace {

TEST(CompositionWithPlaylists, BlankAndStillImageItemsCompose) {
    FakePlaylistModel model;
    FakeHost host;
    host.realPlaylists = &model;
    CVideoProcessor processor(host);
    processor.Init();  // no camera: layer 0 gets a blank item
    processor.SetFrameSize(8, 6);
    CVideoLayer& layer = *processor.GetLayer(0);
    ASSERT_EQ(layer.SetVideoSource(VideoSourceDesc{VideoSourceDesc::kBlank, "", 1, {}, 40, 0x00405060}), 1);
    Frame output(8, 6);
    processor.Multiplex(output, {});
    EXPECT_TRUE(RegionIs(output.view(), {0, 0, 8, 6}, 0x40, 0x50, 0x60));

    // A picture whose upper half is red and lower half blue, as shown.
    const std::string path = host.folder.file("halves.png");
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(QColor(255, 0, 0));
    for (int y = 3; y < 6; ++y)
        for (int x = 0; x < 8; ++x) picture.setPixelColor(x, y, QColor(0, 0, 255));
    ASSERT_TRUE(picture.save(QString::fromStdString(path)));
    auto* images = static_cast<CLayerPlayList*>(layer.GetPlayList(VideoSourceDesc::kStillImages));
    ASSERT_EQ(images->GetPlayList()->InsertItem(CPlayListItemRef::Make<CImagePlayListItem>(*images->GetPlayList(), path, 5000), 0), 0);
    ASSERT_EQ(layer.SetVideoSource(VideoSourceDesc{VideoSourceDesc::kStillImages, "", 1, {}, 40, 0}), 1);
    ASSERT_TRUE(images->GetPlayList()->ActivateItem(0, true));
    images->SetPlaybackMode(PlaybackMode::kPlaying);
    processor.Multiplex(output, {});
    EXPECT_TRUE(RegionIs(output.view(), {0, 0, 8, 3}, 255, 0, 0));  // bottom rows first in memory
    EXPECT_TRUE(RegionIs(output.view(), {0, 3, 8, 6}, 0, 0, 255));
    processor.Destroy();
}

// The end stops every list's thumbnail thread before it writes the first list: a list still
// making thumbnails went on decoding its pictures while the lists before it were written.
// The free playlist's thread is held just before it makes a thumbnail until asked to stop.
TEST(CompositionWithPlaylists, TheEndStopsEveryListsThumbnailsBeforeItWritesOne) {
    constexpr auto kWait = std::chrono::seconds(30);
    FakePlaylistModel model;
    FakeHost host;
    host.realPlaylists = &model;
    CVideoProcessor processor(host);
    processor.Init();
    const std::string path = host.folder.file("picture.png");
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(QColor(40, 80, 120));
    ASSERT_TRUE(picture.save(QString::fromStdString(path)));
    CPlayList& free = *processor.GetLayer(0)->GetPlayList(VideoSourceDesc::kUserPlaylist)->GetPlayList();
    std::mutex mutex;
    std::condition_variable_any changed;
    std::stop_token making;
    free.SetMakeSeamForTests([&](CPlayListItem&, std::stop_token stop) {
        std::unique_lock lock(mutex);
        making = stop;
        changed.notify_all();
        changed.wait_for(lock, stop, kWait, [] { return false; });
    });
    free.InsertItem(CPlayListItemRef::Make<CImagePlayListItem>(free, path, 5000), 0);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, kWait, [&] { return making.stop_possible(); }))
            << "the free playlist's thread never began its thumbnail";
    }
    std::vector<bool> stoppedAtEachFile;
    PlayListFile::SetFileSeamForTests([&](const std::string&) {
        std::lock_guard lock(mutex);
        stoppedAtEachFile.push_back(making.stop_requested());
    });
    processor.SavePersistentSettings();
    PlayListFile::SetFileSeamForTests({});
    free.SetMakeSeamForTests({});
    ASSERT_FALSE(stoppedAtEachFile.empty()) << "the end wrote no list";
    EXPECT_EQ(stoppedAtEachFile, std::vector<bool>(stoppedAtEachFile.size(), true))
        << "a list was written while the free playlist's thread went on";
    processor.Destroy();
}

}  // namespace
}  // namespace composetest
