#include "pipeline/decoder/AvVideoDecoder.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"

using namespace std::chrono_literals;

namespace {

constexpr int kFrames = 30;  // 1.2 s at 25 frames a second
constexpr GstClockTime kFrameTime = GST_SECOND / 25;
constexpr GstClockTime kPullWait = 10 * GST_SECOND;

// The module, loaded by its file name as the graphs load it.
void LoadDecoderModule() {
    static std::once_flag once;
    std::call_once(once, [] {
        gst_init(nullptr, nullptr);
        const std::string path = testsupport::BuildDir() + "/bin/" + AvVideoDecoder::kModuleFileName;
        GError* error = nullptr;
        GstPlugin* plugin = gst_plugin_load_file(path.c_str(), &error);
        if (!plugin) ADD_FAILURE() << path << ": " << (error ? error->message : "not loaded");
        g_clear_error(&error);
        if (plugin) gst_object_unref(plugin);
    });
}

struct MovieKind {
    const char* name;         // the file's name, whose extension picks the container
    const char* encoding;     // ffmpeg's options for it
    const char* pixelFormat;  // the pictures' layout in ffmpeg's own decoding
    GstVideoFormat format;
    int width, height;
    GstVideoColorRange range;
};

const MovieKind kMovies[] = {
    {"h264.mp4", "-c:v libx264 -preset veryfast -pix_fmt yuv420p", "yuv420p", GST_VIDEO_FORMAT_I420, 320, 240,
     GST_VIDEO_COLOR_RANGE_16_235},
    // A byte stream, of a size that is no multiple of the codec's blocks.
    {"h264-odd.ts", "-c:v libx264 -preset veryfast -pix_fmt yuv420p", "yuv420p", GST_VIDEO_FORMAT_I420, 322, 242,
     GST_VIDEO_COLOR_RANGE_16_235},
    {"h264-444.mkv", "-c:v libx264 -preset veryfast -pix_fmt yuv444p", "yuv444p", GST_VIDEO_FORMAT_Y444, 320, 240,
     GST_VIDEO_COLOR_RANGE_16_235},
    {"h264-full.mp4", "-c:v libx264 -preset veryfast -pix_fmt yuvj420p", "yuvj420p", GST_VIDEO_FORMAT_I420, 320,
     240, GST_VIDEO_COLOR_RANGE_0_255},
    {"hevc.mp4", "-c:v libx265 -preset ultrafast -x265-params log-level=none -tag:v hvc1 -pix_fmt yuv420p", "yuv420p",
     GST_VIDEO_FORMAT_I420, 320, 240, GST_VIDEO_COLOR_RANGE_16_235},
};

// The movies (a moving test picture, B-frames included) and ffmpeg's decoding of each, made
// once for the whole program.
class Movies {
public:
    static Movies& Get() {
        static Movies movies;
        return movies;
    }
    std::string Path(const MovieKind& kind) const { return folder_.file(kind.name); }
    // ffmpeg's pictures of the movie, each as its planes one after the other.
    std::vector<std::string> Reference(const MovieKind& kind) const {
        const std::string raw = testsupport::ReadFile(folder_.file(std::string(kind.name) + ".yuv"));
        const size_t size = PictureBytes(kind);
        std::vector<std::string> pictures;
        for (size_t at = 0; at + size <= raw.size(); at += size) pictures.push_back(raw.substr(at, size));
        return pictures;
    }
    static size_t PictureBytes(const MovieKind& kind) {
        GstVideoInfo info;
        gst_video_info_set_format(&info, kind.format, guint(kind.width), guint(kind.height));
        size_t bytes = 0;
        for (guint plane = 0; plane < GST_VIDEO_INFO_N_PLANES(&info); ++plane)
            bytes += size_t(GST_VIDEO_INFO_COMP_WIDTH(&info, plane)) * GST_VIDEO_INFO_COMP_HEIGHT(&info, plane);
        return bytes;
    }

private:
    Movies() {
        for (const MovieKind& kind : kMovies) {
            const std::string size = std::to_string(kind.width) + "x" + std::to_string(kind.height);
            const std::string path = folder_.file(kind.name);
            std::string output;
            const int made = testsupport::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc2=s=" + size +
                                                         ":r=25:d=1.2 " + kind.encoding + " '" + path + "' 2>&1",
                                                     &output);
            const int decoded = testsupport::RunCommand("ffmpeg -v error -y -i '" + path + "' -f rawvideo -pix_fmt " +
                                                            kind.pixelFormat + " '" + path + ".yuv' 2>&1",
                                                        &output);
            if (made != 0 || decoded != 0) ADD_FAILURE() << "ffmpeg could not make " << kind.name << ": " << output;
        }
    }
    testsupport::TempFolder folder_;
};

struct PipelineUnref {
    void operator()(GstElement* pipeline) const {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }
};
using Pipeline = std::unique_ptr<GstElement, PipelineUnref>;

// What the program's grabber does: it reads planes through video metas and says so.
GstPadProbeReturn AnswerWithVideoMeta(GstPad*, GstPadProbeInfo* info, gpointer) {
    GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
    if (GST_QUERY_TYPE(query) != GST_QUERY_ALLOCATION) return GST_PAD_PROBE_OK;
    gst_query_add_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr);
    return GST_PAD_PROBE_HANDLED;
}

// filesrc ! decodebin ! appsink, the pictures as the decoder gives them.
Pipeline OpenMovie(const std::string& path, bool sinkReadsVideoMeta) {
    LoadDecoderModule();
    GError* error = nullptr;
    GstElement* built = gst_parse_launch(
        ("filesrc location=\"" + path + "\" ! decodebin ! appsink name=sink sync=false caps=video/x-raw").c_str(), &error);
    if (error) {
        ADD_FAILURE() << error->message;
        g_clear_error(&error);
    }
    Pipeline pipeline(built);
    if (pipeline && sinkReadsVideoMeta) {
        GstElement* sink = gst_bin_get_by_name(GST_BIN(built), "sink");
        GstPad* pad = gst_element_get_static_pad(sink, "sink");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM, &AnswerWithVideoMeta, nullptr, nullptr);
        gst_object_unref(pad);
        gst_object_unref(sink);
    }
    return pipeline;
}

bool UsesDecoder(GstElement* pipeline, const char* factoryName) {
    bool found = false;
    GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
        GstElementFactory* factory = gst_element_get_factory(GST_ELEMENT(g_value_get_object(&item)));
        if (factory && g_strcmp0(GST_OBJECT_NAME(factory), factoryName) == 0) found = true;
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(elements);
    return found;
}

struct Picture {
    GstClockTime pts = GST_CLOCK_TIME_NONE;
    GstVideoInfo info{};
    std::string planes;  // packed, plane after plane
    guint memories = 0;
    bool readOnly = false;
};

// The next picture, or nothing at the end of the stream.
std::optional<Picture> Pull(GstElement* pipeline) {
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), kPullWait);
    gst_object_unref(sink);
    if (!sample) return std::nullopt;
    Picture picture;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    picture.pts = GST_BUFFER_PTS(buffer);
    picture.memories = gst_buffer_n_memory(buffer);
    picture.readOnly = GST_MEMORY_IS_READONLY(gst_buffer_peek_memory(buffer, 0));
    GstVideoFrame frame;
    if (gst_video_info_from_caps(&picture.info, gst_sample_get_caps(sample)) &&
        gst_video_frame_map(&frame, &picture.info, buffer, GST_MAP_READ)) {
        for (guint plane = 0; plane < GST_VIDEO_FRAME_N_PLANES(&frame); ++plane) {
            const auto* data = static_cast<const char*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, plane));
            const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, plane);
            const int rowBytes = GST_VIDEO_FRAME_COMP_WIDTH(&frame, plane) * GST_VIDEO_FRAME_COMP_PSTRIDE(&frame, plane);
            for (int row = 0; row < GST_VIDEO_FRAME_COMP_HEIGHT(&frame, plane); ++row)
                picture.planes.append(data + ptrdiff_t(row) * stride, size_t(rowBytes));
        }
        gst_video_frame_unmap(&frame);
    }
    gst_sample_unref(sample);
    return picture;
}

// Waits for the stream to end or fail; the message type, or 0 on a time-out.
GstMessageType WaitForEnd(GstElement* pipeline, GstClockTime timeout) {
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message =
        gst_bus_timed_pop_filtered(bus, timeout, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const GstMessageType type = message ? GST_MESSAGE_TYPE(message) : GstMessageType(0);
    if (message) gst_message_unref(message);
    gst_object_unref(bus);
    return type;
}

class DecodedMovie : public testing::TestWithParam<std::tuple<MovieKind, bool>> {};

}  // namespace

// Each kind of movie comes out of the decoder whole: every picture, in order and on time, in
// its format and range, byte for byte as ffmpeg decodes it; in the decoder's own read-only
// memory where the sink reads video metas, in downstream's buffers where it does not.
TEST_P(DecodedMovie, EveryPictureIsFfmpegsOwnInItsFormatAndOnTime) {
    const auto& [kind, sinkReadsVideoMeta] = GetParam();
    const std::vector<std::string> reference = Movies::Get().Reference(kind);
    ASSERT_EQ(reference.size(), size_t(kFrames));
    Pipeline pipeline = OpenMovie(Movies::Get().Path(kind), sinkReadsVideoMeta);
    ASSERT_TRUE(pipeline);
    ASSERT_NE(gst_element_set_state(pipeline.get(), GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);

    std::vector<Picture> pictures;
    while (std::optional<Picture> picture = Pull(pipeline.get())) pictures.push_back(std::move(*picture));
    EXPECT_TRUE(UsesDecoder(pipeline.get(), AvVideoDecoder::kElementName));
    ASSERT_EQ(pictures.size(), reference.size());
    for (size_t index = 0; index < pictures.size(); ++index) {
        const Picture& picture = pictures[index];
        SCOPED_TRACE("picture " + std::to_string(index));
        EXPECT_EQ(GST_VIDEO_INFO_FORMAT(&picture.info), kind.format);
        EXPECT_EQ(GST_VIDEO_INFO_WIDTH(&picture.info), kind.width);
        EXPECT_EQ(GST_VIDEO_INFO_HEIGHT(&picture.info), kind.height);
        EXPECT_EQ(picture.info.colorimetry.range, kind.range);
        EXPECT_TRUE(picture.planes == reference[index]);
        if (index > 0) {
            EXPECT_EQ(picture.pts - pictures[index - 1].pts, kFrameTime);
        }
        if (sinkReadsVideoMeta) {
            EXPECT_EQ(picture.memories, GST_VIDEO_INFO_N_PLANES(&picture.info));
            EXPECT_TRUE(picture.readOnly);
        } else {
            EXPECT_EQ(picture.memories, 1u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, DecodedMovie, testing::Combine(testing::ValuesIn(kMovies), testing::Bool()),
                         [](const testing::TestParamInfo<DecodedMovie::ParamType>& info) {
                             std::string name = std::get<0>(info.param).name;
                             for (char& c : name) {
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name + (std::get<1>(info.param) ? "_InItsOwnMemory" : "_Copied");
                         });

// A seek into the middle of a group of pictures: the decoder forgets what it held, and the
// first picture after the seek is the one asked for, followed by the rest in order.
TEST(AvVideoDecoder, ASeekGoesOnFromThePictureAskedFor) {
    const MovieKind& kind = kMovies[0];
    const std::vector<std::string> reference = Movies::Get().Reference(kind);
    Pipeline pipeline = OpenMovie(Movies::Get().Path(kind), true);
    ASSERT_TRUE(pipeline);
    gst_element_set_state(pipeline.get(), GST_STATE_PAUSED);
    ASSERT_EQ(gst_element_get_state(pipeline.get(), nullptr, nullptr, kPullWait), GST_STATE_CHANGE_SUCCESS);
    // The container may start its pictures' times later than 0 (after the B-frames' delay).
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink");
    GstSample* preroll = gst_app_sink_try_pull_preroll(GST_APP_SINK(sink), kPullWait);
    gst_object_unref(sink);
    ASSERT_NE(preroll, nullptr);
    const GstClockTime start = GST_BUFFER_PTS(gst_sample_get_buffer(preroll));
    gst_sample_unref(preroll);
    constexpr int kFirst = 17;
    ASSERT_TRUE(gst_element_seek_simple(pipeline.get(), GST_FORMAT_TIME,
                                        GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), kFirst * kFrameTime));
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    int index = kFirst;
    while (std::optional<Picture> picture = Pull(pipeline.get())) {
        SCOPED_TRACE("picture " + std::to_string(index));
        ASSERT_LT(index, kFrames);
        EXPECT_EQ(picture->pts, start + GstClockTime(index) * kFrameTime);
        EXPECT_TRUE(picture->planes == reference[size_t(index)]);
        ++index;
    }
    EXPECT_EQ(index, kFrames);
}

// Damaged data neither stops nor hangs the decoder: the stream ends, and the pictures before
// the damage came out as they are.
TEST(AvVideoDecoder, ADamagedMovieEndsWithThePicturesBeforeTheDamage) {
    const MovieKind& kind = kMovies[1];  // a byte stream, which goes on past damage
    const std::vector<std::string> reference = Movies::Get().Reference(kind);
    const std::string whole = testsupport::ReadFile(Movies::Get().Path(kind));
    struct Damage {
        const char* name;
        std::string data;
    };
    std::string garbled = whole;
    uint32_t noise = 12345;
    for (size_t at = whole.size() / 2; at < whole.size() / 2 + 4000; ++at) {
        noise = noise * 1103515245u + 12345u;
        garbled[at] = char(noise >> 24);
    }
    const Damage damages[] = {{"garbled in the middle", garbled}, {"cut in the middle", whole.substr(0, whole.size() / 2)}};
    testsupport::TempFolder folder;
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        const std::string path = folder.file("damaged.ts");
        testsupport::WriteFile(path, damage.data);
        Pipeline pipeline = OpenMovie(path, true);
        ASSERT_TRUE(pipeline);
        gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
        std::vector<Picture> pictures;
        while (std::optional<Picture> picture = Pull(pipeline.get())) pictures.push_back(std::move(*picture));
        EXPECT_NE(WaitForEnd(pipeline.get(), 5 * GST_SECOND), GstMessageType(0)) << "the stream neither ended nor failed";
        ASSERT_GE(pictures.size(), 5u);
        for (size_t index = 0; index < 5; ++index) EXPECT_TRUE(pictures[index].planes == reference[index]);
    }
}
