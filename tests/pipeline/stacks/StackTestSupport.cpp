#include "StackTestSupport.h"

#include "effects/EffectSubCategory.h"
#include "app/Messages.h"
#include "platform/ui/MessageTarget.h"

int TestEffect::Start() {
    ++probe.starts;
    probe.Note(GetName(), "Start");
    return probe.startResult;
}

int TestEffect::Stop() {
    ++probe.stops;
    probe.Note(GetName(), "Stop");
    return 1;
}

int TestEffect::SetFrameSize(int oldWidth, int oldHeight, int newWidth, int newHeight) {
    CBaseVideoEffect::SetFrameSize(oldWidth, oldHeight, newWidth, newHeight);
    probe.frameSizes.push_back({oldWidth, oldHeight, newWidth, newHeight});
    probe.Note(GetName(), "SetFrameSize");
    return probe.frameSizeResult;
}

int TestEffect::ProcessFrame(const FrameView& frame) {
    ++probe.frames;
    // Each effect leaves its mark in the first pixel, so the order shows in the bytes.
    if (!frame.empty()) frame.data()[0] = uint8_t(frame.data()[0] * 10 + GetZOrder());
    probe.Note(GetName(), "ProcessFrame");
    return 1;
}

int TestEffect::OnMouseMessage(MessageId message, const FramePoint* point, uintptr_t) {
    probe.Note(GetName(), "Mouse " + std::to_string(message) + " " + std::to_string(point->x) + "," +
                              std::to_string(point->y));
    if (probe.mouseAnswers.empty()) return 0;
    const int answer = probe.mouseAnswers.front();
    probe.mouseAnswers.pop_front();
    return answer;
}

class FakeStackHost::Window : public MessageTarget {
public:
    explicit Window(FakeStackHost& host) : host_(host) {}
    LResult onMessage(Message& message) override {
        if (message.id == WM_EFFECT_SELECTED)
            host_.selected.emplace_back(reinterpret_cast<CBaseVideoEffect*>(message.wParam),
                                        reinterpret_cast<CBaseVideoEffect*>(message.lParam));
        if (host_.onSelected) host_.onSelected();
        return 0;
    }

private:
    FakeStackHost& host_;
};

FakeStackHost::FakeStackHost() : window_(std::make_unique<Window>(*this)) {}

FakeStackHost::~FakeStackHost() = default;

WindowHandle FakeStackHost::GetMainWindow() { return window_ ? window_->handle() : WindowHandle(12345); }

void FakeStackHost::CloseMainWindow() { window_.reset(); }

TestEffect* FakeStackHost::AddEffect(const std::string& group, const std::string& name, int zOrder,
                                     const std::string& subCategory) {
    CEffectSubCategory* sub = library.AddSubCategory("Filters", subCategory, 0, "", 0);
    auto effect = std::make_unique<TestEffect>(sub, group, name, zOrder);
    TestEffect* raw = effect.get();
    return library.AddEffect(std::move(effect)) ? raw : nullptr;
}

TestPackageEffect* FakeStackHost::AddPackageEffect(const std::string& name, const std::string& path) {
    CEffectSubCategory* sub = library.AddSubCategory("Objects", "Animals", 1, "pzf", 0);
    auto effect = std::make_unique<TestPackageEffect>(sub, "Objects", name, path);
    TestPackageEffect* raw = effect.get();
    return library.AddEffect(std::move(effect)) ? raw : nullptr;
}
