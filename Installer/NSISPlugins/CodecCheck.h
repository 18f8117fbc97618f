#pragma once
// The "codec" of a Linux installation: the GStreamer elements that the main program's
// re-encoding (MJPEG in AVI) and playback need.

namespace codeccheck {

// 0 when jpegenc, jpegdec, avimux and avidemux are all present, else 2.
int RegisterIndeoCodec();

}  // namespace codeccheck
