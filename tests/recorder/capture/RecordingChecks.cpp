#include "tests/recorder/capture/RecordingChecks.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "recorder/avi/AviFormat.h"
#include "tests/recorder/FfmpegTools.h"
#include "tests/recorder/RiffWalker.h"
#include "tests/common/TestSupport.h"

namespace {

std::vector<uint8_t> ReadBytes(const std::string& path, uint64_t at, uint32_t length) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(std::streamoff(at));
    std::vector<uint8_t> bytes(length);
    in.read(reinterpret_cast<char*>(bytes.data()), length);
    return bytes;
}

}  // namespace

std::set<std::string> FolderListing(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

void RunEventsFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

std::vector<std::vector<uint8_t>> VideoChunks(const std::string& path) {
    std::vector<std::vector<uint8_t>> chunks;
    for (const WalkedChunk& chunk : WalkAvi(path).allChunks())
        if (chunk.id.rfind("00d", 0) == 0) chunks.push_back(ReadBytes(path, chunk.position + 8, chunk.size));
    return chunks;
}

std::vector<uint8_t> AudioBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    for (const WalkedChunk& chunk : WalkAvi(path).allChunks()) {
        if (chunk.id != "01wb") continue;
        const std::vector<uint8_t> data = ReadBytes(path, chunk.position + 8, chunk.size);
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
    return bytes;
}

void CheckFile(const std::string& path) {
    const WalkedAvi walked = WalkAvi(path);
    EXPECT_TRUE(walked.problems.empty()) << walked.problems.front();
    const std::vector<std::vector<uint8_t>> chunks = VideoChunks(path);
    const size_t nonEmpty = size_t(std::count_if(chunks.begin(), chunks.end(), [](auto& c) { return !c.empty(); }));
    auto probed = ProbeStream(path, "v", true);
    EXPECT_EQ(probed["nb_frames"], std::to_string(chunks.size())) << path;
    EXPECT_EQ(probed["nb_read_frames"], std::to_string(nonEmpty)) << path;
    EXPECT_EQ(walked.avihTotalFrames, chunks.size());
}

void SetUncompressedArea(RecorderSettings& settings, int x, int y, int width, int height, const std::string& path) {
    settings.StartX = x;
    settings.StartY = y;
    settings.Width = width;
    settings.Height = height;
    settings.IncFilename = 0;
    settings.RecSound = 0;
    settings.Compressor = int32_t(avi::FourCC("DIB "));
    settings.AVIFileName = path;
}

std::string SideFileOfAKilledTake(const std::string& takePath, TakeSideFile::Kind kind, const std::string& bytes) {
    return testsupport::LeftByAProcessThatDied([&](const testsupport::DiesLeaving& dies) {
        TakeSideFile file;
        if (file.Make(takePath, kind) != 0) return;
        const int fd = ::open(file.path().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()))
            dies(std::filesystem::path(file.path()).filename().string());
    });
}
