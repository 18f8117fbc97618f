#pragma once
// The main dialog's stand-in for the harness program: messages and the status line go to
// standard error, the dialog's looks are not there. The user-interface thread.
#include "recorder/capture/RecorderHost.h"

class ConsoleRecorderHost : public RecorderHost {
public:
    void RecordStateChanged(int) override {}
    void ApplyWndHide(int, int) override {}
    void ShowAfterRecording() override {}
    bool ExitAfterRecording() const override { return false; }
    void ShowMessage(const HostText& text) override;
    void SetStatusLine(const HostText& text) override;
    void RecordingIncomplete(const std::string& why) override;
    void ShowFrameRateInfo() override;
    void RecordingEnded(int, int) override {}
    void PostClose() override {}

    bool failed() const { return failed_; }

private:
    bool failed_ = false;
};

// The text of a message: the harness's own texts of the resource strings the engine uses.
std::string FormatHostText(const HostText& text);
