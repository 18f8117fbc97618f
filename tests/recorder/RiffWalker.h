#pragma once
// Reads the structure of an AVI file chunk by chunk, independently of the writer, and checks
// what a reader relies on. Only chunk headers and indexes are read, so sparse files of many
// gigabytes walk quickly.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct WalkedChunk {
    uint64_t position;  // of the chunk header
    std::string id;
    uint32_t size;
};

struct WalkedIndexEntry {
    uint64_t position;  // of the chunk header it points to
    std::string id;
    uint32_t size;
    bool keyFrame;
};

struct WalkedAvi {
    uint64_t fileSize = 0;
    uint32_t avihTotalFrames = 0;
    uint32_t dmlhTotalFrames = 0;
    uint32_t streams = 0;
    std::vector<uint32_t> streamLengths;    // dwLength of every "strh"
    std::vector<uint32_t> streamSampleSizes;
    uint64_t firstMovi = 0;                 // position of the first "LIST" "movi"
    uint32_t headerPadding = 0;             // size of the "JUNK" before it (0 when none)
    uint64_t headerBytesBeforePadding = 0;  // h: the header up to the padding
    std::vector<std::string> riffTypes;     // "AVI ", "AVIX", ...
    std::vector<std::vector<WalkedChunk>> segmentChunks;  // the data chunks of each "movi"
    std::vector<WalkedIndexEntry> idx1;
    std::vector<std::string> junkInStrl;    // per stream: "JUNK" or "indx"
    std::map<std::string, std::vector<WalkedIndexEntry>> standardIndex;  // by chunk id
    std::map<std::string, uint32_t> standardIndexChunks;  // "ix" chunks by chunk id
    std::vector<std::string> problems;      // every rule broken, in words

    std::vector<WalkedChunk> allChunks() const;
};

WalkedAvi WalkAvi(const std::string& path);

// The data chunks of the first "movi" list of a file still being written, as far as the file
// goes, by chunk id ("00dc", "01wb", ...): how many and their bytes.
struct ChunksSoFar {
    uint64_t count = 0;
    uint64_t bytes = 0;
};
std::map<std::string, ChunksSoFar> DataChunksSoFar(const std::string& path);
