#include "recorder/capture/harness/ConsoleRecorderHost.h"

#include <cstdio>
#include <string>

namespace {

std::string FormatWithoutNote(const HostText& text) {
    auto argument = [&](size_t index) { return index < text.arguments.size() ? text.arguments[index] : ""; };
    switch (text.stringId) {
        case 0: return text.text;
        case 117: return "The reserve file " + argument(0) + " cannot be created.";
        case 120: return "Frames written: " + argument(0) + ", dropped: " + argument(1);
        case 171: return "Writing the sound failed.";
        default: return "Message " + std::to_string(text.stringId);
    }
}

}  // namespace

std::string FormatHostText(const HostText& text) {
    const std::string formatted = FormatWithoutNote(text);
    return text.note.empty() ? formatted : formatted + " " + text.note;
}

void ConsoleRecorderHost::ShowMessage(const HostText& text) {
    failed_ = true;
    std::fprintf(stderr, "zorvex2-capture: %s\n", FormatHostText(text).c_str());
}

void ConsoleRecorderHost::SetStatusLine(const HostText& text) {
    std::fprintf(stderr, "zorvex2-capture: %s\n", FormatHostText(text).c_str());
}

void ConsoleRecorderHost::RecordingIncomplete(const std::string&) {
    failed_ = true;  // the status line has said why
}

void ConsoleRecorderHost::ShowFrameRateInfo() {
    failed_ = true;
    std::fprintf(stderr, "zorvex2-capture: too many dropped frames; the recording was stopped\n");
}
