// pelzora-vcam --pipewire against a private PipeWire (pipewire + wireplumber started here,
// inside the test's own D-Bus session): pipewiresrc reads the program's picture back.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <sys/stat.h>

#include <cstdlib>

#include "vcam/PipeWireOutput.h"
#include "tests/pipeline/channel/ChannelFixture.h"
#include "tests/pipeline/channel/Spawn.h"
#include "tests/pipeline/channel/TestPicture.h"

using namespace std::chrono_literals;
using namespace channeltest;
using testsupport::TempFolder;

namespace {

struct ElementUnref {
    void operator()(GstElement* element) const {
        gst_element_set_state(element, GST_STATE_NULL);
        gst_object_unref(element);
    }
};

struct SampleUnref {
    void operator()(GstSample* sample) const { gst_sample_unref(sample); }
};

class PipeWireTest : public ChannelTest {
protected:
    void SetUp() override {
        ChannelTest::SetUp();
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        ASSERT_NE(runtime, nullptr);
        pipewire_ = std::make_unique<Spawned>(std::vector<std::string>{"/usr/bin/pipewire"}, logs_.file("pipewire"));
        const std::string socket = std::string(runtime) + "/pipewire-0";
        struct stat info{};
        if (!pipewire_->started() || !testsupport::WaitUntil([&] { return stat(socket.c_str(), &info) == 0; }, 5s))
            GTEST_SKIP() << "pipewire cannot start on this machine: " << pipewire_->log();
        wireplumber_ =
            std::make_unique<Spawned>(std::vector<std::string>{"/usr/bin/wireplumber"}, logs_.file("wireplumber"));
        gst_init(nullptr, nullptr);
    }
    void TearDown() override {
        vcam_.reset();
        wireplumber_.reset();
        pipewire_.reset();
        ChannelTest::TearDown();
    }

    TempFolder logs_;
    std::unique_ptr<Spawned> pipewire_, wireplumber_, vcam_;
};

std::vector<uint8_t> SampleRgb(GstSample* sample, int& width, int& height) {
    GstStructure* caps = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
    gst_structure_get_int(caps, "width", &width);
    gst_structure_get_int(caps, "height", &height);
    GstMapInfo map;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return {};
    // RGB rows of a GStreamer frame are padded to 4 bytes; repack them tightly.
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> rgb;
    for (int y = 0; y < height && (y + 1) * stride <= map.size; ++y)
        rgb.insert(rgb.end(), map.data + y * stride, map.data + y * stride + width * 3);
    gst_buffer_unmap(buffer, &map);
    return rgb;
}

bool CameraNodeIsListed() {
    std::string nodes;
    return testsupport::RunCommand("pw-cli ls Node 2>/dev/null", &nodes) == 0 &&
           nodes.find("node.name = \"" + std::string(PipeWireOutput::kNodeName) + "\"") != std::string::npos;
}

bool ShowsThePicture(const std::vector<uint8_t>& rgb, int width, int height) {
    if (rgb.size() != static_cast<size_t>(width) * height * 3) return false;
    return ColourDistance(rgb, width, width / 4, height / 4, kTopLeft) <= 4 &&
           ColourDistance(rgb, width, width * 3 / 4, height * 3 / 4, kBottomRight) <= 4 &&
           ColourDistance(rgb, width, width * 3 / 4, height / 4, kElsewhere) <= 4;
}

TEST_F(PipeWireTest, PipeWireCameraOffersTheProgramsPicture) {
    StartPublishing(MakeTestPicture());
    vcam_ = std::make_unique<Spawned>(
        std::vector<std::string>{VcamProgram(), "--pipewire", "--size", "90x60", "--channel", name_},
        logs_.file("vcam"));
    ASSERT_TRUE(vcam_->started());
    // A reader started before the camera's node exists fails; a busy machine may take a while.
    ASSERT_TRUE(testsupport::WaitUntil([] { return CameraNodeIsListed(); }, 60s, 100ms))
        << "the camera's PipeWire node to be listed; vcam says: " << vcam_->log();
    EXPECT_EQ(server_.GetClientCount(), 0) << "registered before anybody streams";

    GError* error = nullptr;
    std::unique_ptr<GstElement, ElementUnref> reader(gst_parse_launch(
        "pipewiresrc target-object=\"Pelzora Video Source\" ! videoconvert ! video/x-raw,format=RGB ! "
        "appsink name=sink sync=false max-buffers=50",
        &error));
    ASSERT_TRUE(reader) << (error ? error->message : "");
    GstElement* sink = gst_bin_get_by_name(GST_BIN(reader.get()), "sink");
    ASSERT_NE(gst_element_set_state(reader.get(), GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);

    // The first frames after a consumer arrives may still be the idle picture.
    int pictures = 0, pulled = 0;
    while (pictures < 10 && pulled < 20) {
        std::unique_ptr<GstSample, SampleUnref> sample(gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 5 * GST_SECOND));
        ASSERT_TRUE(sample) << "no frame from PipeWire; vcam says: " << vcam_->log();
        ++pulled;
        int width = 0, height = 0;
        std::vector<uint8_t> rgb = SampleRgb(sample.get(), width, height);
        ASSERT_EQ(width, 90);
        ASSERT_EQ(height, 60);
        if (ShowsThePicture(rgb, width, height)) ++pictures;
        else EXPECT_EQ(pictures, 0) << "frame " << pulled << " lost the picture";
    }
    EXPECT_EQ(pictures, 10);
    EXPECT_LE(pulled - pictures, 3);
    EXPECT_TRUE(WaitForCount(1, 10s)) << "not registered while streaming";
    gst_object_unref(sink);
    reader.reset();
    EXPECT_TRUE(WaitForCount(0, 10s)) << "still registered after the consumer left";

    vcam_->Signal(SIGINT);
    EXPECT_EQ(vcam_->Wait(5s), 0) << vcam_->log();
}

}  // namespace
