#include "tests/recorder/RiffWalker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace {

class Reader {
public:
    explicit Reader(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY)) {
        if (fd_ < 0) throw std::runtime_error("cannot open " + path);
        struct stat info {};
        ::fstat(fd_, &info);
        size_ = uint64_t(info.st_size);
    }
    ~Reader() { ::close(fd_); }
    uint64_t size() const { return size_; }
    bool read(uint64_t at, void* out, size_t length) const {
        return at + length <= size_ && ::pread(fd_, out, length, off_t(at)) == ssize_t(length);
    }
    uint32_t u32(uint64_t at) const {
        uint32_t value = 0;
        if (!read(at, &value, 4)) throw std::runtime_error("read past the end at " + std::to_string(at));
        return value;
    }
    std::string fourcc(uint64_t at) const {
        char code[4];
        if (!read(at, code, 4)) throw std::runtime_error("read past the end at " + std::to_string(at));
        return std::string(code, 4);
    }

private:
    int fd_;
    uint64_t size_ = 0;
};

uint64_t Padded(uint32_t size) { return uint64_t(size) + (size & 1); }

bool IsPlaceholder(uint32_t size) { return size == 0x7FFFFFFF || size == 0x7F000000 || size == 0; }

struct Walker {
    const Reader& file;
    WalkedAvi& out;

    void problem(const std::string& text) { out.problems.push_back(text); }

    void walkHdrl(uint64_t start, uint64_t end) {
        uint64_t at = start;
        while (at + 8 <= end) {
            std::string id = file.fourcc(at);
            uint32_t size = file.u32(at + 4);
            if (id == "avih") {
                out.avihTotalFrames = file.u32(at + 8 + 16);
                out.streams = file.u32(at + 8 + 24);
            } else if (id == "LIST") {
                std::string type = file.fourcc(at + 8);
                if (type == "strl") walkStrl(at + 12, at + 8 + size);
                if (type == "odml") {
                    if (file.fourcc(at + 12) != "dmlh" || file.u32(at + 16) != 248) problem("dmlh is not 248 bytes");
                    out.dmlhTotalFrames = file.u32(at + 20);
                }
            }
            at += 8 + Padded(size);
        }
        if (at != end) problem("hdrl's children do not fill it");
    }

    void walkStrl(uint64_t start, uint64_t end) {
        for (uint64_t at = start; at + 8 <= end;) {
            std::string id = file.fourcc(at);
            uint32_t size = file.u32(at + 4);
            if (id == "strh") {
                out.streamLengths.push_back(file.u32(at + 8 + 32));
                out.streamSampleSizes.push_back(file.u32(at + 8 + 44));
            }
            if (id == "JUNK" || id == "indx") {
                out.junkInStrl.push_back(id);
                if (size != 4120) problem("the super index place is " + std::to_string(size) + " bytes");
                if (id == "indx") walkSuperIndex(at);
            }
            at += 8 + Padded(size);
        }
    }

    void walkSuperIndex(uint64_t at) {
        uint32_t inUse = file.u32(at + 12);
        std::string chunkId = file.fourcc(at + 16);
        if (file.u32(at + 8) != 4) problem("indx wLongsPerEntry is not 4");
        for (uint32_t i = 0; i < inUse && i < 256; ++i) {
            uint64_t entry = at + 32 + 16 * uint64_t(i);
            uint64_t offset = uint64_t(file.u32(entry)) | uint64_t(file.u32(entry + 4)) << 32;
            uint32_t size = file.u32(entry + 8);
            uint32_t duration = file.u32(entry + 12);
            walkStandardIndex(offset, size, duration, chunkId);
        }
    }

    void walkStandardIndex(uint64_t at, uint32_t sizeInSuper, uint32_t duration, const std::string& chunkId) {
        std::string id = file.fourcc(at);
        uint32_t size = file.u32(at + 4);
        if (id != "ix" + chunkId.substr(0, 2)) problem("super index points at " + id);
        if (size + 8 != sizeInSuper) problem("super index entry size does not match its ix chunk");
        uint32_t entries = file.u32(at + 12);
        if (size != 24 + 8 * entries) problem("ix chunk size does not match its entries");
        if (file.fourcc(at + 16) != chunkId) problem("ix chunk names another stream");
        uint64_t base = uint64_t(file.u32(at + 20)) | uint64_t(file.u32(at + 24)) << 32;
        if (duration == 0 && entries != 0) problem("super index entry without duration");
        ++out.standardIndexChunks[chunkId];
        auto& list = out.standardIndex[chunkId];
        uint64_t first = 0;
        for (uint32_t i = 0; i < entries; ++i) {
            uint32_t offset = file.u32(at + 32 + 8 * uint64_t(i));
            uint32_t entrySize = file.u32(at + 36 + 8 * uint64_t(i));
            uint64_t chunk = base + offset - 8;
            if (i == 0) first = chunk;
            if (chunk - first >= (uint64_t(1) << 32)) problem("an index group spans 2^32 bytes");
            list.push_back({chunk, chunkId, entrySize & 0x7FFFFFFF, (entrySize & 0x80000000u) == 0});
        }
    }

    void walkMovi(uint64_t start, uint64_t end, std::vector<WalkedChunk>& chunks) {
        uint64_t at = start;
        while (at + 8 <= end) {
            std::string id = file.fourcc(at);
            uint32_t size = file.u32(at + 4);
            chunks.push_back({at, id, size});
            if (size & 1) {
                char pad = 1;
                file.read(at + 8 + size, &pad, 1);
                if (pad != 0) problem("pad byte is not zero");
            }
            at += 8 + Padded(size);
        }
        if (at != end) problem("movi's chunks do not fill it");
    }

    void walkIdx1(uint64_t at, uint32_t size) {
        const uint64_t moviData = out.firstMovi + 8;
        for (uint32_t i = 0; i < size / 16; ++i) {
            uint64_t entry = at + 8 + 16 * uint64_t(i);
            std::string id = file.fourcc(entry);
            uint32_t flags = file.u32(entry + 4);
            uint32_t offset = file.u32(entry + 8);
            uint32_t entrySize = file.u32(entry + 12);
            out.idx1.push_back({moviData + offset, id, entrySize, (flags & 0x10) != 0});
        }
    }

    void walkRiff(uint64_t at, uint32_t size, bool first) {
        std::string type = file.fourcc(at + 8);
        out.riffTypes.push_back(type);
        const uint64_t end = at + 8 + Padded(size);
        uint64_t child = at + 12;
        bool moviSeen = false;
        while (child + 8 <= end) {
            std::string id = file.fourcc(child);
            uint32_t childSize = file.u32(child + 4);
            if (id == "LIST" && file.fourcc(child + 8) == "hdrl") {
                walkHdrl(child + 12, child + 8 + childSize);
                out.headerBytesBeforePadding = child + 8 + Padded(childSize);
            } else if (id == "JUNK" && first && !moviSeen) {
                out.headerPadding = childSize;
            } else if (id == "LIST" && file.fourcc(child + 8) == "movi") {
                if (IsPlaceholder(childSize)) problem("movi size placeholder left");
                if (first) out.firstMovi = child;
                moviSeen = true;
                out.segmentChunks.emplace_back();
                walkMovi(child + 12, child + 8 + childSize, out.segmentChunks.back());
            } else if (id == "idx1") {
                walkIdx1(child, childSize);
            }
            child += 8 + Padded(childSize);
        }
        if (child != end) problem("a RIFF's children do not fill it");
    }
};

}  // namespace

std::vector<WalkedChunk> WalkedAvi::allChunks() const {
    std::vector<WalkedChunk> all;
    for (const auto& segment : segmentChunks) all.insert(all.end(), segment.begin(), segment.end());
    return all;
}

WalkedAvi WalkAvi(const std::string& path) {
    Reader file(path);
    WalkedAvi out;
    out.fileSize = file.size();
    Walker walker{file, out};
    uint64_t at = 0;
    bool first = true;
    bool pastRiffs = false;
    while (at + 8 <= file.size()) {
        std::string id = file.fourcc(at);
        uint32_t size = file.u32(at + 4);
        if (id == "RIFF") {
            if (pastRiffs) walker.problem("a RIFF after the standard indexes");
            if (IsPlaceholder(size)) walker.problem("RIFF size placeholder left");
            if (at + 8 + size > file.size()) {
                walker.problem("RIFF reaches past the end of the file");
                break;
            }
            walker.walkRiff(at, size, first);
            first = false;
        } else if (id.compare(0, 2, "ix") == 0) {
            pastRiffs = true;  // standard indexes lie behind the last RIFF, read through indx
        } else {
            walker.problem("unexpected top-level chunk " + id);
            break;
        }
        at += 8 + Padded(size);
    }
    if (at != file.size()) walker.problem("bytes after the last chunk (file " + std::to_string(file.size()) +
                                          ", chunks end at " + std::to_string(at) + ")");
    return out;
}

std::map<std::string, ChunksSoFar> DataChunksSoFar(const std::string& path) {
    std::map<std::string, ChunksSoFar> found;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return found;
    struct stat info {};
    ::fstat(fd, &info);
    std::string bytes(size_t(info.st_size), '\0');
    const ssize_t got = ::pread(fd, bytes.data(), bytes.size(), 0);
    ::close(fd);
    bytes.resize(got > 0 ? size_t(got) : 0);
    // The header comes first and names no "movi" of its own.
    size_t at = bytes.find("movi");
    if (at == std::string::npos) return found;
    for (at += 4; at + 8 <= bytes.size();) {
        uint32_t size;
        std::memcpy(&size, &bytes[at + 4], 4);
        if (at + 8 + size > bytes.size()) break;  // not all written yet
        ChunksSoFar& chunks = found[bytes.substr(at, 4)];
        ++chunks.count;
        chunks.bytes += size;
        at += 8 + Padded(size);
    }
    return found;
}
