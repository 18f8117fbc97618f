#pragma once
// Writes an AVI file with the OpenDML extensions: the first RIFF "AVI " segment with its
// "idx1", further RIFF "AVIX" segments once a segment would pass its limit, and, when there
// is more than one segment, a super index per stream ("indx", in the place the header keeps
// for it) over standard index chunks ("ix00"...) behind the last segment. Chunks are
// appended in the order the streams hand them over; the header lives in memory and is
// written before the first chunk with placeholder sizes and again by Finalize.
//
// Calling order: GetVideoStream (and GetAudioStream), SetFormat and SetStreamHeader on each;
// Init with an open SampleFileIO; any number of AVIOutputFileStream::Write; Finalize.
// Everything runs on the recording's thread. Failures throw: the file layer's texts
// (std::runtime_error) and VDMediaOutputAVIFileError.
//
// A write that fails loses what the file layer had gathered and not stored: the writer goes
// back to the end of the last chunk wholly on disk, forgets the chunks (and a segment begun)
// after it, and writes on from there, so that the file and its indexes hold the same chunks.
// A stream's length is then counted from its chunks: one sample a chunk, or its bytes over
// dwSampleSize.
#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "recorder/avi/AVIOutputFileStream.h"
#include "recorder/avi/AviFormat.h"

class SampleFileIO;

class AVIOutputFile {
public:
    static constexpr uint32_t kSegmentLimit = 0x7F000000;
    static constexpr uint32_t kSuperIndexCapacity = 256;
    static constexpr uint32_t kStandardIndexCapacity = 8192;

    AVIOutputFile();
    ~AVIOutputFile();
    AVIOutputFile(const AVIOutputFile&) = delete;
    AVIOutputFile& operator=(const AVIOutputFile&) = delete;

    // Binds the file, writes the header with placeholders and begins the first segment.
    bool Init(SampleFileIO* fileIO);
    // Closes the last segment, writes the indexes, rewrites the header and the segment
    // sizes, and closes the file. Runs once; later calls do nothing. An index that cannot be
    // written is left out (the chunks lost with it cut off) and the header and sizes still
    // go out; the first failure is thrown at the end.
    void Finalize();
    // New streams, numbered in creation order; nullptr once Init has fixed the header.
    AVIOutputFileStream* GetAudioStream();
    AVIOutputFileStream* GetVideoStream();

    // Lower limits for tests that need several segments without writing gigabytes.
    void SetSegmentLimits(uint32_t firstSegment, uint32_t laterSegments);
    // Index capacities (the super index never holds more than the 256 entries its place has).
    void SetIndexCapacity(uint32_t superIndexEntries, uint32_t standardIndexEntries);

    // The chunks of `stream` the file holds, and how many of them are empty (dropped frames):
    // after a write failed, those that reached the file; after Finalize, those it keeps.
    struct HeldChunks {
        uint32_t all = 0;
        uint32_t empty = 0;
    };
    HeldChunks ChunksHeld(const AVIOutputFileStream& stream) const;

    // Hands the chunks gathered so far to the file. A write that fails cuts them off as any
    // failed write does (ChunksHeld then counts what reached the file) and throws.
    void Flush();
    // Flush, then the header's counts (avih, strh, dmlh) and the segments' sizes are written
    // for what the file now holds, without the room grown ahead of the data and without the
    // index flag (the indexes come with Finalize): a file whose take ends unfinished (the
    // program killed) reads back, by walking its chunks, up to its last StoreProgress. Three
    // small writes; the writer then goes on where it was. Throws as Flush does.
    void StoreProgress();

    // Used by AVIOutputFileStream::Write. A chunk the stream's index has no room for throws
    // code 3, one the file cannot grow for code 2; either leaves the writer as it was.
    void WriteChunk(uint32_t streamNumber, bool isKeyFrame, const void* data, uint32_t byteCount);

    // Entries per standard index chunk for chunks at `positions` (ascending): the largest
    // count, from `capacity` down to 1, for which every group of that many consecutive
    // entries lies within 2^32 bytes of the group's first entry.
    static uint32_t IndexGroupSize(const std::vector<uint64_t>& positions, uint32_t capacity);

private:
    struct SegmentRecord {
        uint64_t riffPosition = 0;
        uint64_t moviPosition = 0;
        uint32_t riffSize = 0;
        uint32_t moviSize = 0;
    };
    struct StreamRecord {
        std::unique_ptr<AVIOutputFileStream> stream;
        bool isVideo = false;
        uint64_t largestDistance = 0;
        uint64_t lastChunkPosition = 0;
        uint32_t chunkCount = 0;
        uint32_t emptyCount = 0;
        uint32_t chunkId = 0;
        uint32_t strhOffset = 0;
        uint32_t strfOffset = 0;
        uint32_t indexOffset = 0;
    };
    struct LegacyIndexEntry {
        uint64_t position;
        uint32_t chunkId;
        uint32_t size;  // bit 31 set for a chunk that is not a key frame
    };
    using LegacyIndexBlock = std::array<LegacyIndexEntry, 1024>;
    struct IndexedChunk {
        uint64_t position;
        uint32_t size;
    };

    AVIOutputFileStream* AddStream(bool isVideo);
    StreamRecord* VideoRecord();
    uint32_t ChunkIdFor(const StreamRecord& record, uint32_t number) const;
    void FillMainHeader();

    void HeaderWrite(const void* data, size_t length);
    uint32_t HeaderBeginList(uint32_t listType);
    void HeaderEndList(uint32_t listStart);
    uint32_t HeaderChunk(uint32_t id, const void* data, uint32_t length);
    void HeaderOverwrite(uint32_t offset, const void* data, size_t length);
    void AddHeaderPadding();

    uint32_t CurrentSegmentLimit() const;
    void BeginSegment();
    void CloseSegment(bool withIndex = true);
    void CloseLastSegment(std::exception_ptr& failure);
    void CutTo(uint64_t storedEnd);
    void RecountStreams();
    uint64_t IndexReserve(uint32_t chunksOfWrittenStream) const;
    uint64_t IndexGroupsNeeded(const StreamRecord& record) const;
    bool PreExtend(uint64_t target);
    void WriteBlock(const void* data, size_t length);
    void WriteAt(uint64_t position, const void* data, size_t length);
    void AddLegacyEntry(const LegacyIndexEntry& entry);
    const LegacyIndexEntry& LegacyEntry(uint32_t index) const;
    void WriteLegacyIndex();
    void WriteSuperIndexes(std::exception_ptr& failure);
    void TakeInTheRest(std::exception_ptr& failure);
    void WriteSuperIndex(const StreamRecord& record);
    avi::SuperIndexEntry WriteStandardIndex(const IndexedChunk* chunks, uint32_t count, uint32_t chunkId,
                                            uint32_t sampleSize);

    SampleFileIO* fileIO_ = nullptr;
    uint64_t filePosition_ = 0;
    uint64_t extendedEnd_ = 0;
    bool extensionFailed_ = false;
    uint64_t indexReserve_ = 0;
    uint32_t segmentBytes_ = 0;
    std::vector<SegmentRecord> segments_;
    uint32_t segmentCount_ = 0;  // segments closed
    std::vector<uint8_t> header_;
    uint32_t headerPosition_ = 0;
    uint32_t avihOffset_ = 0;
    uint32_t dmlhOffset_ = 0;
    avi::MainHeader mainHeader_;
    std::vector<StreamRecord> streams_;
    int videoStream_ = -1;
    int audioStream_ = -1;
    std::vector<std::unique_ptr<LegacyIndexBlock>> legacyIndex_;
    uint32_t legacyIndexCount_ = 0;
    uint32_t firstSegmentLimit_ = kSegmentLimit;
    uint32_t laterSegmentLimit_ = kSegmentLimit;
    uint32_t superIndexCapacity_ = kSuperIndexCapacity;
    uint32_t standardIndexCapacity_ = kStandardIndexCapacity;
    bool open_ = false;
};

// A new writer, not yet bound to a file.
std::unique_ptr<AVIOutputFile> CreateAVIOutputFile();
