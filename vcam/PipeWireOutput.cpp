#include "vcam/PipeWireOutput.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

constexpr GstClockTime kFrameDuration = GST_SECOND / 25;
constexpr GstClockTime kStateTimeout = 5 * GST_SECOND;

// pipewiresink reports its stream's state only in its debug log ("got stream state N", N = 3
// while a consumer streams); nothing else of the element tells whether anybody takes the
// frames. The log hook below reads that line and passes every other warning on.
std::atomic<bool> g_streaming{false};

bool IsStreamingState(const char* text) {
    const char* state = std::strstr(text, "stream state");
    if (!state) return false;
    return std::strstr(state, "streaming") != nullptr || std::strstr(state, " 3") != nullptr;
}

void StreamStateHook(GstDebugCategory* category, GstDebugLevel level, const gchar* file, const gchar* function,
                     gint line, GObject* object, GstDebugMessage* message, gpointer) {
    const char* name = gst_debug_category_get_name(category);
    const char* text = gst_debug_message_get(message);
    if (name && text && std::strcmp(name, "pipewiresink") == 0 && std::strstr(text, "stream state"))
        g_streaming.store(IsStreamingState(text));
    if (level <= GST_LEVEL_WARNING) gst_debug_log_default(category, level, file, function, line, object, message, nullptr);
}

// appsrc answers the allocation query before it knows its caps, and pipewiresink's answer is
// its own buffer pool: appsrc then activates that pool with no caps and no size, PipeWire
// hands out buffers without memory, and the sink fails on the first frame a consumer takes
// (gst_buffer_peek_memory: assertion 'idx < GST_BUFFER_MEM_LEN (buffer)', then a crash).
// Refusing the query leaves the pool to the sink, which sizes it from the caps and copies
// each frame into it.
GstPadProbeReturn RefuseAllocationQuery(GstPad*, GstPadProbeInfo* info, gpointer) {
    GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
    return query && GST_QUERY_TYPE(query) == GST_QUERY_ALLOCATION ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

void KeepSinkPoolToTheSink(GstElement* source) {
    GstPad* pad = gst_element_get_static_pad(source, "src");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM, RefuseAllocationQuery, nullptr, nullptr);
    gst_object_unref(pad);
}

void InstallStreamStateHook() {
    static std::once_flag once;
    std::call_once(once, [] {
        gst_debug_set_active(TRUE);
        gst_debug_remove_log_function(gst_debug_log_default);
        gst_debug_add_log_function(StreamStateHook, nullptr, nullptr);
        gst_debug_set_threshold_for_name("pipewiresink", GST_LEVEL_DEBUG);
    });
}

struct ElementUnref {
    void operator()(GstElement* element) const { gst_object_unref(element); }
};
using ElementPtr = std::unique_ptr<GstElement, ElementUnref>;

}  // namespace

struct PipeWireOutput::Pipeline {
    ElementPtr pipeline;
    GstElement* source = nullptr;  // owned by the pipeline
    GstClockTime nextTimestamp = 0;

    ~Pipeline() {
        if (!pipeline) return;
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
        gst_element_get_state(pipeline.get(), nullptr, nullptr, kStateTimeout);
    }
};

PipeWireOutput::PipeWireOutput() = default;
PipeWireOutput::~PipeWireOutput() = default;

bool PipeWireOutput::Open(int width, int height, std::string& error) {
    gst_init(nullptr, nullptr);
    InstallStreamStateHook();
    auto pipeline = std::make_unique<Pipeline>();
    pipeline->pipeline.reset(gst_pipeline_new("pelzora-vcam"));
    GstElement* source = gst_element_factory_make("appsrc", "source");
    GstElement* sink = gst_element_factory_make("pipewiresink", "sink");
    if (!source || !sink) {
        if (source) gst_object_unref(source);
        if (sink) gst_object_unref(sink);
        error = "GStreamer's pipewiresink is not installed (package gstreamer1.0-pipewire)";
        return false;
    }
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "YUY2", "width", G_TYPE_INT, width,
                                        "height", G_TYPE_INT, height, "framerate", GST_TYPE_FRACTION, 25, 1, nullptr);
    g_object_set(source, "caps", caps, "is-live", TRUE, "format", GST_FORMAT_TIME, "max-buffers", 2, "block", FALSE,
                 "leaky-type", 2 /* downstream: drop the oldest */, nullptr);
    gst_caps_unref(caps);
    GstStructure* properties =
        gst_structure_new("props", "media.class", G_TYPE_STRING, "Video/Source", "node.name", G_TYPE_STRING, kNodeName,
                          "node.description", G_TYPE_STRING, kNodeName, "media.role", G_TYPE_STRING, "Camera", nullptr);
    g_object_set(sink, "mode", 2 /* provide */, "client-name", kNodeName, "stream-properties", properties, "sync", FALSE,
                 nullptr);
    gst_structure_free(properties);
    gst_bin_add_many(GST_BIN(pipeline->pipeline.get()), source, sink, nullptr);
    if (!gst_element_link(source, sink)) {
        error = "cannot link appsrc to pipewiresink";
        return false;
    }
    KeepSinkPoolToTheSink(source);
    pipeline->source = source;
    if (gst_element_set_state(pipeline->pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        error = "cannot connect to PipeWire (is the pipewire service running?)";
        return false;
    }
    pipeline_ = std::move(pipeline);
    width_ = width;
    height_ = height;
    return true;
}

bool PipeWireOutput::WriteFrame(const uint8_t* yuyv, size_t bytes) {
    if (!pipeline_) return false;
    // The sink renders on its own thread, after the caller has moved on to the next frame.
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
    if (!buffer) return false;
    gst_buffer_fill(buffer, 0, yuyv, bytes);
    GST_BUFFER_PTS(buffer) = pipeline_->nextTimestamp;
    GST_BUFFER_DURATION(buffer) = kFrameDuration;
    pipeline_->nextTimestamp += kFrameDuration;
    if (gst_app_src_push_buffer(GST_APP_SRC(pipeline_->source), buffer) != GST_FLOW_OK) return false;
    // An error on the bus (PipeWire went away) ends the output.
    GstBus* bus = gst_element_get_bus(pipeline_->pipeline.get());
    GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
    gst_object_unref(bus);
    if (!message) return true;
    gst_message_unref(message);
    return false;
}

bool PipeWireOutput::HasConsumer() { return pipeline_ && g_streaming.load(); }
