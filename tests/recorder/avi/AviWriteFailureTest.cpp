// The AVI writer when the file system refuses a write: a full disk, a quota, a file-size limit,
// a failing device. Every system call of a take is made to fail in turn; the file must then
// walk whole and hold exactly the chunks the writer says it holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "recorder/avi/AVIOutputFile.h"
#include "recorder/avi/SampleFileIO.h"
#include "recorder/avi/VDMediaOutputAVIFileError.h"
#include "tests/common/TestSupport.h"
#include "tests/recorder/FfmpegTools.h"
#include "tests/recorder/RiffWalker.h"

namespace {

using testsupport::TempFolder;
using Call = SampleFileIO::Call;

// Makes the file layer's system calls fail by a rule, given each call's number (from 1, every
// kind together), its kind and the bytes it covers; keeps the kinds of all calls.
class FailingCalls {
public:
    using Rule = std::function<int(size_t number, Call call, uint64_t position, uint64_t length)>;
    explicit FailingCalls(Rule rule = nullptr) {
        SampleFileIO::SetFailureHookForTests([this, rule](Call call, uint64_t position, uint64_t length) {
            calls.push_back(call);
            return rule ? rule(calls.size(), call, position, length) : 0;
        });
    }
    // Call number `failAt` fails with `reason`, once.
    FailingCalls(size_t failAt, int reason)
        : FailingCalls([failAt, reason](size_t number, Call, uint64_t, uint64_t) { return number == failAt ? reason : 0; }) {}
    ~FailingCalls() { SampleFileIO::SetFailureHookForTests(nullptr); }
    FailingCalls(const FailingCalls&) = delete;
    FailingCalls& operator=(const FailingCalls&) = delete;

    std::vector<Call> calls;
};

struct TakeShape {
    const char* name;
    int frames;
    uint32_t frameBytes;
    uint32_t soundBytes;       // after every frame
    uint32_t segmentLimit;     // 0: the writer's own
    uint32_t superIndexSlots;  // 0: the writer's own
    uint32_t standardIndexEntries;
};

struct Take {
    std::vector<uint32_t> framesAccepted;  // sizes, in order; 0 for a dropped frame
    std::string startFailure;              // what Init threw
    std::string takeFailure;               // what the write that failed threw
    std::string finishFailure;             // what Finalize threw
    size_t callsOfInit = 0;
    size_t callsBeforeFinalize = 0;
    AVIOutputFile::HeldChunks video;       // what the writer says the file holds
    AVIOutputFile::HeldChunks sound;
};

// A take as the recorder writes one: a frame and a sound block in turn, every fifth frame
// dropped (an empty chunk). After a write that fails the recorder writes the sound up to the
// picture (here one block) and ends the file.
Take WriteTake(const std::string& path, const TakeShape& shape, const FailingCalls& calls) {
    Take take;
    SampleFileIO file(path);
    AVIOutputFile writer;
    if (shape.segmentLimit) writer.SetSegmentLimits(shape.segmentLimit, shape.segmentLimit);
    if (shape.superIndexSlots) writer.SetIndexCapacity(shape.superIndexSlots, shape.standardIndexEntries);
    AVIOutputFileStream* video = writer.GetVideoStream();
    avi::BitmapInfoHeader format;
    format.biWidth = 64;
    format.biHeight = 48;
    format.biBitCount = 24;
    format.biCompression = avi::FourCC("ZX42");
    video->SetFormat(&format, sizeof format);
    avi::StreamHeader header;
    header.fccType = avi::FourCC("vids");
    header.fccHandler = avi::FourCC("ZX42");
    header.dwScale = 1;
    header.dwRate = 10;
    video->SetStreamHeader(header);
    AVIOutputFileStream* audio = writer.GetAudioStream();
    const avi::WaveFormatEx sound = avi::PcmFormat(2, 22050, 16);
    audio->SetFormat(&sound, sizeof sound);
    audio->SetStreamHeader(avi::PcmStreamHeader(sound));
    try {
        writer.Init(&file);
    } catch (const std::exception& error) {
        take.startFailure = error.what();  // the recorder refuses the take
        return take;
    }
    take.callsOfInit = calls.calls.size();

    std::vector<uint8_t> frame(shape.frameBytes);
    const std::vector<uint8_t> block(shape.soundBytes, 0x11);
    try {
        for (int i = 0; i < shape.frames; ++i) {
            const uint32_t size = i % 5 == 4 ? 0 : shape.frameBytes - uint32_t(i % 3);  // odd sizes too
            std::memset(frame.data(), i + 1, frame.size());
            video->Write(true, frame.data(), size, 1);
            take.framesAccepted.push_back(size);
            audio->Write(true, block.data(), shape.soundBytes, shape.soundBytes / 4);
        }
    } catch (const std::exception& error) {
        take.takeFailure = error.what();
        try {
            audio->Write(true, block.data(), shape.soundBytes, shape.soundBytes / 4);
        } catch (const std::exception&) {
        }
    }
    take.callsBeforeFinalize = calls.calls.size();
    try {
        writer.Finalize();
    } catch (const std::exception& error) {
        take.finishFailure = error.what();
    }
    take.video = writer.ChunksHeld(*video);
    take.sound = writer.ChunksHeld(*audio);
    return take;
}

std::string Joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const auto& text : texts) all += text + "; ";
    return all;
}

// The file against what the writer says it holds, read by the walker and by ffprobe.
void ExpectFileHoldsWhatTheWriterCounts(const std::string& path, const Take& take) {
    const WalkedAvi walked = WalkAvi(path);
    EXPECT_TRUE(walked.problems.empty()) << Joined(walked.problems);
    std::vector<uint32_t> frames;
    uint64_t soundBytes = 0;
    uint32_t soundChunks = 0;
    for (const WalkedChunk& chunk : walked.allChunks()) {
        if (chunk.id == "00dc") frames.push_back(chunk.size);
        if (chunk.id == "01wb") soundBytes += chunk.size, ++soundChunks;
    }
    // The frames held are the first ones handed over, whole.
    ASSERT_LE(frames.size(), take.framesAccepted.size());
    EXPECT_TRUE(std::equal(frames.begin(), frames.end(), take.framesAccepted.begin()));
    EXPECT_EQ(frames.size(), take.video.all);
    EXPECT_EQ(size_t(std::count(frames.begin(), frames.end(), 0u)), take.video.empty);
    EXPECT_EQ(soundChunks, take.sound.all);
    EXPECT_EQ(walked.dmlhTotalFrames, frames.size());
    ASSERT_EQ(walked.streamLengths.size(), 2u);
    EXPECT_EQ(walked.streamLengths[0], frames.size());
    EXPECT_EQ(walked.streamLengths[1], soundBytes / 4);

    // idx1 lists the first segment's chunks, or is left out when it could not be written.
    ASSERT_FALSE(walked.segmentChunks.empty());
    const auto& first = walked.segmentChunks[0];
    if (!walked.idx1.empty()) {
        EXPECT_EQ(walked.idx1.size(), first.size());
    }
    EXPECT_EQ(walked.avihTotalFrames, size_t(std::count_if(first.begin(), first.end(), [](const WalkedChunk& c) {
                  return c.id == "00dc";
              })));
    // With several segments the standard indexes list every chunk, when they could be written.
    if (walked.segmentChunks.size() > 1 && walked.junkInStrl.at(0) == "indx") {
        EXPECT_EQ(walked.standardIndex.at("00dc").size(), frames.size());
        EXPECT_EQ(walked.standardIndex.at("01wb").size(), soundChunks);
    }

    EXPECT_EQ(ProbeStream(path, "v")["nb_frames"], frames.empty() ? "N/A" : std::to_string(frames.size()));
    size_t packets = 0;
    for (const ProbedPacket& packet : ProbeVideoPackets(path)) packets += packet.size ? 1 : 0;
    EXPECT_EQ(packets, frames.size() - take.video.empty);
}

const TakeShape kShapes[] = {
    // Frames written straight through, sound gathered between them; one segment and idx1.
    {"one segment", 12, 40000, 8820, 0, 0, 0},
    // Frames and sound gathered together; segments of 64 KiB, standard and super indexes.
    {"segments", 24, 9001, 4408, 65536, 0, 0},
};

enum class Phase { Start, Take, Indexes, Truncation, Header };

const char* Name(Phase phase) {
    switch (phase) {
    case Phase::Start: return "the start";
    case Phase::Take: return "a chunk";
    case Phase::Indexes: return "the end's indexes";
    case Phase::Truncation: return "the truncation";
    case Phase::Header: return "the header";
    }
    return "";
}

TEST(AviWriteFailure, EveryCallOfATakeFailingLeavesAFileThatHoldsWhatTheWriterCounts) {
    const int reasons[] = {ENOSPC, EIO, EFBIG, EDQUOT};
    for (const TakeShape& shape : kShapes) {
        TempFolder folder;
        std::vector<Call> clean;
        size_t finalizeStart = 0, initEnd = 0;
        {
            FailingCalls calls;
            const Take take = WriteTake(folder.file("clean.avi"), shape, calls);
            ASSERT_TRUE(take.takeFailure.empty() && take.finishFailure.empty()) << shape.name;
            clean = calls.calls;
            finalizeStart = take.callsBeforeFinalize;
            initEnd = take.callsOfInit;
        }
        // Finalize's last truncation ends its indexes; the header and sizes follow it.
        const size_t truncation = size_t(std::find(clean.rbegin(), clean.rend(), Call::Truncate).base() -
                                         clean.begin());
        ASSERT_GT(truncation, finalizeStart) << shape.name;
        for (size_t failAt = 1; failAt <= clean.size(); ++failAt) {
            const int reason = reasons[failAt % 4];
            const Phase phase = failAt <= initEnd         ? Phase::Start
                                : failAt <= finalizeStart ? Phase::Take
                                : failAt < truncation   ? Phase::Indexes
                                : failAt == truncation  ? Phase::Truncation
                                                        : Phase::Header;
            SCOPED_TRACE(std::string(shape.name) + ": call " + std::to_string(failAt) + " of " +
                         std::to_string(clean.size()) + " (" + Name(phase) + ") fails with " +
                         std::strerror(reason));
            const std::string path = folder.file("failed" + std::to_string(failAt) + ".avi");
            FailingCalls calls(failAt, reason);
            const Take take = WriteTake(path, shape, calls);
            // A write that fails is told with the system's reason; growth ahead of the data
            // that fails is told only when a chunk needed it, and a truncation not at all.
            const std::string told = take.startFailure + take.takeFailure + take.finishFailure;
            const bool saysWhy = told.find(std::strerror(reason)) != std::string::npos;
            EXPECT_TRUE(told.empty() ? clean[failAt - 1] != Call::Write : saysWhy) << told;
            if (phase == Phase::Start && clean[failAt - 1] == Call::Write) {
                // The recorder refuses a take whose file cannot be begun.
                EXPECT_FALSE(take.startFailure.empty());
                continue;
            }
            if (phase == Phase::Header) {
                // Nothing is left to write the file's sizes with; the failure is told.
                EXPECT_FALSE(take.finishFailure.empty());
                continue;
            }
            // An index left out, or chunks lost at the end, are told; a file that could not be
            // cut at its end is whole all the same.
            EXPECT_EQ(take.finishFailure.empty(), phase != Phase::Indexes) << take.finishFailure;
            ExpectFileHoldsWhatTheWriterCounts(path, take);
        }
    }
}

// The end's cut of the room grown ahead of the data refused once (a passing failure) is tried
// again, and the file ends at its data; refused for good, the failure is told, and the file,
// the room taken into its last segment, walks whole.
TEST(AviWriteFailure, AFinishThatCannotCutTheFileTriesAgainAndTellsALastingRefusal) {
    for (const int refusals : {1, 1000}) {
        SCOPED_TRACE(std::to_string(refusals) + " refusals");
        TempFolder folder;
        const std::string path = folder.file("cut.avi");
        int refused = 0;
        FailingCalls calls([&refused, refusals](size_t, Call call, uint64_t, uint64_t) {
            return call == Call::Truncate && refused++ < refusals ? EIO : 0;
        });
        const Take take = WriteTake(path, kShapes[0], calls);
        ASSERT_TRUE(take.takeFailure.empty()) << take.takeFailure;
        ExpectFileHoldsWhatTheWriterCounts(path, take);
        const WalkedAvi walked = WalkAvi(path);
        const uint64_t dataEnd = walked.idx1.empty() ? 0 : walked.idx1.back().position;
        if (refusals == 1) {
            EXPECT_EQ(take.finishFailure, "");
            EXPECT_LT(walked.fileSize, dataEnd + 64 * 1024) << "the file ends at its index";
        } else {
            EXPECT_NE(take.finishFailure.find("Input/output error"), std::string::npos) << take.finishFailure;
        }
    }
}

// A folder that cannot reserve space ahead (a network or user-space file system) and fills up:
// every write that would reach past its room fails from then on, while what the file holds can
// still be rewritten. The room ends in the middle of the take, or just after its data with no
// room for idx1 once the chunks that did not fit are cut off.
TEST(AviWriteFailure, AFolderThatFillsWithoutReservingSpaceLeavesAWholeFile) {
    for (const TakeShape& shape : kShapes) {
        TempFolder folder;
        const std::string cleanPath = folder.file("clean.avi");
        {
            FailingCalls calls;
            WriteTake(cleanPath, shape, calls);
        }
        const WalkedAvi clean = WalkAvi(cleanPath);
        ASSERT_TRUE(clean.problems.empty()) << Joined(clean.problems);
        const WalkedChunk lastData = clean.allChunks().back();  // a copy: the list is a temporary
        struct Room {
            const char* name;
            uint64_t bytes;
        };
        const Room rooms[] = {
            {"a quarter", clean.fileSize / 4},
            {"a half", clean.fileSize / 2},
            {"three quarters", clean.fileSize * 3 / 4},
            {"the data but its last chunk's header", lastData.position + 4},
        };
        for (const Room& room : rooms) {
            SCOPED_TRACE(std::string(shape.name) + ": room for " + room.name + " (" + std::to_string(room.bytes) +
                         " of " + std::to_string(clean.fileSize) + " bytes)");
            const std::string path = folder.file("room" + std::to_string(room.bytes) + ".avi");
            const uint64_t limit = room.bytes;
            FailingCalls calls([limit](size_t, Call call, uint64_t position, uint64_t length) {
                if (call == Call::Allocate) return EOPNOTSUPP;
                return call == Call::Write && position + length > limit ? ENOSPC : 0;
            });
            const Take take = WriteTake(path, shape, calls);
            EXPECT_FALSE(take.takeFailure.empty() && take.finishFailure.empty()) << "the failure is told";
            ExpectFileHoldsWhatTheWriterCounts(path, take);
        }
    }
}

// A take longer than a stream's index holds (here its limits lowered to 2 standard indexes of
// 4 entries) ends at the chunk that would overflow it, as at a full disk, and the file is whole.
TEST(AviWriteFailure, ATakeEndsWhereTheIndexIsFullAndTheFileIsWhole) {
    TempFolder folder;
    const std::string path = folder.file("full-index.avi");
    const TakeShape shape{"index full", 20, 300, 400, 1024, 2, 4};
    FailingCalls calls;
    const Take take = WriteTake(path, shape, calls);
    EXPECT_NE(take.takeFailure.find("AVI file error 3"), std::string::npos) << take.takeFailure;
    EXPECT_TRUE(take.finishFailure.empty()) << take.finishFailure;
    EXPECT_EQ(take.video.all, 8u);
    EXPECT_EQ(take.sound.all, 8u);
    ExpectFileHoldsWhatTheWriterCounts(path, take);
    EXPECT_EQ(WalkAvi(path).standardIndexChunks.at("00dc"), 2u);
}

}  // namespace
