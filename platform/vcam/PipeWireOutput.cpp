#include "platform/vcam/PipeWireOutput.h"

#include <gst/app/gstappsrc.h>
#include <gst/base/gstbasesrc.h>
#include <gst/gst.h>

#include <algorithm>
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

    GstBuffer* NewBuffer(size_t bytes);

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

// pipewiresink copies a foreign buffer into its own pool incorrectly (the copy finds no
// memory to write to), so frames go into buffers of the sink's pool, which the source took
// from the sink during negotiation. Without a consumer the pool has no buffers and the sink
// drops whatever it gets, so a plain buffer does then.
GstBuffer* PipeWireOutput::Pipeline::NewBuffer(size_t bytes) {
    GstBuffer* buffer = nullptr;
    if (GstBufferPool* pool = gst_base_src_get_buffer_pool(GST_BASE_SRC(source))) {
        GstBufferPoolAcquireParams parameters{};
        parameters.flags = GST_BUFFER_POOL_ACQUIRE_FLAG_DONTWAIT;
        if (gst_buffer_pool_acquire_buffer(pool, &buffer, &parameters) != GST_FLOW_OK) buffer = nullptr;
        gst_object_unref(pool);
    }
    if (buffer) return buffer;
    if (g_streaming.load()) return nullptr;  // every pool buffer is on its way: skip this frame
    return gst_buffer_new_allocate(nullptr, bytes, nullptr);
}

bool PipeWireOutput::WriteFrame(const uint8_t* yuyv, size_t bytes) {
    if (!pipeline_) return false;
    GstBuffer* buffer = pipeline_->NewBuffer(bytes);
    if (!buffer) return true;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
        gst_buffer_unref(buffer);
        return true;
    }
    const size_t copied = std::min(bytes, map.size);
    std::memcpy(map.data, yuyv, copied);
    gst_buffer_unmap(buffer, &map);
    gst_buffer_set_size(buffer, static_cast<gssize>(copied));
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
