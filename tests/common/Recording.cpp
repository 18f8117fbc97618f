#include "tests/common/Recording.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "tests/common/TestSupport.h"

namespace testsupport {

Recording::Recording(const std::string& path, int every) : every(std::max(every, 1)) {
    std::string probe;
    RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
               "stream=width,height,nb_read_frames -of csv=p=0 '" + path + "'", &probe);
    std::sscanf(probe.c_str(), "%d,%d,%d", &width, &height, &frames);
    const std::string select =
        this->every == 1 ? "" : " -vf 'select=not(mod(n\\," + std::to_string(this->every) + "))' -fps_mode passthrough";
    std::string bytes;
    RunCommand("ffmpeg -v error -i '" + path + "'" + select + " -f rawvideo -pix_fmt rgb24 -", &bytes);
    rgb.assign(bytes.begin(), bytes.end());
}

int Recording::Decoded() const {
    const size_t frameBytes = size_t(width) * size_t(height) * 3;
    return frameBytes ? int(rgb.size() / frameBytes) : 0;
}

Rgb8 Recording::Pixel(int frame, int x, int y) const {
    const uint8_t* p = rgb.data() + ((static_cast<size_t>(frame) * height + y) * width + x) * 3;
    return {p[0], p[1], p[2]};
}

int Recording::Distance(int frame, int x, int y, Rgb8 colour) const {
    const Rgb8 p = Pixel(frame, x, y);
    return std::max({std::abs(p.r - colour.r), std::abs(p.g - colour.g), std::abs(p.b - colour.b)});
}

int Recording::Distance(int frame, uint8_t r, uint8_t g, uint8_t b) const {
    int distance = 0;
    for (auto [x, y] : {std::pair{width / 2, height / 2}, {2, 2}, {width - 3, height - 3}, {width / 4, height * 3 / 4}})
        distance = std::max(distance, Distance(frame, x, y, Rgb8{r, g, b}));
    return distance;
}

}  // namespace testsupport
