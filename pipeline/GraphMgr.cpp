#include "pipeline/GraphMgr.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "app/Guarded.h"
#include "app/LogFile.h"
#include "app/Messages.h"
#include "pipeline/SampleGrabber.h"

namespace {

std::function<void()>& AudioBranchAddedHook() {
    static std::function<void()> added;
    return added;
}

// Every state change and preroll waits at most this long.
constexpr GstClockTime kStateWait = 10 * GST_SECOND;
constexpr GstClockTime kStateSlice = 20 * GST_MSECOND;
// A preroll with no streaming thread left running for this long can no longer complete.
constexpr GstClockTime kStallWait = 300 * GST_MSECOND;
constexpr int kSilence = -10000;

// Pipelines built and not yet finalized.
std::atomic<int> g_liveGraphs{0};

void OnGraphFinalized(gpointer, GObject*) { --g_liveGraphs; }

void EnsureGStreamer() {
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

struct ObjectUnref {
    void operator()(gpointer object) const {
        if (object) gst_object_unref(object);
    }
};
template <typename T>
using GstRef = std::unique_ptr<T, ObjectUnref>;

struct CapsUnref {
    void operator()(GstCaps* caps) const {
        if (caps) gst_caps_unref(caps);
    }
};
using CapsRef = std::unique_ptr<GstCaps, CapsUnref>;

struct MessageUnref {
    void operator()(GstMessage* message) const {
        if (message) gst_message_unref(message);
    }
};
using MessageRef = std::unique_ptr<GstMessage, MessageUnref>;

struct GFreeString {
    void operator()(gchar* text) const { g_free(text); }
};
using GString_ = std::unique_ptr<gchar, GFreeString>;

GstElement* MakeElement(const char* factory, const char* name = nullptr) {
    GstElement* element = gst_element_factory_make(factory, name);
    if (!element) g_LogFile.PrintLevel(0, "Couldn't create the element %s.\n", factory);
    return element;
}

// ---- Device enumeration -----------------------------------------------------------------

class GstDeviceMoniker final : public IVideoDeviceMoniker {
public:
    explicit GstDeviceMoniker(GstDevice* device) : device_(GST_DEVICE(gst_object_ref(device))) {}

    std::vector<VideoCaptureFormat> GetCaptureFormats() const override {
        std::vector<VideoCaptureFormat> formats;
        CapsRef caps(gst_device_get_caps(device_.get()));
        if (!caps) return formats;
        for (guint i = 0; i < gst_caps_get_size(caps.get()); ++i) {
            const GstStructure* structure = gst_caps_get_structure(caps.get(), i);
            int width = 0, height = 0;
            if (gst_structure_get_int(structure, "width", &width) && gst_structure_get_int(structure, "height", &height))
                formats.push_back({gst_structure_get_name(structure), width, height});
        }
        return formats;
    }

    GstElement* CreateSourceElement() const override { return gst_device_create_element(device_.get(), nullptr); }

    std::string GetDevicePath() const override {
        GstStructure* properties = gst_device_get_properties(device_.get());
        std::string path;
        if (properties) {
            for (const char* key : {"device.path", "api.v4l2.path"}) {
                const char* value = gst_structure_get_string(properties, key);
                if (value && *value) {
                    path = value;
                    break;
                }
            }
            gst_structure_free(properties);
        }
        return path;
    }

private:
    GstRef<GstDevice> device_;
};

// The system's cameras through GStreamer's device monitor. Devices of the V4L2 provider come
// first, so that when another provider reports the same node the direct one is kept.
class GstVideoDeviceSource final : public IVideoDeviceSource {
public:
    std::vector<VideoDeviceEntry> ListVideoDevices() override {
        EnsureGStreamer();
        std::vector<VideoDeviceEntry> direct, others;
        GstRef<GstDeviceMonitor> monitor(gst_device_monitor_new());
        gst_device_monitor_add_filter(monitor.get(), "Video/Source", nullptr);
        GList* devices = gst_device_monitor_get_devices(monitor.get());
        for (GList* item = devices; item; item = item->next) {
            GstDevice* device = GST_DEVICE(item->data);
            auto moniker = std::make_shared<GstDeviceMoniker>(device);
            GString_ name(gst_device_get_display_name(device));
            VideoDeviceEntry entry{name ? name.get() : "", moniker->GetDevicePath(), moniker};
            bool isV4l2 = g_str_has_prefix(G_OBJECT_TYPE_NAME(device), "GstV4l2");
            (isV4l2 ? direct : others).push_back(std::move(entry));
        }
        g_list_free_full(devices, gst_object_unref);
        direct.insert(direct.end(), others.begin(), others.end());
        return direct;
    }
};

Guarded<std::shared_ptr<IVideoDeviceSource>>& DeviceSource() {
    static Guarded<std::shared_ptr<IVideoDeviceSource>> source;
    return source;
}

Guarded<CGraphMgr::CameraPropertiesPresenter>& PropertiesPresenter() {
    static Guarded<CGraphMgr::CameraPropertiesPresenter> presenter;
    return presenter;
}

// Whether the machine has somewhere to play sound; asked once per process.
bool HasSoundOutput() {
    static const bool hasOutput = [] {
        EnsureGStreamer();
        GstRef<GstDeviceMonitor> monitor(gst_device_monitor_new());
        gst_device_monitor_add_filter(monitor.get(), "Audio/Sink", nullptr);
        GList* devices = gst_device_monitor_get_devices(monitor.get());
        bool found = devices != nullptr;
        g_list_free_full(devices, gst_object_unref);
        return found;
    }();
    return hasOutput;
}

void NoteRunningTask(const GValue* value, gpointer running) {
    GstPad* pad = GST_PAD(g_value_get_object(value));
    GST_OBJECT_LOCK(pad);
    GstTask* task = GST_PAD_TASK(pad);
    if (task && gst_task_get_state(task) == GST_TASK_STARTED) *static_cast<bool*>(running) = true;
    GST_OBJECT_UNLOCK(pad);
}

void NoteElementTasks(const GValue* value, gpointer running) {
    GstIterator* pads = gst_element_iterate_pads(GST_ELEMENT(g_value_get_object(value)));
    gst_iterator_foreach(pads, &NoteRunningTask, running);
    gst_iterator_free(pads);
}

// Whether some pad of the pipeline still has a streaming thread at work.
bool HasRunningTask(GstElement* pipeline) {
    bool running = false;
    GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(pipeline));
    gst_iterator_foreach(elements, &NoteElementTasks, &running);
    gst_iterator_free(elements);
    return running;
}

const char* StateName(GstState state) {
    switch (state) {
    case GST_STATE_PLAYING: return "Running";
    case GST_STATE_PAUSED: return "Paused";
    default: return "Stopped";
    }
}

// A movie plays in real time, so its decoder needs only the threads that keep up with the
// picture rate: one per 1280 x 720 at 30 frames a second. A software decoder left to itself
// takes one per processor core, and keeping them in step costs more than the decoding
// they share (a 720p movie at 25 frames a second: two thirds more processor time).
constexpr double kPixelRatePerDecoderThread = 1280.0 * 720.0 * 30.0;

int DecoderThreadsFor(const GstCaps* caps) {
    const GstStructure* structure = gst_caps_get_size(caps) ? gst_caps_get_structure(caps, 0) : nullptr;
    int width = 0, height = 0, numerator = 0, denominator = 0;
    if (!structure || !gst_structure_get_int(structure, "width", &width) ||
        !gst_structure_get_int(structure, "height", &height))
        return 0;
    if (!gst_structure_get_fraction(structure, "framerate", &numerator, &denominator) || numerator <= 0 ||
        denominator <= 0)
        numerator = 30, denominator = 1;
    const double rate = double(width) * double(height) * numerator / denominator;
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    return std::clamp(int(std::ceil(rate / kPixelRatePerDecoderThread)), 1, cores);
}

// Before the decoder opens its codec with the stream's caps.
GstPadProbeReturn OnDecoderCaps(GstPad* pad, GstPadProbeInfo* info, gpointer) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
    GstCaps* caps = nullptr;
    gst_event_parse_caps(event, &caps);
    const int threads = caps ? DecoderThreadsFor(caps) : 0;
    GstObject* decoder = GST_OBJECT_PARENT(pad);
    if (threads > 0 && decoder) g_object_set(decoder, "max-threads", threads, nullptr);
    return GST_PAD_PROBE_OK;
}

// A decoder that renders straight into its output buffers still holds every picture it keeps
// for reference, mapped for writing, when the picture leaves it, so the picture is copied
// into newly allocated memory on its way out anyway. Decoding into its own pictures and
// copying each one once into a recycled buffer costs less: a sixth of a 720p H.264 movie's
// decoding time.
void DecodeIntoOwnPictures(GstElement* decoder) {
    GParamSpec* direct = g_object_class_find_property(G_OBJECT_GET_CLASS(decoder), "direct-rendering");
    if (direct && direct->value_type == G_TYPE_BOOLEAN) g_object_set(decoder, "direct-rendering", FALSE, nullptr);
}

// Software video decoders that choose their own thread count are given the movie's, and
// decode into pictures of their own.
void OnElementAdded(GstBin*, GstBin*, GstElement* element, gpointer) {
    GstElementFactory* factory = gst_element_get_factory(element);
    const char* klass = factory ? gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS) : nullptr;
    GParamSpec* threads = g_object_class_find_property(G_OBJECT_GET_CLASS(element), "max-threads");
    if (!klass || !strstr(klass, "Decoder") || !strstr(klass, "Video") || !threads ||
        threads->value_type != G_TYPE_INT)
        return;
    GstRef<GstPad> sink(gst_element_get_static_pad(element, "sink"));
    if (sink) gst_pad_add_probe(sink.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &OnDecoderCaps, nullptr, nullptr);
    DecodeIntoOwnPictures(element);
}

}  // namespace

// ---- The graph ----------------------------------------------------------------------------

enum class GraphKind { None, Camera, File, Coder };

struct CGraphMgr::Impl {
    GraphKind kind = GraphKind::None;
    GstElement* pipeline = nullptr;  // owned; the elements below live in it
    GstElement* source = nullptr;
    GstElement* captureFormat = nullptr;
    GstElement* videoSink = nullptr;
    GstElement* encoderInput = nullptr;
    std::atomic<GstElement*> volume{nullptr};  // added on a streaming thread while prerolling
    std::atomic<bool> videoLinked{false};
    std::atomic<bool> audioLinked{false};
    bool withSound = false;
    bool preview = false;
    std::string deviceName;
    std::shared_ptr<const IVideoDeviceMoniker> moniker;
    std::optional<VideoCaptureFormat> chosenFormat;
    std::shared_ptr<CSampleGrabber> grabber;
    Guarded<std::deque<GraphEvent>> events;
    WindowHandle notifyWindow = 0;
    std::atomic<bool> deliverPreroll{false};
    std::atomic<unsigned> errorCount{0};
    bool reportedStopped = true;  // a movie is held paused when stopped, to keep its place
    // The level of the sound (kSilence..0). The audio branch is added on a streaming thread
    // while the window's thread may set the level: each applies it under this lock, so the
    // level set last is the one the volume element keeps.
    Guarded<int> volumeLevel{kSilence};
    // The size a movie's pictures are scaled to from the start (0: as decoded; a height of
    // 0 keeps their shape).
    SampleSize movieSize;
    // Touched only by the video sink's streaming thread.
    GstCaps* lastCaps = nullptr;
    GstVideoInfo lastInfo{};
    bool planar = false;
    // A movie's size as decoded, before it is scaled; set on the streaming thread.
    std::atomic<SampleSize> decodedSize{SampleSize{}};
    VideoSampleFormat lastFormat;

    ~Impl() { TearDown(); }

    void QueueEvent(GraphEvent event) {
        events.lock()->push_back(event);
        if (notifyWindow) postMessage(notifyWindow, WM_GRAPHNOTIFY);
    }

    bool IsFromSource(GstMessage* message) const {
        GstObject* origin = GST_MESSAGE_SRC(message);
        return source && origin &&
               (origin == GST_OBJECT(source) || gst_object_has_as_ancestor(origin, GST_OBJECT(source)));
    }

    void OnError(GstMessage* message) {
        GError* error = nullptr;
        gchar* debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        g_LogFile.PrintLevel(0, "Graph error from %s: %s\n", GST_OBJECT_NAME(GST_MESSAGE_SRC(message)),
                             error ? error->message : "unknown");
        bool deviceLost = kind == GraphKind::Camera && error && error->domain == GST_RESOURCE_ERROR &&
                          IsFromSource(message);
        g_clear_error(&error);
        g_free(debug);
        ++errorCount;
        QueueEvent(deviceLost ? GraphEvent{EC_DEVICE_LOST, 0, 0} : GraphEvent{EC_ERRORABORT, kFail, 0});
    }

    // Nobody reads the bus itself, so every message is dropped here, and a dropped message
    // is the handler's to release. Each message holds its source element, so one kept would
    // keep the whole graph: its threads, buffer pools and their descriptors.
    static GstBusSyncReply OnBusMessage(GstBus*, GstMessage* message, gpointer data) {
        const MessageRef dropped(message);
        auto* self = static_cast<Impl*>(data);
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS)
            self->QueueEvent({EC_COMPLETE, 0, 0});
        else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
            self->OnError(message);
        return GST_BUS_DROP;
    }

    void Deliver(GstSample* sample) {
        const VideoSampleFormat* changed = nullptr;
        GstCaps* caps = gst_sample_get_caps(sample);
        if (caps && caps != lastCaps) {
            planar = gst_video_info_from_caps(&lastInfo, caps) && GST_VIDEO_INFO_FORMAT(&lastInfo) == GST_VIDEO_FORMAT_I420;
            if (GST_VIDEO_INFO_WIDTH(&lastInfo) > 0 && !planar) {
                lastFormat = {GST_VIDEO_INFO_WIDTH(&lastInfo), GST_VIDEO_INFO_HEIGHT(&lastInfo),
                              GST_VIDEO_INFO_PLANE_STRIDE(&lastInfo, 0), true};
                changed = &lastFormat;
            }
            gst_caps_replace(&lastCaps, caps);
        }
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (planar) {
            DeliverPlanes(buffer);
            return;
        }
        GstMapInfo map;
        if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            grabber->SampleCB(0, nullptr, 0, changed);
            return;
        }
        double time = GST_BUFFER_PTS_IS_VALID(buffer) ? static_cast<double>(GST_BUFFER_PTS(buffer)) / GST_SECOND : 0;
        grabber->SampleCB(time, map.data, map.size, changed);
        gst_buffer_unmap(buffer, &map);
    }

    // A movie's I420 picture goes to the grabber as it lies in the buffer, planes and
    // colour coding, mapped for as long as the grabber holds it.
    struct MappedFrame {
        GstVideoFrame frame{};
        bool mapped = false;
        ~MappedFrame() {
            if (mapped) gst_video_frame_unmap(&frame);
        }
    };

    void DeliverPlanes(GstBuffer* buffer) {
        auto mapped = std::make_shared<MappedFrame>();
        // The mapped frame holds its own reference to the buffer.
        mapped->mapped = buffer && gst_video_frame_map(&mapped->frame, &lastInfo, buffer, GST_MAP_READ);
        if (!mapped->mapped) {
            grabber->SamplePlanes({}, nullptr);
            return;
        }
        const GstVideoFrame& frame = mapped->frame;
        YuvPlanes planes;
        planes.y = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        planes.u = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 1));
        planes.v = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 2));
        planes.strideY = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
        planes.strideU = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 1);
        planes.strideV = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 2);
        planes.width = GST_VIDEO_FRAME_WIDTH(&frame);
        planes.height = GST_VIDEO_FRAME_HEIGHT(&frame);
        const SampleSize decoded = decodedSize.load();
        planes.sourceWidth = decoded.width;
        planes.sourceHeight = decoded.height;
        const GstVideoColorimetry& colours = GST_VIDEO_INFO_COLORIMETRY(&lastInfo);
        planes.matrix = colours.matrix == GST_VIDEO_COLOR_MATRIX_BT709    ? YuvPlanes::Matrix::kBt709
                        : colours.matrix == GST_VIDEO_COLOR_MATRIX_BT2020 ? YuvPlanes::Matrix::kBt2020
                                                                          : YuvPlanes::Matrix::kBt601;
        planes.fullRange = colours.range == GST_VIDEO_COLOR_RANGE_0_255;
        grabber->SamplePlanes(planes, std::move(mapped));
    }

    static GstFlowReturn OnNewSample(GstAppSink* sink, gpointer data) {
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (!sample) return GST_FLOW_EOS;
        static_cast<Impl*>(data)->Deliver(sample);
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }

    // The first frame after a seek or a pause reaches the grabber only when the owner asked
    // for a paused graph; a graph that is merely built delivers nothing.
    static GstFlowReturn OnNewPreroll(GstAppSink* sink, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        GstSample* sample = gst_app_sink_pull_preroll(sink);
        if (!sample) return GST_FLOW_EOS;
        if (self->deliverPreroll) self->Deliver(sample);
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }

    bool CreatePipeline(GraphKind graphKind) {
        EnsureGStreamer();
        kind = graphKind;
        pipeline = gst_pipeline_new("graph");
        if (!pipeline) return false;
        gst_object_ref_sink(pipeline);
        ++g_liveGraphs;
        g_object_weak_ref(G_OBJECT(pipeline), &OnGraphFinalized, nullptr);
        GstRef<GstBus> bus(gst_pipeline_get_bus(GST_PIPELINE(pipeline)));
        gst_bus_set_sync_handler(bus.get(), &Impl::OnBusMessage, this, nullptr);
        if (graphKind == GraphKind::File) g_signal_connect(pipeline, "deep-element-added", G_CALLBACK(&OnElementAdded), nullptr);
        return true;
    }

    void TearDown() {
        if (pipeline) {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            GstRef<GstBus> bus(gst_pipeline_get_bus(GST_PIPELINE(pipeline)));
            gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
            gst_object_unref(pipeline);
        }
        pipeline = source = captureFormat = videoSink = encoderInput = nullptr;
        volume = nullptr;
        videoLinked = audioLinked = false;
        gst_caps_replace(&lastCaps, nullptr);
        planar = false;
        decodedSize = SampleSize{};
        grabber.reset();
        moniker.reset();
        chosenFormat.reset();
        events.lock()->clear();
        kind = GraphKind::None;
        preview = withSound = false;
        reportedStopped = true;
        deliverPreroll = false;
        notifyWindow = 0;
        *volumeLevel.lock() = kSilence;
        movieSize = SampleSize{};
        deviceName.clear();
    }

    // Adds and links the elements in order; the first is returned (null on failure).
    GstElement* AddChain(std::initializer_list<GstElement*> elements) {
        for (GstElement* element : elements) {
            if (!element) {
                for (GstElement* other : elements)
                    if (other && !GST_OBJECT_PARENT(other)) gst_object_unref(gst_object_ref_sink(other));
                return nullptr;
            }
        }
        GstElement* previous = nullptr;
        for (GstElement* element : elements) {
            gst_bin_add(GST_BIN(pipeline), element);
            if (previous && !gst_element_link(previous, element)) {
                g_LogFile.PrintLevel(0, "Couldn't link %s to %s.\n", GST_OBJECT_NAME(previous), GST_OBJECT_NAME(element));
                return nullptr;
            }
            previous = element;
        }
        return *elements.begin();
    }

    // Into the grabber: a camera's picture as packed BGR (videoconvert ! BGR ! appsink); a
    // movie's as I420 planes, which the decoder mostly gives as they are (videoconvert !
    // videoscale ! I420 ! appsink), held by the grabber and converted to BGR only where they
    // are drawn. Returns the branch's first element.
    GstElement* AddVideoBranch() {
        const bool movie = kind == GraphKind::File;
        GstElement* convert = MakeElement("videoconvert");
        GstElement* scale = movie ? MakeElement("videoscale") : nullptr;
        GstElement* format = MakeElement("capsfilter", "SampleGrabberFormat");
        GstElement* sink = MakeElement("appsink", "SampleGrabber");
        if (format) {
            CapsRef caps(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, movie ? "I420" : "BGR", nullptr));
            if (movie && movieSize.width > 0) gst_caps_set_simple(caps.get(), "width", G_TYPE_INT, movieSize.width, nullptr);
            if (movie && movieSize.height > 0)
                gst_caps_set_simple(caps.get(), "height", G_TYPE_INT, movieSize.height, nullptr);
            // With one side given the other follows the picture's shape: square pixels, or
            // the scaler would keep the other side and stretch the pixels instead.
            if (movie && (movieSize.width > 0) != (movieSize.height > 0))
                gst_caps_set_simple(caps.get(), "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
            g_object_set(format, "caps", caps.get(), nullptr);
        }
        if (scale) g_object_set(scale, "add-borders", FALSE, nullptr);
        if (sink) {
            g_object_set(sink, "sync", TRUE, "enable-last-sample", FALSE, "emit-signals", FALSE, nullptr);
            GstAppSinkCallbacks callbacks{};
            callbacks.new_sample = &Impl::OnNewSample;
            callbacks.new_preroll = &Impl::OnNewPreroll;
            gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
        }
        GstElement* first = movie ? AddChain({convert, scale, format, sink}) : AddChain({convert, format, sink});
        if (first) videoSink = sink;
        if (first && movie) ScaleOnRequest(scale, format);
        return first;
    }

    // The grabber reads planes through the buffer's video meta, so a decoder may decode into
    // buffers of its own padding instead of copying every picture out into packed ones.
    // The query is answered here: the sink itself has nothing to propose.
    static GstPadProbeReturn OnAllocationQuery(GstPad*, GstPadProbeInfo* info, gpointer) {
        GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
        if (GST_QUERY_TYPE(query) != GST_QUERY_ALLOCATION || !(GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_PUSH))
            return GST_PAD_PROBE_OK;
        gst_query_add_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr);
        return GST_PAD_PROBE_HANDLED;
    }

    // A movie is scaled where its planes are cheapest to scale, before the conversion, to
    // the size the composition asks for; the size it was decoded at stays known for its
    // shape. The handler runs on the composing thread.
    void ScaleOnRequest(GstElement* scale, GstElement* format) {
        GstRef<GstPad> decoded(gst_element_get_static_pad(scale, "sink"));
        gst_pad_add_probe(decoded.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &Impl::OnDecodedCaps, this, nullptr);
        GstRef<GstPad> sinkPad(gst_element_get_static_pad(videoSink, "sink"));
        gst_pad_add_probe(sinkPad.get(), GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM, &Impl::OnAllocationQuery, nullptr, nullptr);
        grabber->SetSizeRequestHandler([format](int width, int height) {
            CapsRef caps(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width", G_TYPE_INT, width,
                                             "height", G_TYPE_INT, height, nullptr));
            g_object_set(format, "caps", caps.get(), nullptr);
        });
    }

    static GstPadProbeReturn OnDecodedCaps(GstPad*, GstPadProbeInfo* info, gpointer data) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        GstCaps* caps = nullptr;
        GstVideoInfo video;
        if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
        gst_event_parse_caps(event, &caps);
        if (caps && gst_video_info_from_caps(&video, caps))
            static_cast<Impl*>(data)->decodedSize = {GST_VIDEO_INFO_WIDTH(&video), GST_VIDEO_INFO_HEIGHT(&video)};
        return GST_PAD_PROBE_OK;
    }

    GstElement* AddAudioBranch() {
        GstElement* sink = HasSoundOutput() ? MakeElement("autoaudiosink") : MakeElement("fakesink");
        if (sink && !HasSoundOutput()) g_object_set(sink, "sync", TRUE, nullptr);
        GstElement* element = MakeElement("volume", "Volume");
        GstElement* first = AddChain({MakeElement("audioconvert"), MakeElement("audioresample"), element, sink});
        if (first) {
            auto level = volumeLevel.lock();
            volume = element;
            const int chosen = *level;
            if (const auto& added = AudioBranchAddedHook()) added();
            ApplyVolume(chosen);
        }
        return first;
    }

    GstElement* AddDiscardBranch() {
        GstElement* sink = MakeElement("fakesink");
        if (sink) g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
        return AddChain({MakeElement("queue"), sink});
    }

    void ApplyVolume(int level) {
        GstElement* element = volume.load();
        if (!element) return;
        double gain = level <= kSilence ? 0.0 : std::pow(10.0, level / 2000.0);
        g_object_set(element, "volume", gain, "mute", level <= kSilence ? TRUE : FALSE, nullptr);
    }

    static bool LinkBranch(GstPad* pad, GstElement* first) {
        if (!first) return false;
        gst_element_sync_state_with_parent(first);
        GstRef<GstPad> sinkPad(gst_element_get_static_pad(first, "sink"));
        bool linked = sinkPad && GST_PAD_LINK_SUCCESSFUL(gst_pad_link(pad, sinkPad.get()));
        // The rest of the branch follows the pipeline's state too.
        for (GstElement* element = first; element;) {
            gst_element_sync_state_with_parent(element);
            GstRef<GstPad> source(gst_element_get_static_pad(element, "src"));
            GstRef<GstPad> peer(source ? gst_pad_get_peer(source.get()) : nullptr);
            element = peer ? GST_ELEMENT(GST_OBJECT_PARENT(peer.get())) : nullptr;
        }
        return linked;
    }

    // A decoded stream of the movie appeared (streaming thread, while prerolling).
    void OnDecodedPad(GstPad* pad) {
        CapsRef caps(gst_pad_get_current_caps(pad));
        if (!caps) caps.reset(gst_pad_query_caps(pad, nullptr));
        const char* media = caps && gst_caps_get_size(caps.get()) ? gst_structure_get_name(gst_caps_get_structure(caps.get(), 0)) : "";
        bool linked = false;
        if (g_str_has_prefix(media, "video/") && !videoLinked) {
            linked = LinkBranch(pad, kind == GraphKind::Coder ? encoderInput : AddVideoBranch());
            videoLinked = linked;
        } else if (g_str_has_prefix(media, "audio/") && withSound && !audioLinked) {
            linked = LinkBranch(pad, AddAudioBranch());
            audioLinked = linked;
        }
        if (!linked) LinkBranch(pad, AddDiscardBranch());
    }

    static void OnPadAdded(GstElement*, GstPad* pad, gpointer data) { static_cast<Impl*>(data)->OnDecodedPad(pad); }

    // A movie without a picture would otherwise wait forever for its first frame.
    static void OnNoMorePads(GstElement* decoder, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (self->videoLinked) return;
        GError* error = g_error_new_literal(GST_STREAM_ERROR, GST_STREAM_ERROR_WRONG_TYPE, "The file has no video stream.");
        gst_element_post_message(decoder, gst_message_new_error(GST_OBJECT(decoder), error, nullptr));
        g_error_free(error);
    }

    GstElement* AddMovieSource(const std::string& path) {
        // Only a plain file: the source's open() of a FIFO waits for a writer, and a device
        // may never end; neither wait could be bounded.
        std::error_code notFound;
        if (!std::filesystem::is_regular_file(path, notFound)) {
            g_LogFile.PrintLevel(0, "%s is not a plain file.\n", path.c_str());
            return nullptr;
        }
        GError* error = nullptr;
        GString_ uri(gst_filename_to_uri(path.c_str(), &error));
        if (!uri) {
            g_LogFile.PrintLevel(0, "Invalid file path %s: %s\n", path.c_str(), error ? error->message : "");
            g_clear_error(&error);
            return nullptr;
        }
        GstElement* decoder = MakeElement("uridecodebin", "SrcFilter");
        if (!decoder) return nullptr;
        g_object_set(decoder, "uri", uri.get(), nullptr);
        g_signal_connect(decoder, "pad-added", G_CALLBACK(&Impl::OnPadAdded), this);
        g_signal_connect(decoder, "no-more-pads", G_CALLBACK(&Impl::OnNoMorePads), this);
        gst_bin_add(GST_BIN(pipeline), decoder);
        source = decoder;
        return decoder;
    }

    // Waits for the pipeline to reach its state; false on failure, error or time-out. An
    // error does not end a state change by itself, so the wait watches for errors too. And
    // decodebin drops an error that an element posts while it is being plugged in (a demuxer
    // that gives up at once on a truncated file), so a preroll whose streaming threads have
    // all stopped is taken as failed too.
    bool WaitForState(const char* what, unsigned errorsBefore) {
        GstClockTime stalled = 0;
        for (GstClockTime waited = 0; waited < kStateWait; waited += kStateSlice) {
            GstStateChangeReturn result = gst_element_get_state(pipeline, nullptr, nullptr, kStateSlice);
            if (result == GST_STATE_CHANGE_FAILURE || errorCount != errorsBefore) return false;
            if (result != GST_STATE_CHANGE_ASYNC) return true;
            stalled = HasRunningTask(pipeline) ? 0 : stalled + kStateSlice;
            if (stalled >= kStallWait) {
                g_LogFile.PrintLevel(0, "%s failed: the stream stopped before its first frame.\n", what);
                return false;
            }
        }
        g_LogFile.PrintLevel(0, "%s did not finish within %d ms.\n", what, int(kStateWait / GST_MSECOND));
        return false;
    }

    // Prerolls the movie so that its streams, duration and position are known.
    bool Preroll() {
        const unsigned errorsBefore = errorCount;
        if (gst_element_set_state(pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) return false;
        return WaitForState("Opening the movie", errorsBefore) && videoLinked;
    }
};

CGraphMgr::CGraphMgr() : impl_(std::make_unique<Impl>()) {}

CGraphMgr::~CGraphMgr() { CGraphMgr::Destroy(); }

HResult CGraphMgr::EnumerateVideoInputDevices(std::vector<VideoInputDevice>& list) {
    CTraceScope trace(0, "CGraphMgr::EnumerateVideoInputDevices");
    list.clear();
    std::shared_ptr<IVideoDeviceSource> source = *DeviceSource().lock();
    if (!source) source = std::make_shared<GstVideoDeviceSource>();
    std::map<std::string, int> nameCounts;
    std::vector<std::string> keysSeen;
    for (VideoDeviceEntry& entry : source->ListVideoDevices()) {
        if (entry.friendlyName.empty() || !entry.moniker) continue;
        if (!entry.deviceKey.empty()) {
            if (std::find(keysSeen.begin(), keysSeen.end(), entry.deviceKey) != keysSeen.end()) continue;
            keysSeen.push_back(entry.deviceKey);
        }
        int count = ++nameCounts[entry.friendlyName];
        std::string name = entry.friendlyName;
        if (count > 1) name += " #" + std::to_string(count);
        g_LogFile.PrintLevel(0, "Found device: %s.\n", name.c_str());
        list.push_back({std::move(name), std::move(entry.moniker)});
    }
    g_LogFile.PrintLevel(0, "Succeeded.\n");
    return kOk;
}

void CGraphMgr::SetVideoDeviceSource(std::shared_ptr<IVideoDeviceSource> source) {
    *DeviceSource().lock() = std::move(source);
}

void CGraphMgr::SetCameraPropertiesPresenter(CameraPropertiesPresenter presenter) {
    *PropertiesPresenter().lock() = std::move(presenter);
}

int CGraphMgr::CountLiveGraphs() { return g_liveGraphs.load(); }

HResult CGraphMgr::InitInternalInterfaces() {
    EnsureGStreamer();
    return kOk;
}

HResult CGraphMgr::CreateFrameGrabbingGraph(const VideoInputDevice* device, const std::string& path, int volume,
                                            WindowHandle notifyWindow, int width, int height) {
    CTraceScope trace(0, "CGraphMgr::CreateFrameGrabbingGraph (size=%dx%d)", width, height);
    if (!device && path.empty()) return kFail;
    impl_->TearDown();
    InitInternalInterfaces();
    Impl& graph = *impl_;
    bool built = false;
    if (device) {
        g_LogFile.PrintLevel(0, "Creating graph for camera %s\n", device->name.c_str());
        built = graph.CreatePipeline(GraphKind::Camera);
        graph.deviceName = device->name;
        graph.moniker = device->moniker;
        graph.grabber = CSampleGrabber::Create();
        built = built && BuildCameraChain(width, height);
    } else {
        g_LogFile.PrintLevel(0, "Creating graph for file %s\n", path.c_str());
        built = graph.CreatePipeline(GraphKind::File);
        graph.grabber = CSampleGrabber::Create();
        graph.withSound = true;
        *graph.volumeLevel.lock() = volume;
        graph.movieSize = {std::max(width, 0), std::max(height, 0)};
        built = built && graph.AddMovieSource(path) && graph.Preroll();
    }
    if (!built) {
        g_LogFile.PrintLevel(0, "Failed with hr = %X\n", unsigned(kFail));
        g_LogFile.PrintLevel(0, "Destroying filter graph.\n");
        impl_->TearDown();
        return kFail;
    }
    graph.notifyWindow = notifyWindow;
    DumpGraphToLog();
    g_LogFile.PrintLevel(0, "Succeeded.\n");
    return kOk;
}

// Camera ! chosen format ! [jpeg decoder] ! BGR into the grabber.
bool CGraphMgr::BuildCameraChain(int width, int height) {
    Impl& graph = *impl_;
    g_LogFile.PrintLevel(0, "Binding to object.\n");
    GstElement* source = graph.moniker ? graph.moniker->CreateSourceElement() : nullptr;
    GstElement* format = MakeElement("capsfilter", "CaptureFormat");
    if (!source || !format) {
        if (source) gst_object_unref(gst_object_ref_sink(source));
        if (format) gst_object_unref(gst_object_ref_sink(format));
        return false;
    }
    graph.source = source;
    graph.captureFormat = format;
    if (!graph.AddChain({source, format})) return false;
    if (width > 0 && height > 0) AdjustCameraResolution(width, height);
    GstElement* last = format;
    if (graph.chosenFormat && graph.chosenFormat->mediaType == "image/jpeg") {
        GstElement* decoder = MakeElement("jpegdec");
        if (!decoder) return false;
        gst_bin_add(GST_BIN(graph.pipeline), decoder);
        if (!gst_element_link(last, decoder)) return false;
        last = decoder;
    }
    GstElement* branch = graph.AddVideoBranch();
    if (!branch || !gst_element_link(last, branch)) return false;
    graph.videoLinked = true;
    return true;
}

HResult CGraphMgr::CreateCaptureGraph(const VideoInputDevice* device, const std::string& path, bool videoOnly,
                                      int width, int height) {
    CTraceScope trace(0, "CGraphMgr::CreateCaptureGraph (size=%dx%d)", width, height);
    if (!device && path.empty()) return kOk;
    impl_->TearDown();
    InitInternalInterfaces();
    Impl& graph = *impl_;
    bool built = false;
    graph.grabber = CSampleGrabber::Create();
    graph.preview = true;
    if (device) {
        built = graph.CreatePipeline(GraphKind::Camera);
        graph.deviceName = device->name;
        graph.moniker = device->moniker;
        built = built && BuildCameraChain(width, height);
    } else {
        g_LogFile.PrintLevel(0, "Adding file source filter to the graph: %s.\n", path.c_str());
        built = graph.CreatePipeline(GraphKind::File);
        graph.withSound = !videoOnly;
        *graph.volumeLevel.lock() = 0;
        built = built && graph.AddMovieSource(path) && graph.Preroll();
    }
    if (!built) {
        g_LogFile.PrintLevel(0, "Failed with hr = %X\n", unsigned(kFail));
        impl_->TearDown();
        return kFail;
    }
    return kOk;
}

HResult CGraphMgr::CreateTranscodingGraph(const std::string& sourcePath, const std::string& targetPath) {
    impl_->TearDown();
    InitInternalInterfaces();
    Impl& graph = *impl_;
    if (!graph.CreatePipeline(GraphKind::Coder)) return kFail;
    g_LogFile.PrintLevel(0, "Adding source filter to the graph.\n");
    if (access(sourcePath.c_str(), R_OK) != 0) {
        g_LogFile.PrintLevel(0, "Failed with hr=%X (%s)\n", unsigned(kFail), CLogFile::GetErrorText(errno).c_str());
        return kFail;
    }
    GstElement* decoder = graph.AddMovieSource(sourcePath);
    g_LogFile.PrintLevel(0, "Adding Video Encoder filter.\n");
    GstElement* encoder = MakeElement("jpegenc", "Video Encoder");
    GstElement* sink = MakeElement("filesink", "FileWriter");
    if (sink) g_object_set(sink, "location", targetPath.c_str(), "sync", FALSE, nullptr);
    g_LogFile.PrintLevel(0, "Adding AviMux and FileWriter filters.\n");
    GstElement* first = graph.AddChain({MakeElement("videoconvert"), encoder, MakeElement("avimux", "AviMux"), sink});
    if (!decoder || !first) return kFail;
    // The decoder's picture reaches the encoder once the movie's streams are known.
    graph.encoderInput = first;
    return kOk;
}

HResult CGraphMgr::AdjustCameraResolution(int width, int height) {
    CTraceScope trace(0, "CGraphMgr::AdjustCameraResolution (size=%dx%d)", width, height);
    Impl& graph = *impl_;
    if (!graph.moniker || !graph.captureFormat) return kFail;
    std::optional<VideoCaptureFormat> candidate;
    int32_t best = 0;
    for (const VideoCaptureFormat& format : graph.moniker->GetCaptureFormats()) {
        int32_t dx = format.width - width, dy = format.height - height;
        int32_t distance = dx * dx + dy * dy;
        if (!candidate || distance < best) {
            candidate = format;
            best = distance;
        }
        if (distance == 0) break;
    }
    if (!candidate) return kFail;
    CapsRef caps(gst_caps_new_simple(candidate->mediaType.c_str(), "width", G_TYPE_INT, candidate->width,
                                     "height", G_TYPE_INT, candidate->height, nullptr));
    g_object_set(graph.captureFormat, "caps", caps.get(), nullptr);
    graph.chosenFormat = candidate;
    return kOk;
}

HResult CGraphMgr::GetCameraResolution(int& width, int& height) const {
    width = height = 0;
    const Impl& graph = *impl_;
    if (!graph.grabber || !graph.videoSink) return kFail;
    GstRef<GstPad> pad(gst_element_get_static_pad(graph.videoSink, "sink"));
    CapsRef caps(pad ? gst_pad_get_current_caps(pad.get()) : nullptr);
    GstVideoInfo info;
    if (caps && gst_video_info_from_caps(&info, caps.get())) {
        width = GST_VIDEO_INFO_WIDTH(&info);
        height = GST_VIDEO_INFO_HEIGHT(&info);
        return kOk;
    }
    if (!graph.chosenFormat) return kFail;
    width = graph.chosenFormat->width;
    height = graph.chosenFormat->height;
    return kOk;
}

HResult CGraphMgr::SetFilterGraphState(int state) {
    Impl& graph = *impl_;
    if (!graph.pipeline) {
        g_LogFile.PrintLevel(0, "Error: There is no IMediaControl!\n");
        return 1;
    }
    GstState target;
    switch (state) {
    case kGraphStopped:
        g_LogFile.PrintLevel(0, "Stopping the graph.\n");
        // A stopped movie keeps its place; a stopped camera is released.
        target = graph.kind == GraphKind::File ? GST_STATE_PAUSED : GST_STATE_NULL;
        break;
    case kGraphPaused:
        g_LogFile.PrintLevel(0, "Pausing the graph.\n");
        target = GST_STATE_PAUSED;
        break;
    case kGraphRunning:
        g_LogFile.PrintLevel(0, "Running the graph.\n");
        target = GST_STATE_PLAYING;
        break;
    default:
        return kFail;
    }
    graph.deliverPreroll = state == kGraphPaused;
    const unsigned errorsBefore = graph.errorCount;
    GstStateChangeReturn result = gst_element_set_state(graph.pipeline, target);
    bool failed = result == GST_STATE_CHANGE_FAILURE;
    if (result == GST_STATE_CHANGE_ASYNC) {
        result = gst_element_get_state(graph.pipeline, nullptr, nullptr, 0);
        for (GstClockTime waited = 0; result == GST_STATE_CHANGE_ASYNC && waited < kStateWait; waited += kStateSlice) {
            result = gst_element_get_state(graph.pipeline, nullptr, nullptr, kStateSlice);
            if (graph.errorCount != errorsBefore) break;
        }
        failed = result == GST_STATE_CHANGE_FAILURE || graph.errorCount != errorsBefore;
        if (result == GST_STATE_CHANGE_ASYNC && !failed)
            g_LogFile.PrintLevel(0, "The state change is still under way after %d ms.\n", int(kStateWait / GST_MSECOND));
    }
    if (failed) {
        g_LogFile.PrintLevel(0, "Failed with hr=%X.\n", unsigned(kFail));
        return kFail;
    }
    graph.reportedStopped = state == kGraphStopped;
    return kOk;
}

int CGraphMgr::GetFilterGraphState() const {
    const Impl& graph = *impl_;
    if (!graph.pipeline || graph.reportedStopped) return kGraphStopped;
    GstState current = GST_STATE_NULL, pending = GST_STATE_VOID_PENDING;
    gst_element_get_state(graph.pipeline, &current, &pending, 0);
    GstState state = pending != GST_STATE_VOID_PENDING ? pending : current;
    if (state == GST_STATE_PLAYING) return kGraphRunning;
    if (state == GST_STATE_PAUSED) return kGraphPaused;
    return kGraphStopped;
}

HResult CGraphMgr::Destroy() {
    impl_->TearDown();
    return kOk;
}

IMySampleGrabber* CGraphMgr::GetSampleGrabber() const { return impl_->grabber.get(); }

IMySampleGrabber* CGraphMgr::GetIVideoWindow() const { return impl_->preview ? impl_->grabber.get() : nullptr; }

bool CGraphMgr::GetEvent(GraphEvent& event) {
    auto events = impl_->events.lock();
    if (events->empty()) return false;
    event = events->front();
    events->pop_front();
    return true;
}

int CGraphMgr::GetVolume() const { return impl_->volume.load() ? *impl_->volumeLevel.lock() : kSilence; }

int CGraphMgr::SetVolume(int volume) {
    Impl& graph = *impl_;
    if (volume < kSilence || volume > 0) return 0;
    auto level = graph.volumeLevel.lock();
    if (!graph.volume.load()) return 0;
    *level = volume;
    graph.ApplyVolume(volume);
    return 1;
}

bool CGraphMgr::GetAudioGain(double& gain, bool& muted) const {
    GstElement* element = impl_->volume.load();
    if (!element) return false;
    gboolean mute = FALSE;
    g_object_get(element, "volume", &gain, "mute", &mute, nullptr);
    muted = mute;
    return true;
}

int64_t CGraphMgr::GetDuration() const {
    gint64 duration = 0;
    if (!impl_->pipeline || !gst_element_query_duration(impl_->pipeline, GST_FORMAT_TIME, &duration) || duration < 0)
        return 0;
    return duration / 100;
}

int64_t CGraphMgr::GetCurrentPosition() const {
    gint64 position = 0;
    if (!impl_->pipeline || !gst_element_query_position(impl_->pipeline, GST_FORMAT_TIME, &position) || position < 0)
        return 0;
    return position / 100;
}

int CGraphMgr::SetCurrentPosition(int64_t position) {
    Impl& graph = *impl_;
    if (!graph.pipeline || position < 0) return 0;
    const unsigned errorsBefore = graph.errorCount;
    auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    if (!gst_element_seek_simple(graph.pipeline, GST_FORMAT_TIME, flags, position * 100)) return 0;
    return graph.WaitForState("Seeking", errorsBefore) ? 1 : 0;
}

int CGraphMgr::ShowCameraProperties(WindowHandle owner) {
    CTraceScope trace(0, "CGraphMgr::ShowCameraProperties");
    std::string path = GetCameraDevicePath();
    CameraPropertiesPresenter presenter = *PropertiesPresenter().lock();
    if (path.empty() || !presenter) return 0;
    return presenter(owner, impl_->deviceName, path) ? 1 : 0;
}

std::string CGraphMgr::GetCameraDevicePath() const {
    return impl_->moniker ? impl_->moniker->GetDevicePath() : std::string();
}

namespace {

void DumpPad(const GValue* value, gpointer) {
    GstPad* pad = GST_PAD(g_value_get_object(value));
    GstRef<GstPad> peer(gst_pad_get_peer(pad));
    const char* peerElement = "";
    const char* peerPad = "";
    if (peer) {
        peerPad = GST_OBJECT_NAME(peer.get());
        if (GST_OBJECT_PARENT(peer.get())) peerElement = GST_OBJECT_NAME(GST_OBJECT_PARENT(peer.get()));
    }
    g_LogFile.PrintLevel(0, "     - PIN Id=%s Name=%s Dir=%s ConnectedTo=%s (%s)\n", GST_OBJECT_NAME(pad),
                         GST_OBJECT_NAME(pad), GST_PAD_DIRECTION(pad) == GST_PAD_SRC ? "Out" : "In", peerElement, peerPad);
    CapsRef caps(peer ? gst_pad_get_current_caps(pad) : nullptr);
    if (caps) {
        GString_ text(gst_caps_to_string(caps.get()));
        g_LogFile.PrintLevel(0, "ConnectionMediaType:\nMediatype info: %s\n", text.get());
    }
}

void DumpElement(const GValue* value, gpointer) {
    GstElement* element = GST_ELEMENT(g_value_get_object(value));
    GstState state = GST_STATE_NULL;
    gst_element_get_state(element, &state, nullptr, 0);
    g_LogFile.PrintLevel(0, "  === FILTER DUMP : %s (%s) ===\n", GST_OBJECT_NAME(element), StateName(state));
    GstIterator* pads = gst_element_iterate_pads(element);
    gst_iterator_foreach(pads, &DumpPad, nullptr);
    gst_iterator_free(pads);
}

}  // namespace

void CGraphMgr::DumpGraphToLog() const {
    if (!impl_->pipeline) return;
    g_LogFile.PrintLevel(0, ">>>=== FILTER GRAPH DUMP ===\n");
    GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(impl_->pipeline));
    gst_iterator_foreach(elements, &DumpElement, nullptr);
    gst_iterator_free(elements);
    g_LogFile.PrintLevel(0, "<<<=== END OF FILTER GRAPH DUMP ===\n");
}

void graphmgr::testing::OnAudioBranchAdded(std::function<void()> added) { AudioBranchAddedHook() = std::move(added); }
