#pragma once
// The main dialog's five settings pages in its tab tabSlots (area, hot keys, AVI file, sound,
// cursor), and what they ask of the dialog: resource strings, the global hot keys, the key
// table's names, the mouse hook and the dialog's message boxes. The dialog refreshes them
// after Defaults, after a recording and after every automation property setter.
// The user-interface thread only.
#include <QWidget>

#include <array>
#include <memory>

#include "recorder/notes/NotesAreaFollower.h"
#include "recorder/pages/PageHost.h"

class CQuorvaneDlg;
class CMyPropertyPage1;
class CMyPropertyPage2;
class CMyPropertyPage3;
class CSoundPage;
class CCursorDlg;

class SettingsPages : public PageHost {
public:
    // Puts the pages into `tabSlots` (tab 0 to 4).
    SettingsPages(CQuorvaneDlg& dialog, const std::array<QWidget*, 5>& tabSlots);
    // Deletes the pages first (the cursor page takes the mouse hook away).
    ~SettingsPages() override;

    void RefreshAll();
    // After the Defaults command: the file page's first compressor entry, then every page.
    void DefaultsApplied();
    // A second process's command 1005: with Ctrl held the region selection, with Shift the
    // window selection; else the area becomes the client area of X window `window` (rounded
    // to multiples of 4 with `SizeMult4`); nothing for an id that names no window.
    void AreaFromWindowCommand(uint64_t window);
    // After a recording: the area page shows the final corner, the file page the file name.
    void RecordingEnded();

    CMyPropertyPage2& areaPage() { return *area_; }
    CMyPropertyPage1& hotKeyPage() { return *hotKeys_; }
    CMyPropertyPage3& filePage() { return *file_; }
    CSoundPage& soundPage() { return *sound_; }
    CCursorDlg& cursorPage() { return *cursor_; }

    // PageHost
    std::string LoadString(int id) override;
    void RegisterHotKeys() override;
    void UnregisterHotKeys() override;
    void SetMouseHook() override;
    void ResetMouseHook() override;
    uint32_t VirtualKeyOfKeySym(unsigned long keysym) override;
    uint32_t KeyDataOfKey(unsigned keycode, unsigned long keysym) override;
    std::string KeyNameOfKeyData(uint32_t keyData) override;
    std::string KeyNameOfVirtualKey(uint32_t vk) override;
    QWidget* MainDialog() override;
    void ShowMessage(const std::string& text) override;
    NotesFollower* Notes() override { return &notes_; }

private:
    CQuorvaneDlg& dialog_;
    NotesAreaFollower notes_;
    std::unique_ptr<CMyPropertyPage2> area_;
    std::unique_ptr<CMyPropertyPage1> hotKeys_;
    std::unique_ptr<CMyPropertyPage3> file_;
    std::unique_ptr<CSoundPage> sound_;
    std::unique_ptr<CCursorDlg> cursor_;
};
