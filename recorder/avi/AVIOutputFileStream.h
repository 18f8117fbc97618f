#pragma once
// One stream of an AVI file being written: its format ("strf") and header ("strh"), and the
// chunks handed to it. Created by AVIOutputFile, which owns it. The recording's thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "recorder/avi/AviFormat.h"

class AVIOutputFile;

class AVIOutputFileStream {
public:
    AVIOutputFileStream(AVIOutputFile& file, uint32_t streamNumber);

    const uint8_t* GetFormat() const { return format_.data(); }
    size_t GetFormatLength() const { return format_.size(); }
    // Replaces the format by a copy of `length` bytes.
    void SetFormat(const void* data, size_t length);
    const avi::StreamHeader& GetStreamHeader() const { return header_; }
    void SetStreamHeader(const avi::StreamHeader& header) { header_ = header; }

    // Appends one chunk (an empty one marks a dropped frame) and counts its samples into
    // dwLength, which stays at 0xFFFFFFFF once it would overflow. Throws what the file
    // layer throws, or VDMediaOutputAVIFileError.
    void Write(bool isKeyFrame, const void* data, uint32_t byteCount, uint32_t sampleCount);

    uint32_t streamNumber() const { return streamNumber_; }

private:
    AVIOutputFile& file_;
    uint32_t streamNumber_;
    std::vector<uint8_t> format_;
    avi::StreamHeader header_;
};
