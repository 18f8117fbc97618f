#pragma once
// One screen note: its attributes, and its window while it is shown (hiding destroys the
// window and keeps the note). The static members work on the whole set (NoteSet): the list,
// showing, hiding, deleting, toggling and sorting, the key events of the key hook, following
// the recording area, and loading and saving the set.
//
// Everything runs on the user-interface thread except MoveNotesWithArea and AreaCopy, which
// any thread may call (the capture loop calls MoveNotesWithArea on its timer thread).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "recorder/notes/CNoteAtt.h"
#include "recorder/notes/NoteSetData.h"

class NoteSet;
class NoteWindow;
class QWidget;

class CNoteDlg : public CNoteAtt {
public:
    // A new note from the template (Visible 0, no window), listed last; null when 256 notes
    // are listed already (the new-note command is greyed then).
    static CNoteDlg* Create();
    // Destroys the note: leaves the list, its window goes; posts the key-hook update 1.
    static void Delete(CNoteDlg* note);
    ~CNoteDlg();
    CNoteDlg(const CNoteDlg&) = delete;
    CNoteDlg& operator=(const CNoteDlg&) = delete;

    void Show(QWidget* parent = nullptr);
    void Hide();
    // Stores the raw text; a shown note shows it with its placeholders filled in.
    void SetText(const std::string& text);
    void SetDisplayText(const std::string& text, bool restartTimer);
    void SetBackColor(COLORREF colour);
    void SetFrameColor(COLORREF colour);
    void SetFrameWidth(int width);
    void SetNoteFont(const NoteFont& font, COLORREF textColour);
    void SetTopmost(int topmost);

    bool HasWindow() const { return window_ != nullptr; }
    NoteWindow* Window() const { return window_.get(); }
    const std::string& DisplayText() const { return displayText_; }
    uint64_t Serial() const { return serial_; }
    // The window's rectangle into PosSize, when there is a window.
    void RefreshPosSize();
    // A command of the note's context menu (the note the menu belongs to).
    void OnCommand(int id);
    // The window's reports.
    void OnTimer();
    void OnEditFinished(const std::string& text);
    void OnWindowResized();
    void OnUserMoved();
    // The settings command: the timer stops, the settings dialog runs, UsesKey is recomputed.
    void RunSettings();

    // ---- the set ----
    static NoteSet& Set();
    static int Count();
    static CNoteDlg* GetAt(int index);
    static int IndexOf(const CNoteDlg* note);
    static int GetShownCount();
    static bool NeedKeyHook();
    static void ShowAll();
    static void HideAll();
    static void DeleteAll(bool ask);
    static void ToggleAt(int index);
    static void EditAt(int index);
    static void SortByText();
    // A key event of the key hook (key data bit 31: released); modifiers Shift 1, Ctrl 2,
    // Alt 4. 0 lets the key pass, 1 swallows it.
    static int NotesOnKeyEvent(unsigned virtualKey, int64_t keyData, int modifiers);
    // The recording area moved: with `move`, the movable notes move by as much (on the
    // user-interface thread, posted); returns how many windows move. Any thread.
    static int MoveNotesWithArea(const RectLTRB& area, bool move);
    static RectLTRB AreaCopy();

    // The set as stored; shown notes' rectangles are taken from their windows.
    static NoteSetData Snapshot();
    // Replaces the set (all notes deleted, the template replaced, notes shown whose Visible
    // is set). False when no note was loaded.
    static bool ReplaceSet(const NoteSetData& set);
    static bool SaveNotesToRegistry();
    // Nothing changes when the notes key is missing.
    static bool LoadNotesFromRegistry();
    // The ".scn" file. Reading a file that cannot be read or is damaged changes nothing;
    // a failed save keeps the changed flag; both are false then and, with `tellUser`, show a
    // message naming the file. True when the file was read (even without notes) or written.
    static bool ReadScreenNotes(const std::string& path, bool tellUser = true);
    static bool WriteScreenNotes(const std::string& path, bool tellUser = true);
    // The save and load commands: file dialogs owned by `owner`.
    static void SaveCommand(QWidget* owner);
    static void LoadCommand(QWidget* owner);

    // Only Create makes notes.
    struct Key {
    private:
        Key() = default;
        friend class CNoteDlg;
    };
    explicit CNoteDlg(Key);

private:
    void DropWindow();
    void KillTimer();
    void RestartTimer();
    void Cascade();

    std::unique_ptr<NoteWindow> window_;
    std::string displayText_;
    uint64_t serial_ = 0;
};
