// The AVI writer against plain write() of the same bytes to the same file system, in one run:
// 512 MiB of 1920×1080 raw frames, then 200 000 small chunks, then finishing the file. Both
// report the payload as bytes processed, so bytes_per_second gives the ratio directly.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/common/BenchCommon.h"
#include "recorder/avi/AVIOutputFile.h"
#include "recorder/avi/AviFormat.h"
#include "recorder/avi/SampleFileIO.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr size_t kFrameBytes = size_t(kWidth) * 3 * kHeight;  // rows of 5760 bytes need no padding
constexpr size_t kVideoBytes = size_t(512) << 20;
constexpr int kFrames = int((kVideoBytes + kFrameBytes - 1) / kFrameBytes);
constexpr int kSmallChunks = 200000;

// Small chunks of 64 to 2048 bytes, odd sizes among them, as sound blocks and dropped frames.
uint32_t SmallChunkSize(int index) { return 64 + uint32_t(index * 37 % 1985); }

struct Payload {
    std::vector<uint8_t> frame = std::vector<uint8_t>(kFrameBytes);
    std::vector<uint8_t> small = std::vector<uint8_t>(2048);
    uint64_t bytes = 0;
    Payload() {
        for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 7 + (i >> 11));
        for (size_t i = 0; i < small.size(); ++i) small[i] = uint8_t(i * 13 + 5);
        bytes = uint64_t(kFrames) * kFrameBytes;
        for (int i = 0; i < kSmallChunks; ++i) bytes += SmallChunkSize(i);
    }
};

const Payload& ThePayload() {
    static const Payload payload;
    return payload;
}

// A scratch folder under the build folder, removed with its contents at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        std::filesystem::create_directories(PZ_BENCH_SCRATCH_DIR);
        std::string pattern = std::string(PZ_BENCH_SCRATCH_DIR) + "/avi-XXXXXX";
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder");
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    std::string file(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void SetUpStreams(AVIOutputFileStream& video, AVIOutputFileStream& audio) {
    avi::BitmapInfoHeader format;
    format.biWidth = kWidth;
    format.biHeight = kHeight;
    format.biBitCount = 24;
    format.biSizeImage = uint32_t(kFrameBytes);
    video.SetFormat(&format, sizeof format);
    avi::StreamHeader header;
    header.fccType = avi::FourCC("vids");
    header.dwScale = 1000;
    header.dwRate = 10000;
    video.SetStreamHeader(header);

    const avi::WaveFormatEx wave = avi::PcmFormat(1, 22050, 8);
    audio.SetFormat(&wave, sizeof wave);
    audio.SetStreamHeader(avi::PcmStreamHeader(wave));
}

// Counts the file's size (so both sides can be seen to store the same amount) and removes it.
void RemoveUntimed(benchmark::State& state, const std::string& path) {
    state.PauseTiming();
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) state.counters["file_MiB"] = double(info.st_size) / (1 << 20);
    ::unlink(path.c_str());  // also drops its dirty pages, so no round pays for the last one's
    state.ResumeTiming();
}

void BM_AviWrite(benchmark::State& state) {
    const Payload& payload = ThePayload();
    ScratchFolder folder;
    const std::string path = folder.file("bench.avi");
    for (auto _ : state) {
        SampleFileIO file(path);
        AVIOutputFile writer;
        AVIOutputFileStream* video = writer.GetVideoStream();
        AVIOutputFileStream* audio = writer.GetAudioStream();
        SetUpStreams(*video, *audio);
        writer.Init(&file);
        for (int i = 0; i < kFrames; ++i) video->Write(true, payload.frame.data(), uint32_t(kFrameBytes), 1);
        for (int i = 0; i < kSmallChunks; ++i) {
            const uint32_t size = SmallChunkSize(i);
            audio->Write(true, payload.small.data(), size, size);
        }
        writer.Finalize();
        RemoveUntimed(state, path);
    }
    state.SetBytesProcessed(int64_t(payload.bytes) * state.iterations());
}

void WriteAll(int fd, const uint8_t* data, size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n <= 0) throw std::runtime_error("write failed");
        data += n;
        length -= size_t(n);
    }
}

// The same payload with write(): each frame in one call, the small chunks gathered into
// 64 KiB calls, as a careful plain writer would do it.
void BM_PlainWrite(benchmark::State& state) {
    const Payload& payload = ThePayload();
    ScratchFolder folder;
    const std::string path = folder.file("bench.raw");
    std::vector<uint8_t> gathered;
    gathered.reserve(64 * 1024);
    for (auto _ : state) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) throw std::runtime_error("open failed");
        for (int i = 0; i < kFrames; ++i) WriteAll(fd, payload.frame.data(), kFrameBytes);
        for (int i = 0; i < kSmallChunks; ++i) {
            const uint32_t size = SmallChunkSize(i);
            if (gathered.size() + size > gathered.capacity()) {
                WriteAll(fd, gathered.data(), gathered.size());
                gathered.clear();
            }
            gathered.insert(gathered.end(), payload.small.begin(), payload.small.begin() + size);
        }
        WriteAll(fd, gathered.data(), gathered.size());
        gathered.clear();
        ::close(fd);
        RemoveUntimed(state, path);
    }
    state.SetBytesProcessed(int64_t(payload.bytes) * state.iterations());
}

}  // namespace

// A shared machine makes single rounds noisy: compare the medians, best with
// --benchmark_enable_random_interleaving=true so that both sides meet the same load.
PZ_BENCH_MEMCPY(1920, 1080);
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4)->Repetitions(5);
BENCHMARK(BM_AviWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4)->Repetitions(5);
