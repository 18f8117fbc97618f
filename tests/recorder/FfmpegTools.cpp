#include "tests/recorder/FfmpegTools.h"

#include <cstdio>
#include <sstream>

#include "tests/common/TestSupport.h"

namespace {

std::string Quote(const std::string& text) { return "'" + text + "'"; }

}  // namespace

std::map<std::string, std::string> ProbeStream(const std::string& path, const std::string& kind, bool countFrames) {
    std::string output;
    testsupport::RunCommand("ffprobe -v error " + std::string(countFrames ? "-count_frames " : "") +
                                "-select_streams " + kind +
                                ":0 -show_entries stream=nb_frames,nb_read_frames,r_frame_rate,duration,"
                                "sample_rate,channels,codec_name,width,height -of default=nw=1 " +
                                Quote(path),
                            &output);
    std::map<std::string, std::string> values;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        size_t equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

std::vector<ProbedPacket> ProbeVideoPackets(const std::string& path) {
    std::string output;
    testsupport::RunCommand("ffprobe -v error -select_streams v:0 -show_entries packet=pts,size -of csv=p=0 " +
                                Quote(path),
                            &output);
    std::vector<ProbedPacket> packets;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        long long pts = 0;
        unsigned size = 0;
        if (std::sscanf(line.c_str(), "%lld,%u", &pts, &size) == 2) packets.push_back({pts, size});
    }
    return packets;
}

std::vector<uint8_t> FfmpegOutput(const std::string& arguments) {
    std::string output;
    testsupport::RunCommand("ffmpeg -nostdin -v error " + arguments, &output);
    return std::vector<uint8_t>(output.begin(), output.end());
}
