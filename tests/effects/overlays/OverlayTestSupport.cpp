#include "tests/effects/overlays/OverlayTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

#include "app/Messages.h"
#include "app/Utilities.h"
#include "tests/common/TestSupport.h"

namespace overlaytest {

Bgr PixelAt(const Frame& frame, int x, int y) {
    const uint8_t* p = frame.view().pixel(x, frame.height() - 1 - y);
    return Bgr{p[0], p[1], p[2]};
}

Frame FilledFrame(int width, int height, Bgr colour) {
    Frame frame(width, height);
    frame.fill(uint8_t(colour.b), uint8_t(colour.g), uint8_t(colour.r));
    return frame;
}

void WritePicture(const std::string& path, int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
}

void WriteGif(const std::string& path, int width, int height, const std::vector<int>& delays) {
    static const char* const kColours[] = {"red", "lime", "blue", "yellow"};
    std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height);
    for (size_t i = 0; i < delays.size(); ++i)
        command += " -delay " + std::to_string(delays[i]) + " xc:" + kColours[i % 4];
    ASSERT_EQ(testsupport::RunCommand(command + " '" + path + "' 2>&1"), 0);
}

void TakeNewPackage(const std::string& path) {
    std::filesystem::copy_file(GetSpecialFolder(true) + "/Pelzora/NewEffect.pzf", path,
                               std::filesystem::copy_options::overwrite_existing);
}

StackHost::StackHost()
    : window([this](Message& message) -> LResult {
          if (message.id == WM_EFFECT_SELECTED) selected.emplace_back(message.wParam, message.lParam);
          return 0;
      }),
      stack(std::make_unique<CEffectStack>(ownerLock, *this)) {
    library.SetOutputStack(stack.get());
}

StackHost::~StackHost() {
    library.SetOutputStack(nullptr);
    stack.reset();
}

}  // namespace overlaytest
