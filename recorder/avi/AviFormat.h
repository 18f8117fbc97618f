#pragma once
// The records of the AVI file format as they lie in the file: little-endian, packed, the
// same layout as the machine's own (x86-64), so they are copied in and out as they are.
#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "the AVI records are copied as they lie in memory");

namespace avi {

// A four-character code from its four ASCII bytes, in file order.
constexpr uint32_t FourCC(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

constexpr uint32_t kAvifHasIndex = 0x10;
constexpr uint32_t kAvifIsInterleaved = 0x100;
constexpr uint32_t kAviifKeyFrame = 0x10;
constexpr uint32_t kBiRgb = 0;
constexpr uint16_t kWaveFormatPcm = 1;

#pragma pack(push, 1)
// "avih": the main header.
struct MainHeader {
    uint32_t dwMicroSecPerFrame = 0;
    uint32_t dwMaxBytesPerSec = 0;
    uint32_t dwPaddingGranularity = 0;
    uint32_t dwFlags = 0;
    uint32_t dwTotalFrames = 0;
    uint32_t dwInitialFrames = 0;
    uint32_t dwStreams = 0;
    uint32_t dwSuggestedBufferSize = 0;
    uint32_t dwWidth = 0;
    uint32_t dwHeight = 0;
    uint32_t dwReserved[4] = {};
};

// "strh": a stream's header.
struct StreamHeader {
    uint32_t fccType = 0;
    uint32_t fccHandler = 0;
    uint32_t dwFlags = 0;
    uint16_t wPriority = 0;
    uint16_t wLanguage = 0;
    uint32_t dwInitialFrames = 0;
    uint32_t dwScale = 0;
    uint32_t dwRate = 0;
    uint32_t dwStart = 0;
    uint32_t dwLength = 0;
    uint32_t dwSuggestedBufferSize = 0;
    uint32_t dwQuality = 0;
    uint32_t dwSampleSize = 0;
    int16_t rcFrame[4] = {};  // left, top, right, bottom
};

// "strf" of a video stream (followed by its colour table, if any).
struct BitmapInfoHeader {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};

// "strf" of an audio stream.
struct WaveFormatEx {
    uint16_t wFormatTag = 0;
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
    uint16_t wBitsPerSample = 0;
    uint16_t cbSize = 0;
};

// The format of PCM sound: whole sample frames of every channel.
inline WaveFormatEx PcmFormat(uint16_t channels, uint32_t samplesPerSecond, uint16_t bitsPerSample) {
    WaveFormatEx format;
    format.wFormatTag = kWaveFormatPcm;
    format.nChannels = channels;
    format.nSamplesPerSec = samplesPerSecond;
    format.wBitsPerSample = bitsPerSample;
    format.nBlockAlign = uint16_t(channels * ((bitsPerSample + 7) / 8));
    format.nAvgBytesPerSec = samplesPerSecond * format.nBlockAlign;
    return format;
}

// The header of a PCM sound stream: one sample frame of every channel per tick, so the
// stream's rate is the sample rate and its sample size the format's block.
inline StreamHeader PcmStreamHeader(const WaveFormatEx& format) {
    StreamHeader header;
    header.fccType = FourCC("auds");
    header.dwScale = 1;
    header.dwRate = format.nSamplesPerSec;
    header.dwSampleSize = format.nBlockAlign;
    return header;
}

// One entry of "idx1".
struct OldIndexEntry {
    uint32_t dwChunkId;
    uint32_t dwFlags;
    uint32_t dwOffset;
    uint32_t dwSize;
};

// The header of a standard index chunk ("ix00"), chunk header included.
struct StandardIndexHeader {
    uint32_t fcc;
    uint32_t cb;
    uint16_t wLongsPerEntry;
    uint8_t bIndexSubType;
    uint8_t bIndexType;
    uint32_t nEntriesInUse;
    uint32_t dwChunkId;
    uint64_t qwBaseOffset;
    uint32_t dwReserved;
};

struct StandardIndexEntry {
    uint32_t dwOffset;
    uint32_t dwSize;
};

// The header of a super index ("indx"), without its chunk header.
struct SuperIndexHeader {
    uint16_t wLongsPerEntry;
    uint8_t bIndexSubType;
    uint8_t bIndexType;
    uint32_t nEntriesInUse;
    uint32_t dwChunkId;
    uint32_t dwReserved[3];
};

struct SuperIndexEntry {
    uint64_t qwOffset;
    uint32_t dwSize;
    uint32_t dwDuration;
};
#pragma pack(pop)

static_assert(sizeof(MainHeader) == 56);
static_assert(sizeof(StreamHeader) == 56);
static_assert(sizeof(BitmapInfoHeader) == 40);
static_assert(sizeof(WaveFormatEx) == 18);
static_assert(sizeof(OldIndexEntry) == 16);
static_assert(sizeof(StandardIndexHeader) == 32);
static_assert(sizeof(StandardIndexEntry) == 8);
static_assert(sizeof(SuperIndexHeader) == 24);
static_assert(sizeof(SuperIndexEntry) == 16);

}  // namespace avi
