#pragma once
// Small effects that record what the stack does to them, and a host with a real catalogue
// whose main window records WM_EFFECT_SELECTED.
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/Messages.h"
#include "effects/BasePZFEffect.h"
#include "effects/EffectLibrary.h"
#include "pipeline/BaseVideoEffect.h"
#include "pipeline/IEffectStackHost.h"

// Calls in the order they happened, as "<effect>:<call>"; single-threaded tests only.
using CallLog = std::vector<std::string>;

// What a test effect answers and counts; shared by the plain and the package kind.
struct EffectProbe {
    int startResult = 1;
    int frameSizeResult = 1;
    std::deque<int> mouseAnswers;  // one per message, then 0
    int starts = 0;
    int stops = 0;
    std::vector<std::vector<int>> frameSizes;  // old w, old h, new w, new h
    std::atomic<int> frames{0};
    CallLog* log = nullptr;

    void Note(const std::string& effect, const std::string& call) {
        if (log) log->push_back(effect + ":" + call);
    }
};

class TestEffect : public CBaseVideoEffect {
public:
    TestEffect(CEffectSubCategory* subCategory, std::string group, std::string name, int zOrder)
        : CBaseVideoEffect(subCategory, std::move(group), std::move(name), "", 0, kBuiltInEffect, 0, zOrder) {}
    EffectProbe probe;

    int LoadPersistentSettings(CXmlProfile*) override { return 1; }
    int SavePersistentSettings(CXmlProfile*) override { return 1; }
    int Start() override;
    int Stop() override;
    int SetFrameSize(int oldWidth, int oldHeight, int newWidth, int newHeight) override;
    int ProcessFrame(const FrameView& frame) override;
    int OnMouseMessage(MessageId message, const FramePoint* point, uintptr_t keyFlags) override;
};

class TestPackageEffect : public CBasePZFEffect {
public:
    TestPackageEffect(CEffectSubCategory* subCategory, std::string group, std::string name, std::string path)
        : CBasePZFEffect(subCategory, std::move(group), std::move(name), "", 0, std::move(path), 0, kZOrderDefault) {}
    int LoadPersistentSettings(CXmlProfile*) override { return 1; }
    int SavePersistentSettings(CXmlProfile*) override { return 1; }
    int Start() override { return 1; }
    int Stop() override { return 1; }
    int ProcessFrame(const FrameView&) override { return 1; }
};

class FakeStackHost : public IEffectStackHost {
public:
    FakeStackHost();
    ~FakeStackHost();

    CEffectLibrary* GetEffectLibrary() override { return withLibrary ? &library : nullptr; }
    WindowHandle GetMainWindow() override;
    void CaptureMouse(WindowHandle window) override { captures.push_back("capture " + std::to_string(window)); }
    void ReleaseMouseCapture() override { captures.push_back("release"); }

    // A catalogue effect of category "Filters", sub-category `subCategory`, owned by the catalogue.
    TestEffect* AddEffect(const std::string& group, const std::string& name, int zOrder,
                          const std::string& subCategory = "Colors");
    TestPackageEffect* AddPackageEffect(const std::string& name, const std::string& path);
    // Closes the main window: later selections send nothing.
    void CloseMainWindow();

    CEffectLibrary library;
    bool withLibrary = true;
    // WM_EFFECT_SELECTED as (added, removed).
    std::vector<std::pair<CBaseVideoEffect*, CBaseVideoEffect*>> selected;
    std::vector<std::string> captures;
    // Runs inside the main window's handler of WM_EFFECT_SELECTED.
    std::function<void()> onSelected;

private:
    class Window;
    std::unique_ptr<Window> window_;
};
