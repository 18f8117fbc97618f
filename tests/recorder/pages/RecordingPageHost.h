#pragma once
// The main dialog's side of the pages for tests: resource strings from a small table of the
// texts the pages use, the calls the pages make (hot keys, mouse hook, messages, areas told
// to the notes) recorded in order, and the F-keys and letters as keys.
#include <map>
#include <string>
#include <vector>

#include "recorder/capture/NotesFollower.h"
#include "recorder/pages/PageHost.h"

class RecordingNotes : public NotesFollower {
public:
    bool HasNotes() override { return true; }
    bool FollowArea(const RectLTRB& area, bool move) override {
        areas.push_back(area);
        moved.push_back(move);
        return false;
    }
    std::vector<RectLTRB> areas;
    std::vector<bool> moved;
};

class RecordingPageHost : public PageHost {
public:
    std::string LoadString(int id) override {
        static const std::map<int, std::string> texts = {
            {109, "Pause hot key"}, {110, "Start hot key"}, {111, "Single-frame hot key"},
            {112, "Shift+"},        {113, "Ctrl+"},         {114, "Alt+"},
            {115, "(none)"},        {128, "Panning hot key"}, {134, "By colour depth"},
            {135, "No compression"}, {184, "same rates"},    {185, "other rates"},
            {186, "Default device"}, {220, "8 bits"},        {221, "16 bits"},
            {224, "8000"},          {225, "11025"},         {226, "22050"},
            {227, "44100"},         {229, "Mono"},          {230, "Stereo"},
        };
        const auto found = texts.find(id);
        return found == texts.end() ? std::string() : found->second;
    }
    void RegisterHotKeys() override { calls.push_back("RegisterHotKeys"); }
    void UnregisterHotKeys() override { calls.push_back("UnregisterHotKeys"); }
    void SetMouseHook() override { calls.push_back("SetMouseHook"); }
    void ResetMouseHook() override { calls.push_back("ResetMouseHook"); }
    uint32_t VirtualKeyOfKeySym(unsigned long keysym) override {
        if (keysym >= 0xFFBE && keysym <= 0xFFC9) return uint32_t(0x70 + keysym - 0xFFBE);  // F1..F12
        if (keysym >= 'a' && keysym <= 'z') return uint32_t(keysym - 'a' + 'A');
        if (keysym == 0xFF08) return 0x08;  // BackSpace
        return 0;
    }
    uint32_t KeyDataOfKey(unsigned keycode, unsigned long) override { return ((keycode - 8) & 0xFF) << 16 | 1; }
    std::string KeyNameOfKeyData(uint32_t keyData) override {
        const unsigned keycode = ((keyData >> 16) & 0xFF) + 8;
        if (keycode >= 67 && keycode <= 76) return "F" + std::to_string(keycode - 66);
        if (keycode == 50) return "Shift";
        return {};
    }
    std::string KeyNameOfVirtualKey(uint32_t vk) override {
        if (vk >= 0x70 && vk <= 0x7B) return "F" + std::to_string(vk - 0x6F);
        return vk >= 'A' && vk <= 'Z' ? std::string(1, char(vk)) : std::string();
    }
    QWidget* MainDialog() override { return nullptr; }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    NotesFollower* Notes() override { return &notes; }

    std::vector<std::string> calls;
    std::vector<std::string> messages;
    RecordingNotes notes;
};
