#pragma once
// What the capture engine needs of the main dialog: the state display, the dialog's
// visibility during and after a recording, its message boxes and status line, the
// frame-rate dialog, and the end of a run started to record once ("-recx"). Texts reach it as
// a resource string number with its arguments, or as a text of their own.
// The engine calls every operation on the user-interface thread.
#include <optional>
#include <string>
#include <vector>

struct HostText {
    int stringId = 0;                    // a resource string, filled with `arguments`
    std::vector<std::string> arguments;
    std::string text;                    // used when stringId is 0
    std::string note;                    // a sentence added after the text, when not empty

    static HostText String(int id, std::vector<std::string> arguments = {}) { return {id, std::move(arguments), {}, {}}; }
    static HostText Text(std::string text) { return {0, {}, std::move(text), {}}; }
};

class RecorderHost {
public:
    virtual ~RecorderHost() = default;
    // The record state changed (0 idle, 1 recording, 2 paused): refresh the display.
    virtual void RecordStateChanged(int state) = 0;
    // A stop began: the writer finishes the file, and the state stays what it was until it
    // is whole (RecordStateChanged(0) follows).
    virtual void RecordingFinishing() {}
    // The file of the take that ended is whole (`problem` empty), or why it is not. After
    // RecordStateChanged(0), before the result and its messages.
    virtual void RecordingFinished(const std::optional<HostText>& problem) { (void)problem; }
    // A recording started: `WndHide` 1048 minimises the dialog, 1049 and 1050 also hide it
    // unless the recording starts paused (`startState` 2); other values change nothing.
    virtual void ApplyWndHide(int wndHide, int startState) = 0;
    // A recording stops and the program goes on: the dialog comes back (while the file is
    // finished).
    virtual void ShowAfterRecording() = 0;
    // True when the program ends after this recording.
    virtual bool ExitAfterRecording() const = 0;
    virtual void ShowMessage(const HostText& text) = 0;
    // Status line 1075 (underlining off).
    virtual void SetStatusLine(const HostText& text) = 0;
    // A recording was made without all that was asked for (the sound did not start or ended
    // early): `why` is the sentence the result line (if given) carries. After the result.
    virtual void RecordingIncomplete(const std::string& why) = 0;
    // The frame-rate dialog, modally, after a stop forced by dropped frames.
    virtual void ShowFrameRateInfo() = 0;
    // The idle look again (title, buttons, pages, hot key 3 unregistered); the area page
    // shows the final corner, which auto-pan may have moved.
    virtual void RecordingEnded(int startX, int startY) = 0;
    // Ends the program (WM_CLOSE posted) after a recording that was to be the last.
    virtual void PostClose() = 0;
};
