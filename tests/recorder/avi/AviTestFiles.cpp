#include "tests/recorder/avi/AviTestFiles.h"

#include <unistd.h>

#include <cstring>

#include "recorder/avi/AVIOutputFile.h"
#include "recorder/avi/AviFormat.h"

uint32_t RawStride(int width) { return (uint32_t(width) * 3 + 3) & ~3u; }

namespace {

void PatternFrame(int frame, std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + size_t(frame) * 13 + (i >> 8));
}

void SetUpVideo(AVIOutputFileStream& video, const AviRecipe& recipe) {
    avi::BitmapInfoHeader format;
    format.biWidth = recipe.width;
    format.biHeight = recipe.height;
    format.biBitCount = 24;
    format.biCompression = recipe.packets.empty() ? avi::kBiRgb : avi::FourCC("MJPG");
    format.biSizeImage = RawStride(recipe.width) * uint32_t(recipe.height);
    video.SetFormat(&format, sizeof format);
    avi::StreamHeader header;
    header.fccType = avi::FourCC("vids");
    header.fccHandler = recipe.packets.empty() ? avi::FourCC("DIB ") : avi::FourCC("MJPG");
    header.dwScale = recipe.scale;
    header.dwRate = recipe.rate;
    header.rcFrame[2] = int16_t(recipe.width);
    header.rcFrame[3] = int16_t(recipe.height);
    video.SetStreamHeader(header);
}

void SetUpAudio(AVIOutputFileStream& audio) {
    const avi::WaveFormatEx format = avi::PcmFormat(2, 22050, 16);
    audio.SetFormat(&format, sizeof format);
    avi::StreamHeader header = avi::PcmStreamHeader(format);
    header.dwInitialFrames = 2;
    header.dwSuggestedBufferSize = 4096;
    audio.SetStreamHeader(header);
}

}  // namespace

WrittenAvi WriteTestAvi(const std::string& path, const AviRecipe& recipe) {
    WrittenAvi written;
    SampleFileIO file(path, recipe.holes);
    auto writer = CreateAVIOutputFile();
    if (recipe.firstSegmentLimit)
        writer->SetSegmentLimits(recipe.firstSegmentLimit, recipe.laterSegmentLimit ? recipe.laterSegmentLimit
                                                                                    : recipe.firstSegmentLimit);
    AVIOutputFileStream* video = writer->GetVideoStream();
    SetUpVideo(*video, recipe);
    AVIOutputFileStream* audio = recipe.audio ? writer->GetAudioStream() : nullptr;
    if (audio) SetUpAudio(*audio);
    writer->Init(&file);

    const int frames = recipe.packets.empty() ? recipe.frames : int(recipe.packets.size());
    std::vector<uint8_t> frame(RawStride(recipe.width) * size_t(recipe.height));
    std::vector<uint8_t> block(recipe.audioBytesPerFrame);
    for (int i = 0; i < frames; ++i) {
        if (recipe.droppedFrames.count(i)) {
            video->Write(false, nullptr, 0, 1);
            written.frameSizes.push_back(0);
            if (recipe.keepFrames) written.frames.emplace_back();
        } else if (!recipe.packets.empty()) {
            const auto& packet = recipe.packets[size_t(i)];
            video->Write(true, packet.data(), uint32_t(packet.size()), 1);
            written.frameSizes.push_back(uint32_t(packet.size()));
            if (recipe.keepFrames) written.frames.push_back(packet);
        } else {
            (recipe.frameContent ? recipe.frameContent : PatternFrame)(i, frame);
            video->Write(i % 10 == 0, frame.data(), uint32_t(frame.size()), 1);
            written.frameSizes.push_back(uint32_t(frame.size()));
            if (recipe.keepFrames) written.frames.push_back(frame);
        }
        if (audio) {
            for (size_t b = 0; b < block.size(); ++b) block[b] = uint8_t(b * 3 + size_t(i) * 101);
            audio->Write(true, block.data(), uint32_t(block.size()), uint32_t(block.size() / 4));
            written.audio.insert(written.audio.end(), block.begin(), block.end());
        }
        if (recipe.progressAfter.count(i + 1)) writer->StoreProgress();
    }
    if (recipe.crashInsteadOfFinalize) _exit(0);
    writer->Finalize();
    written.bytesStored = file.bytesStored();
    return written;
}
