#pragma once
// The main dialog's place in the recording tests: remembers what the engine asked of it.
#include <optional>
#include <string>
#include <vector>

#include "recorder/capture/RecorderHost.h"

class RecordingHost : public RecorderHost {
public:
    void RecordStateChanged(int state) override { states.push_back(state); }
    void RecordingFinished(const std::optional<HostText>& problem) override { finished.push_back(problem); }
    void ApplyWndHide(int wndHide, int) override { hidden = wndHide; }
    void ShowAfterRecording() override { ++shownAfter; }
    bool ExitAfterRecording() const override { return false; }
    void ShowMessage(const HostText& text) override { messages.push_back(text); }
    void SetStatusLine(const HostText& text) override { statusLines.push_back(text); }
    void RecordingIncomplete(const std::string& why) override { incomplete.push_back(why); }
    void ShowFrameRateInfo() override { ++frameRateInfo; }
    void RecordingEnded(int, int) override { ++ended; }
    void PostClose() override {}

    std::vector<int> states;
    std::vector<std::optional<HostText>> finished;  // what each stop's callers learn
    int hidden = 0;
    int shownAfter = 0;
    std::vector<HostText> messages;
    std::vector<HostText> statusLines;
    std::vector<std::string> incomplete;
    int frameRateInfo = 0;
    int ended = 0;
};
