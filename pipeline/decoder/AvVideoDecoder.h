#pragma once
// The program's own video decoder for GStreamer ("pzvideodec"): H.264 and H.265 decoded by
// libavcodec, each picture handed downstream in the decoder's own memory (read-only planes
// described by a video meta) wherever downstream reads video metas, copied otherwise.
//
// It lives in a plug-in module of its own, which the graphs load when they open their first
// movie; its rank puts it before the other software decoders of these formats, so decodebin
// plugs it in their place. The element's work runs on its streaming thread, under
// GstVideoDecoder's stream lock, as every GstVideoDecoder's does.
#include <gst/gst.h>

class AvVideoDecoder {
public:
    static constexpr const char* kElementName = "pzvideodec";
    static constexpr const char* kModuleFileName = "libpelzora-videodecoder.so";

    // Registers the element with the plug-in that is being loaded. GStreamer's loading thread.
    static gboolean Register(GstPlugin* plugin);
};
