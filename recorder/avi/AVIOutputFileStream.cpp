#include "recorder/avi/AVIOutputFileStream.h"

#include <algorithm>
#include <limits>

#include "recorder/avi/AVIOutputFile.h"

AVIOutputFileStream::AVIOutputFileStream(AVIOutputFile& file, uint32_t streamNumber)
    : file_(file), streamNumber_(streamNumber) {}

void AVIOutputFileStream::SetFormat(const void* data, size_t length) {
    auto bytes = static_cast<const uint8_t*>(data);
    format_.assign(bytes, bytes + length);
}

void AVIOutputFileStream::Write(bool isKeyFrame, const void* data, uint32_t byteCount, uint32_t sampleCount) {
    file_.WriteChunk(streamNumber_, isKeyFrame, data, byteCount);
    header_.dwSuggestedBufferSize = std::max(header_.dwSuggestedBufferSize, byteCount);
    constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();
    header_.dwLength = (sampleCount > kMax - header_.dwLength) ? kMax : header_.dwLength + sampleCount;
}
