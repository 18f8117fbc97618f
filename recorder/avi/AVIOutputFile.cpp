#include "recorder/avi/AVIOutputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "recorder/avi/SampleFileIO.h"
#include "recorder/avi/VDMediaOutputAVIFileError.h"

using avi::FourCC;

namespace {

constexpr uint64_t kGrowthStep = 0x800000;  // the file is grown ahead of the data in 8 MiB steps
constexpr uint32_t kSizePlaceholderFirstMovi = 0x7FFFFFFF;
constexpr uint32_t kSizePlaceholderLater = 0x7F000000;
constexpr uint32_t kSuperIndexDataSize = 16 * 256 + 24;  // 4120: the reserved place of "indx"
constexpr uint32_t kDmlhSize = 248;
constexpr uint32_t kNotKeyFrame = 0x80000000u;

template <typename T>
void Append(std::vector<uint8_t>& out, const T& value) {
    auto bytes = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

uint64_t RoundUp(uint64_t value, uint64_t step) { return (value + step - 1) / step * step; }

uint32_t DataSize(uint32_t indexedSize) { return indexedSize & ~kNotKeyFrame; }

}  // namespace

std::unique_ptr<AVIOutputFile> CreateAVIOutputFile() { return std::make_unique<AVIOutputFile>(); }

AVIOutputFile::AVIOutputFile() { header_.reserve(16384); }

AVIOutputFile::~AVIOutputFile() = default;

AVIOutputFileStream* AVIOutputFile::GetAudioStream() { return AddStream(false); }

AVIOutputFileStream* AVIOutputFile::GetVideoStream() { return AddStream(true); }

AVIOutputFileStream* AVIOutputFile::AddStream(bool isVideo) {
    if (open_) return nullptr;
    auto number = uint32_t(streams_.size());
    StreamRecord record;
    record.stream = std::make_unique<AVIOutputFileStream>(*this, number);
    record.isVideo = isVideo;
    streams_.push_back(std::move(record));
    int& remembered = isVideo ? videoStream_ : audioStream_;
    if (remembered < 0) remembered = int(number);
    return streams_.back().stream.get();
}

void AVIOutputFile::SetSegmentLimits(uint32_t firstSegment, uint32_t laterSegments) {
    firstSegmentLimit_ = firstSegment;
    laterSegmentLimit_ = laterSegments;
}

void AVIOutputFile::SetIndexCapacity(uint32_t superIndexEntries, uint32_t standardIndexEntries) {
    superIndexCapacity_ = std::clamp<uint32_t>(superIndexEntries, 1, kSuperIndexCapacity);
    standardIndexCapacity_ = std::max<uint32_t>(standardIndexEntries, 1);
}

AVIOutputFile::StreamRecord* AVIOutputFile::VideoRecord() {
    return videoStream_ < 0 ? nullptr : &streams_[size_t(videoStream_)];
}

uint32_t AVIOutputFile::ChunkIdFor(const StreamRecord& record, uint32_t number) const {
    const char* kind = "wb";
    if (record.isVideo) {
        uint32_t compression = 1;
        if (record.stream->GetFormatLength() >= sizeof(avi::BitmapInfoHeader))
            std::memcpy(&compression, record.stream->GetFormat() + offsetof(avi::BitmapInfoHeader, biCompression), 4);
        kind = compression == avi::kBiRgb ? "db" : "dc";
    }
    char code[5];
    std::snprintf(code, sizeof code, "%02x%s", number & 0xFF, kind);
    return FourCC(code);
}

void AVIOutputFile::FillMainHeader() {
    mainHeader_ = {};
    if (StreamRecord* video = VideoRecord()) {
        const avi::StreamHeader& header = video->stream->GetStreamHeader();
        // A rate of 0 would divide by zero; such a stream has no frame time.
        if (header.dwRate != 0)
            mainHeader_.dwMicroSecPerFrame = uint32_t(uint64_t(header.dwScale) * 1000000 / header.dwRate);
        if (video->stream->GetFormatLength() >= sizeof(avi::BitmapInfoHeader)) {
            avi::BitmapInfoHeader format;
            std::memcpy(&format, video->stream->GetFormat(), sizeof format);
            mainHeader_.dwWidth = uint32_t(format.biWidth);
            mainHeader_.dwHeight = uint32_t(format.biHeight);
        }
    }
    mainHeader_.dwFlags = avi::kAvifHasIndex | avi::kAvifIsInterleaved;
    mainHeader_.dwStreams = uint32_t(streams_.size());
}

// ---- the header block ----

void AVIOutputFile::HeaderWrite(const void* data, size_t length) {
    size_t end = size_t(headerPosition_) + length;
    if (end > header_.size()) header_.resize(end);
    if (length) std::memcpy(header_.data() + headerPosition_, data, length);
    headerPosition_ = uint32_t(end);
}

void AVIOutputFile::HeaderOverwrite(uint32_t offset, const void* data, size_t length) {
    std::memcpy(header_.data() + offset, data, length);
}

uint32_t AVIOutputFile::HeaderBeginList(uint32_t listType) {
    const uint32_t words[3] = {FourCC("LIST"), 0, listType};
    HeaderWrite(words, sizeof words);
    return headerPosition_;
}

void AVIOutputFile::HeaderEndList(uint32_t listStart) {
    uint32_t size = headerPosition_ - listStart + 4;
    HeaderOverwrite(listStart - 8, &size, 4);
}

uint32_t AVIOutputFile::HeaderChunk(uint32_t id, const void* data, uint32_t length) {
    uint32_t start = headerPosition_;
    const uint32_t words[2] = {id, length};
    HeaderWrite(words, sizeof words);
    HeaderWrite(data, length);
    if (length & 1) {
        const uint8_t pad = 0;
        HeaderWrite(&pad, 1);
    }
    return start;
}

// The first "movi" starts on a 2 KiB boundary and not before 8 KiB.
void AVIOutputFile::AddHeaderPadding() {
    uint32_t h = headerPosition_;
    if (h >= 8192 && h % 2048 == 0) return;
    uint32_t padded = uint32_t(std::max<uint64_t>(8192, RoundUp(uint64_t(h) + 8, 2048)));
    std::vector<uint8_t> zeros(padded - h - 8);
    HeaderChunk(FourCC("JUNK"), zeros.data(), uint32_t(zeros.size()));
}

// ---- writing ----

bool AVIOutputFile::Init(SampleFileIO* fileIO) {
    fileIO_ = fileIO;
    legacyIndex_.clear();
    legacyIndexCount_ = 0;
    segments_.clear();
    segmentCount_ = 0;
    segmentBytes_ = 0;
    extensionFailed_ = false;
    FillMainHeader();

    header_.clear();
    headerPosition_ = 0;
    filePosition_ = 0;
    const uint32_t riff[3] = {FourCC("RIFF"), 0, FourCC("AVI ")};
    HeaderWrite(riff, sizeof riff);
    uint32_t hdrl = HeaderBeginList(FourCC("hdrl"));
    avihOffset_ = HeaderChunk(FourCC("avih"), &mainHeader_, sizeof mainHeader_);

    const std::vector<uint8_t> reserved(std::max(kSuperIndexDataSize, kDmlhSize));
    for (uint32_t number = 0; number < streams_.size(); ++number) {
        StreamRecord& record = streams_[number];
        record.chunkId = ChunkIdFor(record, number);
        uint32_t strl = HeaderBeginList(FourCC("strl"));
        record.strhOffset = HeaderChunk(FourCC("strh"), &record.stream->GetStreamHeader(), sizeof(avi::StreamHeader));
        record.strfOffset = HeaderChunk(FourCC("strf"), record.stream->GetFormat(),
                                        uint32_t(record.stream->GetFormatLength()));
        record.indexOffset = HeaderChunk(FourCC("JUNK"), reserved.data(), kSuperIndexDataSize);
        HeaderEndList(strl);
    }
    uint32_t odml = HeaderBeginList(FourCC("odml"));
    dmlhOffset_ = HeaderChunk(FourCC("dmlh"), reserved.data(), kDmlhSize);
    HeaderEndList(odml);
    HeaderEndList(hdrl);
    AddHeaderPadding();

    WriteBlock(header_.data(), header_.size());
    BeginSegment();
    extendedEnd_ = fileIO_->GetSize();
    open_ = true;
    return true;
}

uint32_t AVIOutputFile::CurrentSegmentLimit() const {
    return segments_.size() <= 1 ? firstSegmentLimit_ : laterSegmentLimit_;
}

void AVIOutputFile::BeginSegment() {
    SegmentRecord segment;
    if (segments_.empty()) {
        segment.riffPosition = 0;
        segment.moviPosition = filePosition_;
        const uint32_t words[3] = {FourCC("LIST"), kSizePlaceholderFirstMovi, FourCC("movi")};
        WriteBlock(words, sizeof words);
    } else {
        segment.riffPosition = filePosition_;
        const uint32_t words[6] = {FourCC("RIFF"), kSizePlaceholderLater, FourCC("AVIX"),
                                   FourCC("LIST"), kSizePlaceholderLater, FourCC("movi")};
        WriteBlock(words, sizeof words);
        segment.moviPosition = filePosition_ - 12;
    }
    segments_.push_back(segment);
}

void AVIOutputFile::CloseSegment(bool withIndex) {
    SegmentRecord& segment = segments_.back();
    segment.moviSize = uint32_t(filePosition_ - segment.moviPosition - 8);
    if (segments_.size() == 1) {
        if (StreamRecord* video = VideoRecord()) mainHeader_.dwTotalFrames = video->stream->GetStreamHeader().dwLength;
        if (withIndex) WriteLegacyIndex();
    }
    segment.riffSize = uint32_t(filePosition_ - segment.riffPosition - 8);
    ++segmentCount_;
    segmentBytes_ = 0;
}

// Bytes set aside for the indexes still to come, so that growing the file ahead of the data
// also leaves room for them.
uint64_t AVIOutputFile::IndexReserve(uint32_t chunksOfWrittenStream) const {
    const uint64_t c = chunksOfWrittenStream;
    uint64_t reserve = 8;
    for (const StreamRecord& s : streams_) {
        if (s.largestDistance != 0) {
            uint64_t e = std::min<uint64_t>(0xFFFFFFFFull / s.largestDistance + 1, standardIndexCapacity_);
            reserve += (s.chunkCount + e - 1) / e * (e + 4) * 8 + 8 * c;
        }
        reserve += 16 * c;
    }
    return reserve;
}

// The standard index chunks the stream's chunks need at most: no two of its chunks lie
// further apart than its largest distance, so groups of this many always span under 2^32
// bytes, and the grouping Finalize finds holds at least as many.
uint64_t AVIOutputFile::IndexGroupsNeeded(const StreamRecord& record) const {
    uint64_t e = standardIndexCapacity_;
    if (record.largestDistance != 0) e = std::min<uint64_t>(0xFFFFFFFFull / record.largestDistance + 1, e);
    return (record.chunkCount + e - 1) / e;
}

AVIOutputFile::HeldChunks AVIOutputFile::ChunksHeld(const AVIOutputFileStream& stream) const {
    const StreamRecord& record = streams_.at(stream.streamNumber());
    return {record.chunkCount, record.emptyCount};
}

void AVIOutputFile::WriteChunk(uint32_t streamNumber, bool isKeyFrame, const void* data, uint32_t byteCount) {
    StreamRecord& record = streams_.at(streamNumber);
    const uint64_t total = uint64_t(byteCount) + (byteCount & 1) + 16;
    // A chunk must fit a fresh segment, and its size must leave bit 31 to the key-frame flag.
    if (total > laterSegmentLimit_ || total > firstSegmentLimit_ || byteCount >= kNotKeyFrame)
        throw VDMediaOutputAVIFileError(4);
    const bool newSegment = segmentBytes_ + total > CurrentSegmentLimit();

    const uint64_t position = filePosition_ + (newSegment ? 24 : 0);
    // A chunk the index or the file has no room for leaves the writer as it was: the take
    // ends there as on a full disk, and a smaller chunk after it (the sound after a frame that
    // did not fit) may still go in.
    const uint64_t largestDistanceBefore = record.largestDistance;
    auto restore = [&] {
        record.largestDistance = largestDistanceBefore;
        --record.chunkCount;
    };
    if (record.chunkCount != 0)
        record.largestDistance = std::max(record.largestDistance, position - record.lastChunkPosition);
    ++record.chunkCount;
    if (IndexGroupsNeeded(record) > superIndexCapacity_) {
        restore();
        throw VDMediaOutputAVIFileError(3);
    }
    try {
        const uint64_t reserve = IndexReserve(record.chunkCount);
        if (!PreExtend((position + byteCount + reserve + 6166) & ~uint64_t(2047))) {
            const int reason = errno;
            restore();
            throw VDMediaOutputAVIFileError(2, reason);
        }
        indexReserve_ = reserve;

        record.lastChunkPosition = position;
        if (byteCount == 0) ++record.emptyCount;
        if (newSegment) {
            CloseSegment();
            BeginSegment();
        }
        AddLegacyEntry({filePosition_, record.chunkId, byteCount | (isKeyFrame ? 0 : kNotKeyFrame)});

        const uint32_t chunkHeader[2] = {record.chunkId, byteCount};
        WriteBlock(chunkHeader, sizeof chunkHeader);
        WriteBlock(data, byteCount);
        segmentBytes_ += uint32_t(total);
        if (byteCount & 1) {
            const uint8_t pad = 0;
            WriteBlock(&pad, 1);
        }
    } catch (const VDMediaOutputAVIFileError&) {
        throw;
    } catch (const std::exception&) {
        CutTo(fileIO_->position());
        throw;
    }
}

void AVIOutputFile::Flush() {
    try {
        fileIO_->Flush();
    } catch (const std::exception&) {
        CutTo(fileIO_->position());
        throw;
    }
}

void AVIOutputFile::StoreProgress() {
    if (!open_) return;
    Flush();
    const StreamRecord* video = VideoRecord();
    const uint32_t frames = video ? video->stream->GetStreamHeader().dwLength : 0;
    avi::MainHeader main = mainHeader_;
    main.dwFlags &= ~avi::kAvifHasIndex;
    if (segments_.size() == 1) main.dwTotalFrames = frames;
    // Finalize writes every one of these again from the whole take.
    HeaderOverwrite(avihOffset_ + 8, &main, sizeof main);
    HeaderOverwrite(dmlhOffset_ + 8, &frames, 4);
    for (const StreamRecord& record : streams_)
        HeaderOverwrite(record.strhOffset + 8, &record.stream->GetStreamHeader(), sizeof(avi::StreamHeader));
    const uint64_t end = filePosition_;
    const SegmentRecord& open = segments_.back();
    const auto moviSize = uint32_t(end - open.moviPosition - 8);
    const auto riffSize = uint32_t(end - open.riffPosition - 8);
    if (segments_.size() == 1) HeaderOverwrite(4, &riffSize, 4);
    try {
        fileIO_->WriteAt(0, header_.data(), header_.size());
        for (uint32_t i = 0; i < segmentCount_; ++i) {
            fileIO_->WriteAt(segments_[i].riffPosition + 4, &segments_[i].riffSize, 4);
            fileIO_->WriteAt(segments_[i].moviPosition + 4, &segments_[i].moviSize, 4);
        }
        if (segments_.size() > 1) fileIO_->WriteAt(open.riffPosition + 4, &riffSize, 4);
        fileIO_->WriteAt(open.moviPosition + 4, &moviSize, 4);
        fileIO_->Seek(end);
    } catch (const std::exception&) {
        fileIO_->Seek(end);  // the chunks go on after the last one, not after the header
        throw;
    }
}

// After a write that failed, `storedEnd` is where the bytes on disk end: the writer goes back
// to the end of the last chunk wholly before it (or the start of the last segment whose
// header reached the file), forgets the chunks after it, and writes on from there.
void AVIOutputFile::CutTo(uint64_t storedEnd) {
    uint32_t kept = legacyIndexCount_;
    auto chunkEnd = [](const LegacyIndexEntry& entry) {
        const uint32_t size = DataSize(entry.size);
        return entry.position + 8 + size + (size & 1);
    };
    while (kept > 0 && chunkEnd(LegacyEntry(kept - 1)) > storedEnd) --kept;
    legacyIndexCount_ = kept;
    legacyIndex_.resize((kept + 1023) / 1024);
    while (segments_.size() > 1 && segments_.back().moviPosition + 12 > storedEnd) segments_.pop_back();
    segmentCount_ = uint32_t(segments_.size() - 1);  // the last one is open again
    const uint64_t dataStart = segments_.back().moviPosition + 12;
    filePosition_ = std::max(kept ? chunkEnd(LegacyEntry(kept - 1)) : 0, dataStart);
    RecountStreams();
    fileIO_->Seek(filePosition_);
}

// Counts every stream's chunks, samples and the open segment's bytes from the index.
void AVIOutputFile::RecountStreams() {
    std::vector<uint64_t> bytes(streams_.size());
    for (StreamRecord& record : streams_) {
        record.chunkCount = 0;
        record.emptyCount = 0;
        record.largestDistance = 0;
        record.lastChunkPosition = 0;
    }
    segmentBytes_ = 0;
    const uint64_t segmentStart = segments_.back().moviPosition;
    for (uint32_t i = 0; i < legacyIndexCount_; ++i) {
        const LegacyIndexEntry& entry = LegacyEntry(i);
        const auto number = size_t(std::find_if(streams_.begin(), streams_.end(),
                                                [&](const StreamRecord& s) { return s.chunkId == entry.chunkId; }) -
                                   streams_.begin());
        StreamRecord& record = streams_[number];
        if (record.chunkCount != 0)
            record.largestDistance = std::max(record.largestDistance, entry.position - record.lastChunkPosition);
        record.lastChunkPosition = entry.position;
        ++record.chunkCount;
        const uint32_t size = DataSize(entry.size);
        if (size == 0) ++record.emptyCount;
        bytes[number] += size;
        if (entry.position > segmentStart) segmentBytes_ += size + (size & 1) + 16;
    }
    for (size_t number = 0; number < streams_.size(); ++number) {
        StreamRecord& record = streams_[number];
        avi::StreamHeader header = record.stream->GetStreamHeader();
        const uint64_t samples = header.dwSampleSize ? bytes[number] / header.dwSampleSize : record.chunkCount;
        header.dwLength = uint32_t(std::min<uint64_t>(samples, std::numeric_limits<uint32_t>::max()));
        record.stream->SetStreamHeader(header);
    }
}

bool AVIOutputFile::PreExtend(uint64_t target) {
    if (target < extendedEnd_) return true;
    if (!fileIO_->SetSize(target)) return false;
    extendedEnd_ = target;
    return true;
}

void AVIOutputFile::WriteBlock(const void* data, size_t length) {
    if (!extensionFailed_) {
        uint64_t need = filePosition_ + indexReserve_ + length;
        if (need + kGrowthStep > extendedEnd_) {
            uint64_t target = RoundUp(need + kGrowthStep, kGrowthStep);
            if (fileIO_->SetSize(target))
                extendedEnd_ = target;
            else
                extensionFailed_ = true;  // the data still goes out; only the growing stops
        }
    }
    fileIO_->Write(data, length);
    filePosition_ += length;
}

void AVIOutputFile::WriteAt(uint64_t position, const void* data, size_t length) {
    fileIO_->WriteAt(position, data, length);
    filePosition_ = position + length;
}

// ---- indexes ----

void AVIOutputFile::AddLegacyEntry(const LegacyIndexEntry& entry) {
    if (legacyIndexCount_ % 1024 == 0) legacyIndex_.push_back(std::make_unique<LegacyIndexBlock>());
    (*legacyIndex_.back())[legacyIndexCount_ % 1024] = entry;
    ++legacyIndexCount_;
}

const AVIOutputFile::LegacyIndexEntry& AVIOutputFile::LegacyEntry(uint32_t index) const {
    return (*legacyIndex_[index / 1024])[index % 1024];
}

void AVIOutputFile::WriteLegacyIndex() {
    const uint32_t words[2] = {FourCC("idx1"), 16 * legacyIndexCount_};
    WriteBlock(words, sizeof words);
    const uint64_t moviData = segments_.front().moviPosition + 8;
    std::vector<avi::OldIndexEntry> group;
    group.reserve(1024);
    for (uint32_t i = 0; i < legacyIndexCount_; ++i) {
        const LegacyIndexEntry& entry = LegacyEntry(i);
        group.push_back({entry.chunkId, (entry.size & kNotKeyFrame) ? 0 : avi::kAviifKeyFrame,
                         uint32_t(entry.position - moviData), entry.size & ~kNotKeyFrame});
        if (group.size() == 1024 || i + 1 == legacyIndexCount_) {
            WriteBlock(group.data(), group.size() * sizeof(avi::OldIndexEntry));
            group.clear();
        }
    }
}

uint32_t AVIOutputFile::IndexGroupSize(const std::vector<uint64_t>& positions, uint32_t capacity) {
    // Checking one group count costs one look per group, so trying every count from the
    // capacity down costs about count × ln(capacity) rather than count × capacity.
    const size_t n = positions.size();
    for (uint32_t e = std::max<uint32_t>(capacity, 1); e > 1; --e) {
        bool fits = true;
        for (size_t first = 0; first < n && fits; first += e) {
            size_t last = std::min(n, first + e) - 1;
            fits = positions[last] - positions[first] < (uint64_t(1) << 32);
        }
        if (fits) return e;
    }
    return 1;
}

void AVIOutputFile::WriteSuperIndex(const StreamRecord& record) {
    std::vector<IndexedChunk> chunks;
    std::vector<uint64_t> positions;
    for (uint32_t i = 0; i < legacyIndexCount_; ++i) {
        const LegacyIndexEntry& entry = LegacyEntry(i);
        if (entry.chunkId != record.chunkId) continue;
        chunks.push_back({entry.position, entry.size});
        positions.push_back(entry.position);
    }
    if (chunks.empty()) return;

    const uint32_t e = IndexGroupSize(positions, standardIndexCapacity_);
    const uint64_t groups = (chunks.size() + e - 1) / e;
    if (groups > superIndexCapacity_) throw VDMediaOutputAVIFileError(3);

    const uint32_t sampleSize = record.stream->GetStreamHeader().dwSampleSize;
    std::vector<avi::SuperIndexEntry> entries(kSuperIndexCapacity, avi::SuperIndexEntry{});
    for (uint64_t g = 0; g < groups; ++g) {
        size_t first = size_t(g * e);
        auto count = uint32_t(std::min<size_t>(e, chunks.size() - first));
        entries[g] = WriteStandardIndex(&chunks[first], count, record.chunkId, sampleSize);
    }

    std::vector<uint8_t> indx;
    indx.reserve(8 + kSuperIndexDataSize);
    Append(indx, FourCC("indx"));
    Append(indx, kSuperIndexDataSize);
    Append(indx, avi::SuperIndexHeader{4, 0, 0, uint32_t(groups), record.chunkId, {0, 0, 0}});
    for (const auto& entry : entries) Append(indx, entry);
    HeaderOverwrite(record.indexOffset, indx.data(), indx.size());
}

avi::SuperIndexEntry AVIOutputFile::WriteStandardIndex(const IndexedChunk* chunks, uint32_t count, uint32_t chunkId,
                                                       uint32_t sampleSize) {
    uint64_t dataBytes = 0;
    for (uint32_t i = 0; i < count; ++i) dataBytes += chunks[i].size & ~kNotKeyFrame;
    const uint32_t duration = sampleSize == 0 ? count : uint32_t(dataBytes / sampleSize);
    const avi::SuperIndexEntry superEntry{filePosition_, 8 * count + 32, duration};

    const char* id = reinterpret_cast<const char*>(&chunkId);
    const char name[5] = {'i', 'x', id[0], id[1], 0};
    const uint64_t base = chunks[0].position;
    const avi::StandardIndexHeader header{FourCC(name), 24 + 8 * count, 2, 0, 1, count, chunkId, base + 8, 0};
    WriteBlock(&header, sizeof header);

    std::vector<avi::StandardIndexEntry> group;
    group.reserve(64);
    for (uint32_t i = 0; i < count; ++i) {
        group.push_back({uint32_t(chunks[i].position - base), chunks[i].size});
        if (group.size() == 64 || i + 1 == count) {
            WriteBlock(group.data(), group.size() * sizeof(avi::StandardIndexEntry));
            group.clear();
        }
    }
    return superEntry;
}

// ---- the end ----

void AVIOutputFile::Finalize() {
    if (!open_) return;
    open_ = false;
    // The first failure; the header and the sizes go out all the same.
    std::exception_ptr failure;
    CloseLastSegment(failure);

    const StreamRecord* video = VideoRecord();
    const uint32_t totalFrames = video ? video->stream->GetStreamHeader().dwLength : 0;
    HeaderOverwrite(dmlhOffset_ + 8, &totalFrames, 4);

    if (segmentCount_ > 1) WriteSuperIndexes(failure);

    try {
        fileIO_->Truncate();
    } catch (const std::exception&) {
        // Once more, for a passing refusal; a lasting one leaves the room grown ahead of the
        // data in the file, taken into its last segment, and is told.
        try {
            fileIO_->Truncate();
        } catch (const std::exception&) {
            if (!failure) failure = std::current_exception();
            TakeInTheRest(failure);
        }
    }

    HeaderOverwrite(avihOffset_ + 8, &mainHeader_, sizeof mainHeader_);
    for (const StreamRecord& record : streams_)
        HeaderOverwrite(record.strhOffset + 8, &record.stream->GetStreamHeader(), sizeof(avi::StreamHeader));
    if (audioStream_ >= 0) {
        // The audio format is rewritten as it is now, as long as it still fits its place.
        const StreamRecord& audio = streams_[size_t(audioStream_)];
        uint32_t reservedLength = 0;
        std::memcpy(&reservedLength, header_.data() + audio.strfOffset + 4, 4);
        if (audio.stream->GetFormatLength() == reservedLength)
            HeaderOverwrite(audio.strfOffset + 8, audio.stream->GetFormat(), reservedLength);
    }

    WriteAt(0, header_.data(), header_.size());
    for (uint32_t i = 0; i < segmentCount_; ++i) {
        WriteAt(segments_[i].riffPosition + 4, &segments_[i].riffSize, 4);
        WriteAt(segments_[i].moviPosition + 4, &segments_[i].moviSize, 4);
    }
    fileIO_->Close();
    fileIO_ = nullptr;
    if (failure) std::rethrow_exception(failure);
}

// Closes the last segment with what reached the file. When the first segment's index, or the
// chunks still gathered, cannot be written, the chunks lost are cut off and the index is tried
// once more where they were (on a full disk the room they took); failing again, the file ends
// with its data and says it has no index.
void AVIOutputFile::CloseLastSegment(std::exception_ptr& failure) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            CloseSegment();
            fileIO_->Flush();
            return;
        } catch (const std::exception&) {
            if (!failure) failure = std::current_exception();
            CutTo(fileIO_->position());
        }
    }
    mainHeader_.dwFlags &= ~avi::kAvifHasIndex;
    CloseSegment(false);
}

// The file could not be cut at its end (it was grown ahead of the data); called while that
// failure is handled. The last segment takes in what follows it, the rest of the file as a
// "JUNK" chunk, and the file walks whole.
void AVIOutputFile::TakeInTheRest(std::exception_ptr& failure) {
    try {
        const uint64_t size = fileIO_->GetSize();
        SegmentRecord& last = segments_.back();
        if (size >= filePosition_ + 8 && size - last.riffPosition - 8 <= 0xFFFFFFFFull) {
            const uint32_t words[2] = {FourCC("JUNK"), uint32_t(size - filePosition_ - 8)};
            fileIO_->WriteAt(filePosition_, words, sizeof words);
            last.riffSize = uint32_t(size - last.riffPosition - 8);
            return;
        }
    } catch (const std::exception&) {
    }
    if (!failure) failure = std::current_exception();
}

// The standard indexes behind the last segment and every stream's super index in the header.
// When one cannot be written, no stream keeps a super index and the file ends with its last
// segment, which stays whole.
void AVIOutputFile::WriteSuperIndexes(std::exception_ptr& failure) {
    const std::vector<uint8_t> header = header_;
    const uint64_t end = filePosition_;
    try {
        for (const StreamRecord& record : streams_) WriteSuperIndex(record);
        fileIO_->Flush();
    } catch (const std::exception&) {
        if (!failure) failure = std::current_exception();
        header_ = header;
        filePosition_ = end;
        fileIO_->Seek(end);
    }
}
