#pragma once
// Frames, pictures and a catalogue with the video processor's stack for the overlay tests.
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <QColor>

#include "app/Frame.h"
#include "app/XmlProfile.h"
#include "effects/EffectLibrary.h"
#include "pipeline/EffectStack.h"
#include "pipeline/IEffectStackHost.h"
#include "platform/ui/MessageTarget.h"
#include "tests/common/TestSupport.h"

namespace overlaytest {

// The B,G,R of the picture pixel (x, y), y counted down from the top of the picture.
struct Bgr {
    int b = 0, g = 0, r = 0;
    friend bool operator==(const Bgr&, const Bgr&) = default;
};
Bgr PixelAt(const Frame& frame, int x, int y);
// A frame of odd width (padded rows) filled with one colour.
Frame FilledFrame(int width, int height, Bgr colour);

// Writes a width x height PNG of one colour (alpha kept).
void WritePicture(const std::string& path, int width, int height, QColor colour);
// An animated GIF of solid frames with the delays in hundredths of a second.
void WriteGif(const std::string& path, int width, int height, const std::vector<int>& delays);

// A copy of the package the user-resource constructor just made, at `path`.
void TakeNewPackage(const std::string& path);

// A profile bound to a file of its own folder, so that it can hold values.
class ScratchProfile : public CXmlProfile {
public:
    ScratchProfile() { Open(folder_.file("profile.xml"), 1); }

private:
    testsupport::TempFolder folder_;
};

// The video processor's stack on a real catalogue; its main window records
// WM_EFFECT_SELECTED as (wParam, lParam).
class StackHost : public IEffectStackHost {
public:
    StackHost();
    ~StackHost();
    CEffectLibrary* GetEffectLibrary() override { return &library; }
    WindowHandle GetMainWindow() override { return window.handle(); }
    void CaptureMouse(WindowHandle) override {}
    void ReleaseMouseCapture() override {}

    CEffectLibrary library;
    std::recursive_mutex ownerLock;
    FunctionMessageTarget window;
    std::vector<std::pair<WParam, LParam>> selected;
    std::unique_ptr<CEffectStack> stack;
};

}  // namespace overlaytest
