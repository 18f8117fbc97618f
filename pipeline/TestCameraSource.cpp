#include "pipeline/TestCameraSource.h"

#include <gst/gst.h>

#include <memory>
#include <sstream>

namespace {

class TestPatternCamera final : public IVideoDeviceMoniker {
public:
    explicit TestPatternCamera(std::string pattern) : pattern_(std::move(pattern)) {}

    std::vector<VideoCaptureFormat> GetCaptureFormats() const override { return {{"video/x-raw", 320, 240}}; }

    GstElement* CreateSourceElement() const override {
        if (pattern_ == CTestCameraSource::kFailingPattern) return nullptr;
        GstElement* source = gst_element_factory_make("videotestsrc", nullptr);
        if (!source) return nullptr;
        g_object_set(source, "is-live", TRUE, nullptr);
        gst_util_set_object_arg(G_OBJECT(source), "pattern", pattern_.c_str());
        return source;
    }

    std::string GetDevicePath() const override { return {}; }

private:
    std::string pattern_;
};

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

CTestCameraSource::CTestCameraSource(const std::string& description) {
    std::istringstream entries(description);
    std::string entry;
    while (std::getline(entries, entry, ';')) {
        const size_t equals = entry.find('=');
        std::string name = Trimmed(entry.substr(0, equals));
        std::string pattern = equals == std::string::npos ? "smpte" : Trimmed(entry.substr(equals + 1));
        if (name.empty()) continue;
        entries_.push_back({name, "test-camera:" + name, std::make_shared<TestPatternCamera>(pattern)});
    }
}
