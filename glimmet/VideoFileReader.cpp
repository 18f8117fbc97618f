#include "glimmet/VideoFileReader.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <chrono>
#include <cstring>
#include <mutex>

namespace glimmet {
namespace {

constexpr GstClockTime kBusPollNs = 20 * GST_MSECOND;

// The size a sample's caps give; false without usable caps.
bool SampleSize(GstSample* sample, GstVideoInfo& info) {
    GstCaps* caps = gst_sample_get_caps(sample);
    return caps != nullptr && gst_video_info_from_caps(&info, caps) && GST_VIDEO_INFO_WIDTH(&info) > 0 &&
           GST_VIDEO_INFO_HEIGHT(&info) > 0;
}

}  // namespace

// uridecodebin (video only) ! videoconvert ! video/x-raw,format=BGR ! appsink (at the clock,
// one buffer, the latest kept).
struct CVideoFileReader::Pipeline {
    GstElement* bin = nullptr;
    GstElement* convert = nullptr;
    GstElement* sink = nullptr;
    int width = 0;
    int height = 0;
    // The file's last frame, shown from its end until the first frame of the next round.
    std::vector<uint8_t> lastOfRound;

    // Shared with the streaming thread.
    std::mutex lock;
    GstSample* latest = nullptr;

    ~Pipeline() {
        if (bin != nullptr) {
            gst_element_set_state(bin, GST_STATE_NULL);
            gst_object_unref(bin);
        }
        if (latest != nullptr) gst_sample_unref(latest);
    }

    GstSample* TakeLatest() {
        std::lock_guard<std::mutex> guard(lock);
        return latest != nullptr ? gst_sample_ref(latest) : nullptr;
    }

    // Lets go of the latest sample. The sink keeps one sample object and sets the caps of the
    // next round on it (a seek brings them again), which only a sample nobody else holds
    // allows.
    void DropLatest() {
        std::lock_guard<std::mutex> guard(lock);
        if (latest != nullptr) gst_sample_unref(latest);
        latest = nullptr;
    }

    static GstFlowReturn OnNewSample(GstAppSink* appSink, gpointer self) {
        GstSample* sample = gst_app_sink_pull_sample(appSink);
        if (sample == nullptr) return GST_FLOW_OK;
        auto* pipeline = static_cast<Pipeline*>(self);
        std::lock_guard<std::mutex> guard(pipeline->lock);
        if (pipeline->latest != nullptr) gst_sample_unref(pipeline->latest);
        pipeline->latest = sample;
        return GST_FLOW_OK;
    }

    // The sample's picture as packed B,G,R rows, the bottom row first; empty for a frame of
    // another size than the one Open reported.
    std::vector<uint8_t> Pixels(GstSample* sample) const {
        std::vector<uint8_t> pixels;
        GstVideoInfo info;
        GstVideoFrame frame;
        if (!SampleSize(sample, info) || GST_VIDEO_INFO_WIDTH(&info) != width || GST_VIDEO_INFO_HEIGHT(&info) != height ||
            !gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ))
            return pixels;
        const size_t rowBytes = static_cast<size_t>(width) * 3;
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
        const auto* source = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        pixels.resize(rowBytes * height);
        for (int y = 0; y < height; ++y)
            std::memcpy(&pixels[rowBytes * (height - 1 - y)], source + static_cast<size_t>(y) * stride, rowBytes);
        gst_video_frame_unmap(&frame);
        return pixels;
    }

    // Links the decoder's first raw video pad to the converter.
    static void OnPadAdded(GstElement*, GstPad* pad, gpointer convert) {
        GstCaps* caps = gst_pad_get_current_caps(pad);
        if (caps == nullptr) caps = gst_pad_query_caps(pad, nullptr);
        const bool video = caps != nullptr && gst_caps_get_size(caps) > 0 &&
                           g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "video/");
        if (caps != nullptr) gst_caps_unref(caps);
        if (!video) return;
        GstPad* target = gst_element_get_static_pad(static_cast<GstElement*>(convert), "sink");
        if (!gst_pad_is_linked(target)) gst_pad_link(pad, target);
        gst_object_unref(target);
    }

    bool Build(const std::string& path) {
        gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
        if (uri == nullptr) return false;
        bin = gst_pipeline_new("glimmet-video");
        GstElement* decode = gst_element_factory_make("uridecodebin", nullptr);
        convert = gst_element_factory_make("videoconvert", nullptr);
        GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
        sink = gst_element_factory_make("appsink", nullptr);
        if (bin == nullptr || decode == nullptr || convert == nullptr || filter == nullptr || sink == nullptr) {
            for (GstElement* element : {decode, convert, filter, sink})
                if (element != nullptr) gst_object_unref(element);
            g_free(uri);
            return false;
        }
        GstCaps* videoOnly = gst_caps_from_string("video/x-raw");
        g_object_set(decode, "uri", uri, "caps", videoOnly, "expose-all-streams", FALSE, nullptr);
        gst_caps_unref(videoOnly);
        g_free(uri);
        GstCaps* bgr = gst_caps_from_string("video/x-raw,format=BGR");
        g_object_set(filter, "caps", bgr, nullptr);
        gst_caps_unref(bgr);
        g_object_set(sink, "sync", TRUE, "max-buffers", 1u, "drop", TRUE, nullptr);
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = &Pipeline::OnNewSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
        gst_bin_add_many(GST_BIN(bin), decode, convert, filter, sink, nullptr);
        g_signal_connect(decode, "pad-added", G_CALLBACK(&Pipeline::OnPadAdded), convert);
        return gst_element_link_many(convert, filter, sink, nullptr);
    }

    // Plays until the first frame arrives; false on an error, an end without frames or the
    // time-out.
    bool StartAndWaitForSize() {
        if (gst_element_set_state(bin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) return false;
        GstBus* bus = gst_element_get_bus(bin);
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(CVideoFileReader::kOpenTimeoutMs);
        bool failed = false;
        GstSample* first = nullptr;
        while (!failed && (first = TakeLatest()) == nullptr && std::chrono::steady_clock::now() < deadline) {
            GstMessage* message = gst_bus_timed_pop_filtered(
                bus, kBusPollNs, static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
            if (message != nullptr) {
                failed = true;
                gst_message_unref(message);
            }
        }
        if (first == nullptr) first = TakeLatest();  // it may have come with the end
        // Later messages are of no interest: the bus keeps none.
        gst_bus_set_flushing(bus, TRUE);
        gst_object_unref(bus);
        if (first == nullptr) return false;
        GstVideoInfo info;
        const bool sized = SampleSize(first, info);
        gst_sample_unref(first);
        if (!sized) return false;
        width = GST_VIDEO_INFO_WIDTH(&info);
        height = GST_VIDEO_INFO_HEIGHT(&info);
        return true;
    }
};

CVideoFileReader::CVideoFileReader() = default;

CVideoFileReader::~CVideoFileReader() { Close(); }

bool CVideoFileReader::Open(const std::string& path) {
    Close();
    if (path.empty()) return false;
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    auto pipeline = std::make_unique<Pipeline>();
    if (!pipeline->Build(path) || !pipeline->StartAndWaitForSize()) return false;
    pipeline_ = std::move(pipeline);
    running_ = true;
    return true;
}

void CVideoFileReader::Close() {
    running_ = false;
    pipeline_.reset();
}

int CVideoFileReader::GetWidth() const { return running_ ? pipeline_->width : 0; }

int CVideoFileReader::GetHeight() const { return running_ ? pipeline_->height : 0; }

std::vector<uint8_t> CVideoFileReader::GetFrame() {
    if (!running_) return {};
    GstSample* sample = pipeline_->TakeLatest();
    const bool fresh = sample != nullptr;
    std::vector<uint8_t> pixels;
    if (fresh) {
        pixels = pipeline_->Pixels(sample);
        gst_sample_unref(sample);
        pipeline_->lastOfRound.clear();
    } else {
        pixels = pipeline_->lastOfRound;
    }
    if (gst_app_sink_is_eos(GST_APP_SINK(pipeline_->sink))) {
        if (fresh) pipeline_->lastOfRound = pixels;
        pipeline_->DropLatest();
        gst_element_seek_simple(pipeline_->bin, GST_FORMAT_TIME,
                                static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), 0);
    }
    return pixels;
}

}  // namespace glimmet
