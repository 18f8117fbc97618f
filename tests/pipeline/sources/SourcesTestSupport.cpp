#include "tests/pipeline/sources/SourcesTestSupport.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <QCoreApplication>

#include "pipeline/GraphMgr.h"
#include "platform/ProcWalker.h"
#include "tests/common/TestSupport.h"

namespace sourcestest {

GstElement* TestPatternMoniker::CreateSourceElement() const {
    GstElement* source = gst_element_factory_make("videotestsrc", nullptr);
    if (source) g_object_set(source, "is-live", TRUE, nullptr);
    return source;
}

VideoInputDevice MakeTestCamera(const std::string& name, std::vector<VideoCaptureFormat> formats) {
    return {name, std::make_shared<TestPatternMoniker>(std::move(formats))};
}

std::string MakeMovie(const std::string& folder, const std::string& name, double seconds, bool withSound,
                      int width, int height, const std::string& videoEncoder) {
    std::string path = folder + "/" + name;
    std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::string duration = std::to_string(seconds);
    std::string command = "ffmpeg -v error -y -f lavfi -i color=c=blue:s=" + size + ":r=25:d=" + duration;
    if (withSound) command += " -f lavfi -i sine=frequency=440:duration=" + duration + " -c:a aac";
    command += " -vf drawbox=x=0:y=0:w=iw:h=ih/4:color=red:t=fill -c:v " + videoEncoder +
               " -pix_fmt yuv420p -shortest '" + path + "' 2>&1";
    std::string output;
    int status = testsupport::RunCommand(command, &output);
    EXPECT_EQ(status, 0) << output;
    return path;
}
HeldResources CurrentlyHeld() {
    auto files = platform::ProcWalker().openFiles(getpid());
    return {files ? files->size() : 0, CGraphMgr::CountLiveGraphs()};
}

std::string GrowthSince(const HeldResources& base, size_t slack) {
    HeldResources now;
    const bool settled = PumpUntil([&] {
        now = CurrentlyHeld();
        return now.graphs <= base.graphs && now.descriptors <= base.descriptors + slack;
    }, std::chrono::seconds(5));
    if (settled) return "";
    return std::to_string(now.descriptors) + " descriptors open (" + std::to_string(base.descriptors) + " before), " +
           std::to_string(now.graphs) + " graphs alive (" + std::to_string(base.graphs) + " before)";
}

bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    return testsupport::WaitUntil(
        [&] {
            QCoreApplication::processEvents();
            return condition();
        },
        timeout, std::chrono::milliseconds(5));
}

Bgr PixelFromTop(const FrameView& frame, int x, int y) {
    const uint8_t* p = frame.pixel(x, frame.height() - 1 - y);
    return {p[0], p[1], p[2]};
}

bool IsRed(Bgr p) { return p.r > 180 && p.g < 80 && p.b < 80; }
bool IsBlue(Bgr p) { return p.b > 180 && p.g < 80 && p.r < 80; }
bool IsGreen(Bgr p) { return p.g > 180 && p.r < 80 && p.b < 80; }

}  // namespace sourcestest
