#include "recorder/notes/CNoteDlg.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMetaObject>
#include <algorithm>
#include <optional>
#include <cctype>

#include "platform/paint/LogFont.h"
#include "recorder/notes/CNoteSetDlg.h"
#include "recorder/notes/NoteGeometry.h"
#include "recorder/notes/NoteMenu.h"
#include "recorder/notes/NoteMessages.h"
#include "recorder/notes/NotePlaceholders.h"
#include "recorder/notes/NoteSet.h"
#include "recorder/notes/NoteWindow.h"
#include "recorder/notes/NotesRegistry.h"
#include "recorder/notes/ScreenNotesFile.h"

namespace {

// The note dialog's own font, which a note without a font takes.
NoteFont DialogFont() {
    NoteFont font;
    font.height = -11;
    font.weight = 400;
    font.SetFaceName("Tahoma");
    return font;
}

bool LessIgnoringAsciiCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

bool IsModifierKey(unsigned vk) { return (vk >= 16 && vk <= 18) || (vk >= 160 && vk <= 165); }

// "Screen notes (*.scn)|*.scn|All files (*.*)|*.*||" as Qt's name filters.
QStringList NameFilters(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) break;
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << (parts[i].contains(QLatin1Char('(')) ? parts[i] : parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    if (filters.isEmpty()) filters << QStringLiteral("*.scn");
    return filters;
}

std::string AskFileName(QWidget* owner, bool save) {
    QFileDialog dialog(owner);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("scn"));
    dialog.setNameFilters(NameFilters(CNoteDlg::Set().resources.String(notes::kStrFileFilter)));
    dialog.setObjectName(save ? QStringLiteral("SaveNotesDialog") : QStringLiteral("LoadNotesDialog"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first().toStdString();
}

// A move the capture thread posted: the note (when it still exists) goes there.
void ApplyFollowMove(uint64_t serial, RectLTRB rect) {
    NoteSet& set = CNoteDlg::Set();
    {
        auto copy = set.follow.lock();
        --copy->pendingMoves;
    }
    for (const auto& note : set.list)
        if (note->Serial() == serial) {
            note->PosSize = rect;
            if (note->HasWindow()) note->Window()->MoveTo(rect);
        }
}

}  // namespace

// ---- one note ----

CNoteDlg::CNoteDlg(Key) : serial_(Set().NextSerial()) {
    static_cast<CNoteAtt&>(*this) = Set().templ;
    Visible = 0;
}

CNoteDlg::~CNoteDlg() { DropWindow(); }

CNoteDlg* CNoteDlg::Create() {
    NoteSet& set = Set();
    if (set.list.size() >= NoteSet::kMaxNotes) return nullptr;
    set.list.push_back(std::make_unique<CNoteDlg>(Key()));
    set.MarkChanged();
    return set.list.back().get();
}

void CNoteDlg::Delete(CNoteDlg* note) {
    NoteSet& set = Set();
    const auto found = std::find_if(set.list.begin(), set.list.end(), [&](const auto& n) { return n.get() == note; });
    if (found == set.list.end()) return;
    std::unique_ptr<CNoteDlg> gone = std::move(*found);
    set.list.erase(found);
    gone.reset();
    set.PostKeyHookUpdate(1);
    set.MarkChanged();
}

void CNoteDlg::DropWindow() {
    if (!window_) return;
    window_->Detach();
    window_->hide();
    // The window may be handling one of its own events (its timer, a menu command).
    window_.release()->deleteLater();
    Visible = 0;
}

void CNoteDlg::KillTimer() {
    if (window_) window_->StopTimer();
}

void CNoteDlg::RestartTimer() {
    KillTimer();
    if (window_ && TimeChk != 0 && Timeout > 0) window_->StartTimer(Timeout);
}

void CNoteDlg::RefreshPosSize() {
    if (window_) PosSize = window_->WindowRect();
}

void CNoteDlg::Show(QWidget* parent) {
    NoteSet& set = Set();
    if (!window_) {
        window_ = std::make_unique<NoteWindow>(this, parent);
        Visible = 1;
        window_->SetTopmost(Topmost != 0);
        if (Font.height == 0) Font = DialogFont();
    }
    if (PosSize.width() >= 8 && PosSize.height() >= 9) window_->MoveTo(PosSize);
    RefreshPosSize();
    Cascade();
    SetNoteFont(Font, FontColor);
    window_->show();
    window_->LayOutControls();
    set.PostKeyHookUpdate(0);
    set.MarkChanged();
    RecomputeUsesKey();
    SetDisplayText(ExpandNotePlaceholders(Text, std::nullopt, set.resources), false);
    if (TimeChk != 0 && Timeout > 0) window_->StartTimer(Timeout);
}

void CNoteDlg::Cascade() {
    for (const auto& other : Set().list) {
        if (other.get() == this || !other->HasWindow()) continue;
        other->RefreshPosSize();
        if (other->PosSize == PosSize) {
            PosSize = NoteGeometry::Offset(PosSize, 8, 8);
            window_->MoveTo(PosSize);
        }
    }
}

void CNoteDlg::Hide() {
    KillTimer();
    RefreshPosSize();
    DropWindow();
    Set().PostKeyHookUpdate(0);
    Set().MarkChanged();
}

void CNoteDlg::SetText(const std::string& text) {
    Text = text;
    RecomputeUsesKey();
    // A shown note shows the new text with its placeholders filled in.
    SetDisplayText(ExpandNotePlaceholders(Text, std::nullopt, Set().resources), false);
    Set().MarkChanged();
}

void CNoteDlg::SetDisplayText(const std::string& text, bool restartTimer) {
    if (!window_) return;
    displayText_ = text;
    window_->SetDisplayText(QString::fromStdString(text));
    if (restartTimer) RestartTimer();
}

void CNoteDlg::SetBackColor(COLORREF colour) {
    BackColor = colour;
    if (window_) window_->update();
    Set().MarkChanged();
}

void CNoteDlg::SetFrameColor(COLORREF colour) {
    FrameColor = colour;
    if (window_) window_->update();
    Set().MarkChanged();
}

void CNoteDlg::SetFrameWidth(int width) {
    FrameWidth = width;
    if (window_) window_->update();
    Set().MarkChanged();
}

void CNoteDlg::SetNoteFont(const NoteFont& font, COLORREF textColour) {
    Font = font;
    FontColor = textColour;
    if (window_) {
        window_->SetNoteFont(LogFontToQFont(Font.ToLogFont()));
        window_->update();
    }
    Set().MarkChanged();
}

void CNoteDlg::SetTopmost(int topmost) {
    Topmost = topmost;
    if (window_) window_->SetTopmost(topmost != 0);
    Set().MarkChanged();
}

void CNoteDlg::OnTimer() {
    if (TimeChk == 2)
        SetDisplayText(ExpandNotePlaceholders(Text, std::nullopt, Set().resources), false);
    else
        Hide();
}

void CNoteDlg::OnEditFinished(const std::string& text) {
    Text = text;
    SetDisplayText(Text, false);
    RecomputeUsesKey();
    Set().MarkChanged();
}

void CNoteDlg::OnWindowResized() {
    if (window_) window_->LayOutControls();
    Set().MarkChanged();
}

void CNoteDlg::OnUserMoved() {
    RefreshPosSize();
    Set().RefreshFollowCopy();
}

void CNoteDlg::RunSettings() {
    KillTimer();
    CNoteSetDlg dialog(this);
    dialog.exec();
    RecomputeUsesKey();
}

void CNoteDlg::OnCommand(int id) {
    using namespace notes;
    QWidget* owner = window_.get();
    switch (id) {
        case kCmdHide: return Hide();
        case kCmdSettings: return RunSettings();
        case kCmdDuplicate: {
            CNoteDlg* copy = Create();
            if (!copy) return;
            static_cast<CNoteAtt&>(*copy) = *this;
            copy->Visible = 0;
            return copy->Show();
        }
        case kCmdDelete: return Delete(this);  // `this` is gone now
        default: break;
    }
    NoteMenu::RunSetCommand(id, owner);
}

// ---- the set ----

NoteSet& CNoteDlg::Set() {
    static NoteSet set;
    return set;
}

int CNoteDlg::Count() { return static_cast<int>(Set().list.size()); }

CNoteDlg* CNoteDlg::GetAt(int index) {
    if (index < 0 || index >= Count()) return nullptr;
    return Set().list[static_cast<size_t>(index)].get();
}

int CNoteDlg::IndexOf(const CNoteDlg* note) {
    for (int i = 0; i < Count(); ++i)
        if (GetAt(i) == note) return i;
    return -1;
}

int CNoteDlg::GetShownCount() {
    return static_cast<int>(std::count_if(Set().list.begin(), Set().list.end(), [](const auto& n) { return n->HasWindow(); }));
}

bool CNoteDlg::NeedKeyHook() {
    return std::any_of(Set().list.begin(), Set().list.end(),
                       [](const auto& n) { return n->HotKey != 0 || (n->Visible && n->UsesKey); });
}

void CNoteDlg::ShowAll() {
    for (int i = 0; i < Count(); ++i) GetAt(i)->Show();
    Set().MarkChanged();
}

void CNoteDlg::HideAll() {
    for (int i = 0; i < Count(); ++i) GetAt(i)->Hide();
}

void CNoteDlg::DeleteAll(bool ask) {
    NoteSet& set = Set();
    if (ask && !set.ask(set.resources.String(notes::kStrDeleteAllQuestion))) return;
    while (!set.list.empty()) set.list.pop_back();
    set.PostKeyHookUpdate(1);
    set.templ.SetDefaults();
    set.changed = false;
    set.RefreshFollowCopy();
}

void CNoteDlg::ToggleAt(int index) {
    if (index >= Count()) return SortByText();
    CNoteDlg* note = GetAt(index);
    if (!note) return;
    if (note->HasWindow() && note->Window()->isVisible())
        note->Hide();
    else
        note->Show();
    Set().PostKeyHookUpdate(0);
    Set().MarkChanged();
}

void CNoteDlg::EditAt(int index) {
    if (index >= Count()) return SortByText();
    CNoteDlg* note = GetAt(index);
    if (!note) return;
    note->Show();
    note->RunSettings();
}

void CNoteDlg::SortByText() {
    std::stable_sort(Set().list.begin(), Set().list.end(),
                     [](const auto& a, const auto& b) { return LessIgnoringAsciiCase(a->Text, b->Text); });
    Set().RefreshFollowCopy();
}

int CNoteDlg::NotesOnKeyEvent(unsigned virtualKey, int64_t keyData, int modifiers) {
    if (keyData & (int64_t(1) << 31)) return 0;
    NoteSet& set = Set();
    const int held = modifiers & (notes::kModShift | notes::kModCtrl | notes::kModAlt);
    std::optional<std::string> keyText;  // the same for every note: made for the first that shows it
    for (int i = 0; i < Count(); ++i) {
        CNoteDlg* note = GetAt(i);
        if (note->Visible && note->UsesKey) {
            if (!keyText) {
                keyText.emplace();
                if (held & notes::kModShift) *keyText += set.resources.String(notes::kStrShiftPlus);
                if (held & notes::kModCtrl) *keyText += set.resources.String(notes::kStrCtrlPlus);
                if (held & notes::kModAlt) *keyText += set.resources.String(notes::kStrAltPlus);
                if (!IsModifierKey(virtualKey)) *keyText += set.resources.KeyName(virtualKey, keyData);
            }
            note->SetDisplayText(ExpandNotePlaceholders(note->Text, *keyText, set.resources), true);
        }
        // The hot-key control adds the extended-key flag for some keys; it is no modifier.
        if (note->HotKey == virtualKey && (note->HotKeyMod & ~notes::kModExtended) == held) {
            ToggleAt(i);
            const bool shown = note->HasWindow();
            return ((shown && (note->PassKey & 1)) || (!shown && (note->PassKey & 2))) ? 0 : 1;
        }
    }
    return 0;
}

int CNoteDlg::MoveNotesWithArea(const RectLTRB& area, bool move) {
    const RectLTRB normalised = NoteGeometry::Normalised(area);
    NoteSet& set = Set();
    auto copy = set.follow.lock();
    int moved = 0;
    if (move) {
        const int dx = normalised.left - copy->area.left, dy = normalised.top - copy->area.top;
        // An area that did not move (the pointer still, or the area held at an edge) moves no
        // note: nothing is posted to the interface thread.
        QCoreApplication* app = dx != 0 || dy != 0 ? QCoreApplication::instance() : nullptr;
        for (auto& note : copy->movable) {
            note.rect = NoteGeometry::Offset(note.rect, dx, dy);
            if (note.hasWindow) ++moved;
            if (!app) continue;
            ++copy->pendingMoves;
            QMetaObject::invokeMethod(
                app, [serial = note.serial, rect = note.rect] { ApplyFollowMove(serial, rect); }, Qt::QueuedConnection);
        }
    }
    copy->area = normalised;
    return moved;
}

RectLTRB CNoteDlg::AreaCopy() { return Set().follow.lock()->area; }

// ---- stored forms ----

NoteSetData CNoteDlg::Snapshot() {
    NoteSetData data;
    data.templ = Set().templ;
    for (const auto& note : Set().list) {
        note->RefreshPosSize();
        data.notes.push_back(*note);
    }
    return data;
}

bool CNoteDlg::ReplaceSet(const NoteSetData& data) {
    NoteSet& set = Set();
    while (!set.list.empty()) set.list.pop_back();
    set.templ = data.templ;
    for (const CNoteAtt& stored : data.notes) {
        CNoteDlg* note = Create();
        if (!note) break;
        static_cast<CNoteAtt&>(*note) = stored;
        note->Visible = 0;
        note->RecomputeUsesKey();
        if (stored.Visible) note->Show();
    }
    set.PostKeyHookUpdate(1);
    set.changed = false;
    set.RefreshFollowCopy();
    return Count() > 0;
}

bool CNoteDlg::SaveNotesToRegistry() {
    if (!NotesRegistry::Save(registry::Root::CurrentUser, NotesRegistry::NotesKeyPath(), Snapshot())) return false;
    Set().changed = false;
    return true;
}

bool CNoteDlg::LoadNotesFromRegistry() {
    registry::RegistryKey key;
    if (key.open(registry::Root::CurrentUser, NotesRegistry::NotesKeyPath()) != registry::kSuccess) return false;
    return ReplaceSet(NotesRegistry::Load(registry::Root::CurrentUser, NotesRegistry::NotesKeyPath(), Set().templ,
                                          [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }));
}

bool CNoteDlg::ReadScreenNotes(const std::string& path, bool tellUser) {
    const auto outcome = ScreenNotesFile::ReadFile(path);
    if (!outcome.ok) {
        if (tellUser) Set().message("The screen notes of \"" + path + "\" were not loaded: " + outcome.problem + ".");
        return false;
    }
    ReplaceSet(outcome.set);
    return true;
}

bool CNoteDlg::WriteScreenNotes(const std::string& path, bool tellUser) {
    std::string error;
    if (!ScreenNotesFile::WriteFile(path, Snapshot(), &error)) {
        if (tellUser) Set().message("The screen notes could not be saved to \"" + path + "\": " + error);
        return false;
    }
    Set().changed = false;
    return true;
}

void CNoteDlg::SaveCommand(QWidget* owner) {
    const std::string path = AskFileName(owner, true);
    if (!path.empty()) WriteScreenNotes(path);
}

void CNoteDlg::LoadCommand(QWidget* owner) {
    NoteSet& set = Set();
    if (set.changed && set.ask(set.resources.String(notes::kStrSaveFirstQuestion))) SaveCommand(owner);
    const std::string path = AskFileName(owner, false);
    if (!path.empty()) ReadScreenNotes(path);
}
