// The AVI writer, checked by our own RIFF walker and by ffprobe/ffmpeg as independent readers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <random>

#include "recorder/avi/AVIOutputFile.h"
#include "recorder/avi/SampleFileIO.h"
#include "recorder/avi/VDMediaOutputAVIFileError.h"
#include "tests/common/TestSupport.h"
#include "tests/recorder/avi/AviTestFiles.h"
#include "tests/recorder/FfmpegTools.h"
#include "tests/recorder/RiffWalker.h"

namespace {

using testsupport::TempFolder;

std::string Joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const auto& text : texts) all += text + "\n";
    return all;
}

// Raw frames as ffmpeg gives them back: top-down rows of exactly 3 × width bytes.
std::vector<uint8_t> TopDown(const std::vector<uint8_t>& frame, int width, int height) {
    std::vector<uint8_t> rows;
    const uint32_t stride = RawStride(width);
    for (int y = height - 1; y >= 0; --y) {
        auto row = frame.begin() + std::ptrdiff_t(uint32_t(y) * stride);
        rows.insert(rows.end(), row, row + width * 3);
    }
    return rows;
}

std::vector<uint8_t> DecodedVideo(const std::string& path, const std::string& seek = "") {
    return FfmpegOutput((seek.empty() ? "" : "-ss " + seek + " ") + "-i '" + path +
                        "' -map 0:v -fps_mode passthrough " + (seek.empty() ? "" : "-frames:v 1 ") +
                        "-f rawvideo -pix_fmt bgr24 -");
}

// Checks everything the walker can check against what was written.
void ExpectSoundStructure(const WalkedAvi& walked, const WrittenAvi& written, bool audio) {
    EXPECT_TRUE(walked.problems.empty()) << Joined(walked.problems);
    // The padding rule: "movi" on a 2 KiB boundary, not before 8 KiB, the JUNK filling the gap.
    EXPECT_EQ(walked.firstMovi % 2048, 0u);
    EXPECT_GE(walked.firstMovi, 8192u);
    if (walked.headerPadding) {
        EXPECT_EQ(walked.headerBytesBeforePadding + 8 + walked.headerPadding, walked.firstMovi);
    }
    EXPECT_EQ(walked.streams, audio ? 2u : 1u);
    const size_t frames = written.frameSizes.size();
    EXPECT_EQ(walked.dmlhTotalFrames, frames);
    ASSERT_FALSE(walked.streamLengths.empty());
    EXPECT_EQ(walked.streamLengths[0], frames);
    if (audio) {
        EXPECT_EQ(walked.streamLengths[1], written.audio.size() / 4);
    }

    // Chunks in order, video and audio interleaved, of the sizes written.
    std::vector<WalkedChunk> chunks = walked.allChunks();
    ASSERT_EQ(chunks.size(), frames * (audio ? 2 : 1));
    for (size_t i = 0; i < frames; ++i) {
        const WalkedChunk& video = chunks[audio ? 2 * i : i];
        EXPECT_EQ(video.id.substr(0, 2), "00");
        EXPECT_EQ(video.size, written.frameSizes[i]) << "frame " << i;
        if (audio) {
            EXPECT_EQ(chunks[2 * i + 1].id, "01wb");
        }
    }

    // idx1 lists the first segment's chunks, offsets relative to the "movi" code.
    const auto& first = walked.segmentChunks.at(0);
    ASSERT_EQ(walked.idx1.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(walked.idx1[i].position, first[i].position) << "idx1 entry " << i;
        EXPECT_EQ(walked.idx1[i].id, first[i].id);
        EXPECT_EQ(walked.idx1[i].size, first[i].size);
    }

    // With several segments each stream's standard indexes list all of its chunks.
    if (walked.segmentChunks.size() > 1) {
        for (const auto& kind : walked.junkInStrl) EXPECT_EQ(kind, "indx");
        std::map<std::string, std::vector<WalkedChunk>> byId;
        for (const auto& chunk : chunks) byId[chunk.id].push_back(chunk);
        for (const auto& [id, list] : byId) {
            const auto& index = walked.standardIndex.at(id);
            ASSERT_EQ(index.size(), list.size()) << id;
            for (size_t i = 0; i < list.size(); ++i) {
                EXPECT_EQ(index[i].position, list[i].position) << id << " entry " << i;
                EXPECT_EQ(index[i].size, list[i].size);
            }
        }
    } else {
        for (const auto& kind : walked.junkInStrl) EXPECT_EQ(kind, "JUNK");
    }
}

void ExpectReadersAgree(const std::string& path, const WrittenAvi& written, const AviRecipe& recipe) {
    size_t shown = 0;
    for (uint32_t size : written.frameSizes) shown += size ? 1 : 0;
    const size_t frames = written.frameSizes.size();
    auto video = ProbeStream(path, "v", true);
    EXPECT_EQ(video["nb_read_frames"], std::to_string(shown));
    EXPECT_EQ(video["nb_frames"], std::to_string(frames));
    EXPECT_EQ(video["r_frame_rate"], std::to_string(recipe.rate / recipe.scale) + "/1");
    EXPECT_EQ(video["duration"], std::to_string(double(frames) * recipe.scale / recipe.rate));
    if (recipe.audio) {
        // ffprobe gives an audio stream's length in sample frames (dwLength) and no duration.
        auto audio = ProbeStream(path, "a");
        EXPECT_EQ(audio["channels"], "2");
        EXPECT_EQ(audio["sample_rate"], "22050");
        EXPECT_EQ(audio["nb_frames"], std::to_string(written.audio.size() / 4));
    }
}

// ffmpeg decodes every frame and all the sound exactly as written, and finds one frame by
// seeking to its time.
void ExpectDecodedAsWritten(const std::string& path, const WrittenAvi& written, const AviRecipe& recipe,
                            size_t seekFrame, const std::string& seekTime) {
    std::vector<uint8_t> expected;
    for (const auto& frame : written.frames) {
        auto rows = TopDown(frame, recipe.width, recipe.height);
        expected.insert(expected.end(), rows.begin(), rows.end());
    }
    EXPECT_TRUE(DecodedVideo(path) == expected);
    EXPECT_TRUE(FfmpegOutput("-i '" + path + "' -map 0:a -f s16le -") == written.audio);
    EXPECT_TRUE(DecodedVideo(path, seekTime) == TopDown(written.frames[seekFrame], recipe.width, recipe.height));
}

TEST(AviOutputFile, ShortRecordingIsOneSegmentThatReadersPlayExactly) {
    TempFolder folder;
    const std::string path = folder.file("short.avi");
    AviRecipe recipe;
    recipe.width = 62;  // rows padded to 4 bytes
    WrittenAvi written = WriteTestAvi(path, recipe);

    WalkedAvi walked = WalkAvi(path);
    EXPECT_EQ(walked.riffTypes, std::vector<std::string>{"AVI "});
    EXPECT_EQ(walked.avihTotalFrames, 30u);
    ExpectSoundStructure(walked, written, true);
    ExpectReadersAgree(path, written, recipe);

    // Frame 23 lies between key frames 20 and 30: the reader must find it through the index.
    ExpectDecodedAsWritten(path, written, recipe, 23, "2.3");
}

TEST(AviOutputFile, SegmentsBeyondTheLimitCarryOpenDmlIndexes) {
    TempFolder folder;
    const std::string path = folder.file("segments.avi");
    AviRecipe recipe;
    recipe.frames = 120;
    recipe.firstSegmentLimit = 400 * 1024;  // about 22 frames with their sound per segment
    recipe.laterSegmentLimit = 300 * 1024;
    WrittenAvi written = WriteTestAvi(path, recipe);

    WalkedAvi walked = WalkAvi(path);
    ASSERT_GE(walked.riffTypes.size(), 5u);
    EXPECT_EQ(walked.riffTypes[0], "AVI ");
    for (size_t i = 1; i < walked.riffTypes.size(); ++i) EXPECT_EQ(walked.riffTypes[i], "AVIX");
    EXPECT_LT(walked.avihTotalFrames, 120u);  // the first segment's frames only
    ExpectSoundStructure(walked, written, true);
    ExpectReadersAgree(path, written, recipe);

    ExpectDecodedAsWritten(path, written, recipe, 97, "9.7");
}

TEST(AviOutputFile, OddAndEmptyChunksAndKeyFlagsInBothIndexes) {
    TempFolder folder;
    const std::string path = folder.file("odd.avi");
    AviRecipe recipe;
    recipe.audio = false;
    recipe.firstSegmentLimit = 4096;  // several segments, so the standard index is written too
    for (uint32_t size : {1001u, 3u, 0u, 1000u, 2047u, 1u, 0u, 1500u, 999u, 2000u}) {
        std::vector<uint8_t> packet(size);
        for (uint32_t i = 0; i < size; ++i) packet[i] = uint8_t(i + size);
        recipe.packets.push_back(packet);
    }
    recipe.droppedFrames = {2, 6};
    WrittenAvi written = WriteTestAvi(path, recipe);

    WalkedAvi walked = WalkAvi(path);
    ExpectSoundStructure(walked, written, false);  // the walker checks every pad byte is zero
    EXPECT_GT(walked.segmentChunks.size(), 1u);
    for (const auto& entry : walked.idx1) EXPECT_EQ(entry.keyFrame, entry.size != 0) << entry.position;
    for (const auto& entry : walked.standardIndex.at("00dc")) EXPECT_EQ(entry.keyFrame, entry.size != 0);
}

TEST(AviOutputFile, DroppedFramesAreEmptyChunksThatShowAsGaps) {
    TempFolder folder;
    const std::string path = folder.file("dropped.avi");
    AviRecipe recipe;
    recipe.frames = 20;
    recipe.droppedFrames = {3, 4, 11};
    WrittenAvi written = WriteTestAvi(path, recipe);
    ExpectReadersAgree(path, written, recipe);

    std::vector<int64_t> shown;
    for (const auto& packet : ProbeVideoPackets(path))
        if (packet.size) shown.push_back(packet.pts);
    std::vector<int64_t> expected;
    for (int i = 0; i < 20; ++i)
        if (!recipe.droppedFrames.count(i)) expected.push_back(i);
    EXPECT_EQ(shown, expected);
}

TEST(AviOutputFile, HeaderPaddingPutsMoviOnTheRule) {
    // The header before the padding is 4568 bytes plus the video format; the formats below
    // make it 5000, 8190 and 8192 bytes.
    struct Case { uint32_t formatLength; uint32_t junk; uint64_t movi; };
    for (Case c : {Case{432, 3184, 8192}, Case{3622, 2042, 10240}, Case{3624, 0, 8192}}) {
        TempFolder folder;
        const std::string path = folder.file("padding.avi");
        SampleFileIO file(path);
        AVIOutputFile writer;
        AVIOutputFileStream* video = writer.GetVideoStream();
        std::vector<uint8_t> format(c.formatLength);
        avi::BitmapInfoHeader header;
        header.biWidth = 4;
        header.biHeight = 4;
        header.biBitCount = 8;
        std::memcpy(format.data(), &header, sizeof header);
        video->SetFormat(format.data(), format.size());
        writer.Init(&file);
        video->Write(true, format.data(), 48, 1);
        writer.Finalize();

        WalkedAvi walked = WalkAvi(path);
        EXPECT_TRUE(walked.problems.empty()) << Joined(walked.problems);
        EXPECT_EQ(walked.headerPadding, c.junk) << c.formatLength;
        EXPECT_EQ(walked.firstMovi, c.movi) << c.formatLength;
    }
}

// True when the folder's file system keeps holes, so a file of gigabytes costs a few blocks.
bool KeepsHoles(const TempFolder& folder) {
    const std::string probe = folder.file("probe");
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = ::pwrite(fd, "x", 1, 64 << 20) == 1;
    struct stat info {};
    const bool sparse = written && ::fstat(fd, &info) == 0 && uint64_t(info.st_blocks) * 512 < (1u << 20);
    ::close(fd);
    ::unlink(probe.c_str());
    return sparse;
}

TEST(AviOutputFile, OverFourGigabytesSparse) {
    TempFolder folder;
    if (!KeepsHoles(folder)) GTEST_SKIP() << "no sparse files in " << folder.path() << ": 4.7 GB would be written";
    const std::string path = folder.file("big.avi");
    AviRecipe recipe;
    recipe.width = 1920;
    recipe.height = 1080;
    recipe.frames = 760;  // 6.2 MB a frame: about 4.7 GB in three segments
    recipe.holes = SampleFileIO::Holes::ForZeroBlocks;
    recipe.keepFrames = false;
    // Zero frames but for a stamp in the first block of each, so that a seek can be checked.
    recipe.frameContent = [](int frame, std::vector<uint8_t>& bytes) {
        std::fill(bytes.begin(), bytes.begin() + 4096, uint8_t(0));
        std::memcpy(bytes.data(), &frame, sizeof frame);
        bytes[4] = 0xA5;
    };
    WrittenAvi written = WriteTestAvi(path, recipe);

    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_GT(uint64_t(info.st_size), uint64_t(1) << 32);
    EXPECT_LT(written.bytesStored, 64u << 20);
    EXPECT_LT(uint64_t(info.st_blocks) * 512, 64u << 20);

    WalkedAvi walked = WalkAvi(path);
    EXPECT_GE(walked.riffTypes.size(), 3u);
    ExpectSoundStructure(walked, written, true);
    // The video's chunks span more than 4 GiB, so its index needs more than one group.
    EXPECT_GE(walked.standardIndexChunks.at("00db"), 2u);

    ExpectReadersAgree(path, written, recipe);
    std::vector<uint8_t> frame = DecodedVideo(path, "72.3");  // frame 723, far beyond 4 GiB
    ASSERT_EQ(frame.size(), size_t(1920) * 1080 * 3);
    // The bottom row comes last in top-down order; its first bytes hold the stamp.
    const uint8_t* stamp = frame.data() + size_t(1920) * 3 * 1079;
    int number = -1;
    std::memcpy(&number, stamp, sizeof number);
    EXPECT_EQ(number, 723);
    EXPECT_EQ(stamp[4], 0xA5);
}

TEST(AviOutputFile, FileCutShortByACrashStillPlays) {
    TempFolder folder;
    const std::string path = folder.file("crash.avi");
    AviRecipe recipe;
    recipe.frames = 40;
    recipe.crashInsteadOfFinalize = true;
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        WriteTestAvi(path, recipe);
        _exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // What reached the file before the crash plays; at most the last 64 KiB are lost.
    std::vector<uint8_t> decoded = DecodedVideo(path);
    recipe.crashInsteadOfFinalize = false;
    WrittenAvi written = WriteTestAvi(folder.file("reference.avi"), recipe);
    const size_t frameBytes = size_t(recipe.width) * recipe.height * 3;
    ASSERT_GE(decoded.size(), 35 * frameBytes);
    for (size_t i = 0; i * frameBytes < decoded.size(); ++i) {
        std::vector<uint8_t> frame(decoded.begin() + std::ptrdiff_t(i * frameBytes),
                                   decoded.begin() + std::ptrdiff_t((i + 1) * frameBytes));
        EXPECT_TRUE(frame == TopDown(written.frames[i], recipe.width, recipe.height)) << "frame " << i;
    }
}

// A take cut short (the program killed) after its progress was stored tells what the file
// holds up to there: the RIFF and "movi" sizes end at the last chunk stored, without the room
// grown ahead, the counts are those chunks', and no index is claimed. ffprobe then gives the
// take its length, where the sizes and counts of the start made it 0 s, and every frame up to
// there decodes. Also when the take has passed into further segments.
TEST(AviOutputFile, AFileCutShortAfterItsProgressWasStoredSaysWhatItHolds) {
    struct Case {
        const char* name;
        uint32_t segmentLimit;
    } cases[] = {{"one segment", 0}, {"segments of 256 KiB", 256 * 1024}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TempFolder folder;
        const std::string path = folder.file("killed.avi");
        AviRecipe recipe;
        recipe.frames = 40;
        recipe.firstSegmentLimit = test.segmentLimit;
        recipe.progressAfter = {10, 30};
        recipe.crashInsteadOfFinalize = true;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            WriteTestAvi(path, recipe);
            _exit(1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        const WalkedAvi walked = WalkAvi(path);
        if (!test.segmentLimit) EXPECT_EQ(walked.avihTotalFrames, 30u);
        EXPECT_EQ(walked.dmlhTotalFrames, 30u);
        ASSERT_EQ(walked.streamLengths.size(), 2u);
        EXPECT_EQ(walked.streamLengths[0], 30u);
        EXPECT_EQ(walked.streamLengths[1], 30 * recipe.audioBytesPerFrame / 4);
        uint64_t frames = 0;
        for (const auto& segment : walked.segmentChunks)
            for (const WalkedChunk& chunk : segment) frames += chunk.id == "00db" ? 1 : 0;
        EXPECT_EQ(frames, 30u) << "the chunks the sizes take in";
        if (!test.segmentLimit) {
            const std::string start = testsupport::ReadFile(path).substr(0, 8);
            uint32_t riffSize = 0;
            std::memcpy(&riffSize, start.data() + 4, 4);
            EXPECT_LT(uint64_t(riffSize) + 8, walked.fileSize) << "the room grown ahead is not counted";
        }

        const std::map<std::string, std::string> probed = ProbeStream(path, "v", true);
        EXPECT_EQ(probed.at("nb_frames"), "30");
        EXPECT_GE(std::atoi(probed.at("nb_read_frames").c_str()), 30);
        const std::vector<uint8_t> decoded = DecodedVideo(path);
        const size_t frameBytes = size_t(recipe.width) * recipe.height * 3;
        ASSERT_GE(decoded.size(), 30 * frameBytes);
    }
}

TEST(AviOutputFile, IndexGroupSizeIsTheLargestThatFits) {
    // The straightforward search, trying every count from the capacity down.
    auto slow = [](const std::vector<uint64_t>& positions, uint32_t capacity) {
        for (uint32_t e = capacity; e >= 1; --e) {
            bool fits = true;
            for (size_t i = 0; i < positions.size(); ++i)
                fits = fits && positions[i] - positions[i / e * e] < (uint64_t(1) << 32);
            if (fits) return e;
        }
        return 1u;
    };
    std::mt19937_64 random(11);
    for (int trial = 0; trial < 40; ++trial) {
        std::vector<uint64_t> positions;
        uint64_t at = 0;
        const size_t count = 1 + random() % 3000;
        const uint64_t step = (uint64_t(1) << 20) << (random() % 14);  // 1 MiB .. 8 GiB
        for (size_t i = 0; i < count; ++i) positions.push_back(at += 1 + random() % step);
        for (uint32_t capacity : {1u, 7u, 64u, 8192u})
            ASSERT_EQ(AVIOutputFile::IndexGroupSize(positions, capacity), slow(positions, capacity))
                << "trial " << trial << " capacity " << capacity;
    }
}

TEST(AviOutputFile, FailuresAreThrownAsTextsWithTheSystemsReason) {
    TempFolder folder;
    try {
        SampleFileIO missing(folder.file("no/such/folder.avi"));
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "File open failure: No such file or directory");
    }
    // A full device: the header cannot be written.
    try {
        SampleFileIO full("/dev/full");
        AVIOutputFile writer;
        writer.GetVideoStream()->SetFormat("0123456789012345678901234567890123456789", 40);
        writer.Init(&full);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "File write failure: No space left on device");
    }
    SampleFileIO closed(folder.file("closed.avi"));
    closed.Close();
    EXPECT_THROW(closed.Close(), std::runtime_error);
}

TEST(AviOutputFile, FileThatCannotGrowForAChunkFailsWithCode2AndTheReason) {
    TempFolder folder;
    const std::string told = folder.file("told.txt");
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A file-size limit stands in for a full disk, in a child so the limit stays there.
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4 << 20, 4 << 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            AviRecipe recipe;
            recipe.frames = 1000;
            WriteTestAvi(folder.file("full.avi"), recipe);
        } catch (const VDMediaOutputAVIFileError& error) {
            testsupport::WriteFile(told, error.what());
            _exit(int(error.code()));
        } catch (...) {
            _exit(50);
        }
        _exit(60);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    // The limit's own reason, not a guess at a full disk.
    EXPECT_EQ(testsupport::ReadFile(told), "AVI file error 2: the file could not be grown: File too large");
}

TEST(AviOutputFile, AChunkTheIndexHasNoRoomForFailsWithCode3AndCountsSaturate) {
    TempFolder folder;
    SampleFileIO file(folder.file("capacity.avi"));
    AVIOutputFile writer;
    writer.SetSegmentLimits(1024, 1024);
    writer.SetIndexCapacity(2, 4);  // at most 8 chunks a stream
    AVIOutputFileStream* video = writer.GetVideoStream();
    avi::BitmapInfoHeader format;
    video->SetFormat(&format, sizeof format);
    writer.Init(&file);
    const std::vector<uint8_t> data(300);
    for (int i = 0; i < 8; ++i) video->Write(true, data.data(), uint32_t(data.size()), 0x7FFFFFFF);
    EXPECT_EQ(video->GetStreamHeader().dwLength, 0xFFFFFFFFu);
    // The ninth is refused as it is handed over, not when the file ends.
    try {
        video->Write(true, data.data(), uint32_t(data.size()), 1);
        FAIL() << "no exception";
    } catch (const VDMediaOutputAVIFileError& error) {
        EXPECT_EQ(error.code(), 3u);
    }
    EXPECT_NO_THROW(writer.Finalize());
}

}  // namespace

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/md5.h>
}

namespace {

// MJPEG packets from libavcodec for `count` small frames of moving colour bars.
std::vector<std::vector<uint8_t>> EncodeMjpeg(int width, int height, int count) {
    std::vector<std::vector<uint8_t>> packets;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec) return packets;
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> context(avcodec_alloc_context3(codec),
                                                                       [](AVCodecContext* c) { avcodec_free_context(&c); });
    context->width = width;
    context->height = height;
    context->pix_fmt = AV_PIX_FMT_YUVJ420P;
    context->time_base = {1, 10};
    if (avcodec_open2(context.get(), codec, nullptr) < 0) return packets;
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    frame->width = width;
    frame->height = height;
    frame->format = AV_PIX_FMT_YUVJ420P;
    av_frame_get_buffer(frame.get(), 0);
    for (int i = 0; i < count; ++i) {
        av_frame_make_writable(frame.get());
        for (int plane = 0; plane < 3; ++plane)
            for (int y = 0; y < (plane ? height / 2 : height); ++y)
                for (int x = 0; x < (plane ? width / 2 : width); ++x)
                    frame->data[plane][y * frame->linesize[plane] + x] = uint8_t(x * 4 + i * 9 + plane * 60);
        frame->pts = i;
        avcodec_send_frame(context.get(), frame.get());
        while (avcodec_receive_packet(context.get(), packet.get()) == 0) {
            packets.emplace_back(packet->data, packet->data + packet->size);
            av_packet_unref(packet.get());
        }
    }
    return packets;
}

std::string Md5Hex(const std::vector<uint8_t>& bytes) {
    uint8_t digest[16];
    av_md5_sum(digest, bytes.data(), int(bytes.size()));
    char text[33];
    for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
    return text;
}

TEST(AviOutputFile, MjpegPacketsComeBackExactly) {
    TempFolder folder;
    const std::string path = folder.file("mjpeg.avi");
    AviRecipe recipe;
    recipe.width = 96;
    recipe.height = 64;
    recipe.packets = EncodeMjpeg(96, 64, 25);
    ASSERT_EQ(recipe.packets.size(), 25u);
    recipe.firstSegmentLimit = 100 * 1024;  // through the standard indexes as well
    WrittenAvi written = WriteTestAvi(path, recipe);
    EXPECT_TRUE(WalkAvi(path).problems.empty());
    EXPECT_EQ(ProbeStream(path, "v")["codec_name"], "mjpeg");
    ExpectReadersAgree(path, written, recipe);

    // framemd5 of a stream copy gives each packet's size and digest.
    std::vector<uint8_t> listing = FfmpegOutput("-i '" + path + "' -map 0:v -c copy -f framemd5 -");
    std::string text(listing.begin(), listing.end());
    std::vector<std::string> digests;
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at) {
        size_t lineEnd = text.find('\n', at + 1);
        std::string line = text.substr(at + 1, lineEnd == std::string::npos ? std::string::npos : lineEnd - at - 1);
        if (line.empty() || line[0] == '#') continue;
        digests.push_back(line.substr(line.rfind(',') + 2));
    }
    ASSERT_EQ(digests.size(), written.frames.size());
    for (size_t i = 0; i < digests.size(); ++i) EXPECT_EQ(digests[i], Md5Hex(written.frames[i])) << "packet " << i;
}

}  // namespace
