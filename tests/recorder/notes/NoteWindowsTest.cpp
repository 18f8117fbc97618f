// The note windows and the note set, offscreen: geometry, painting, menus, placeholders,
// key events, following the area, loading and saving, and the settings dialog.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFocusEvent>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <map>

#include "platform/paint/LogFont.h"
#include "recorder/notes/CNoteDlg.h"
#include "recorder/notes/CNoteSetDlg.h"
#include "recorder/notes/NoteGeometry.h"
#include "recorder/notes/NoteMenu.h"
#include "recorder/notes/NoteMessages.h"
#include "recorder/notes/NotePlaceholders.h"
#include "recorder/notes/NoteSet.h"
#include "recorder/notes/NoteWindow.h"
#include "recorder/notes/ScreenNotesFile.h"
#include "platform/SafeFile.h"
#include "tests/common/TestSupport.h"

namespace {

using H = NoteGeometry::Hit;

// The hot-key field as the dialog sees it, over a plain line edit.
class TestHotKeyField : public NoteHotKeyField {
public:
    explicit TestHotKeyField(QWidget* parent) : edit_(parent) {}
    QWidget* Widget() override { return &edit_; }
    void SetHotKey(uint32_t vk, uint32_t mods) override {
        vk_ = vk;
        mods_ = mods;
        if (changed_) changed_();
    }
    uint32_t VirtualKey() const override { return vk_; }
    uint32_t Modifiers() const override { return mods_; }
    void SetChangeHandler(std::function<void()> handler) override { changed_ = std::move(handler); }

private:
    QLineEdit edit_;
    uint32_t vk_ = 0, mods_ = 0;
    std::function<void()> changed_;
};

class NoteWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        NoteSet& set = CNoteDlg::Set();
        CNoteDlg::DeleteAll(false);
        CNoteDlg::MoveNotesWithArea({}, false);
        set.resources.string = [](int n) {
            static const std::map<int, std::string> strings = {
                {112, "Shift+"}, {113, "Ctrl+"}, {114, "Alt+"}, {191, "Sort"},   {193, "Insert..."},
                {194, "Date"},   {195, "Time"},  {196, "()"},   {206, "%date%"}, {207, "%time%"}};
            const auto found = strings.find(n);
            return found == strings.end() ? std::string() : found->second;
        };
        set.resources.keyName = [](unsigned vk, int64_t) { return vk == 0x74 ? std::string("F5") : "K" + std::to_string(vk); };
        set.resources.aviFileName = [this] { return aviName; };
        set.resources.makeHotKeyField = [](QWidget* parent) { return std::make_unique<TestHotKeyField>(parent); };
        set.resources.menu = [](int) {
            return std::vector<NoteMenuItem>{{0, 0, true, "Notes"},        {1, 32772, false, "Hide"},
                                             {1, 32773, false, "Settings"}, {1, 0, false, ""},
                                             {1, 0, true, "Show or hide"},  {2, 32777, false, "(none)"},
                                             {1, 0, true, "Edit"},          {2, 33034, false, "(none)"},
                                             {1, 33295, false, "New note"}};
        };
        set.message = [this](const std::string& text) { messages.push_back(text); };
        set.ask = [](const std::string&) { return true; };
    }
    void TearDown() override {
        CNoteDlg::DeleteAll(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static CNoteDlg* Shown(const std::string& text, RectLTRB rect = {}) {
        CNoteDlg* note = CNoteDlg::Create();
        note->Text = text;
        note->PosSize = rect;
        note->Show();
        return note;
    }

    std::string aviName;
    std::vector<std::string> messages;
};

TEST_F(NoteWindowsTest, HitTestAndFrameGeometry) {
    const RectLTRB w{100, 200, 300, 260};
    const struct {
        int x, y;
        H hit;
    } hits[] = {{299, 259, H::BottomRight}, {292, 252, H::BottomRight}, {291, 252, H::Caption}, {299, 200, H::TopRight},
                {100, 200, H::TopLeft},     {107, 207, H::TopLeft},     {100, 259, H::BottomLeft}, {150, 203, H::Top},
                {150, 204, H::Caption},     {150, 256, H::Bottom},      {103, 230, H::Left},     {296, 230, H::Right},
                {295, 230, H::Caption}};
    for (const auto& c : hits) EXPECT_EQ(NoteGeometry::HitTest(w, c.x, c.y), c.hit) << c.x << "," << c.y;
    EXPECT_EQ(NoteGeometry::FrameRect(100, 50, 0), (RectLTRB{0, 0, 101, 51}));
    EXPECT_EQ(NoteGeometry::FrameRect(100, 50, 3), (RectLTRB{1, 1, 99, 49}));
    EXPECT_EQ(NoteGeometry::FrameRect(100, 50, 4), (RectLTRB{2, 2, 99, 49}));
    EXPECT_EQ(NoteGeometry::TextRect(100, 50, 3), (RectLTRB{6, 3, 94, 47}));
}

TEST_F(NoteWindowsTest, PaintsFrameBackgroundAndText) {
    CNoteDlg* note = CNoteDlg::Create();
    note->Text = "WWWW";
    note->PosSize = {10, 10, 130, 70};
    note->BackColor = RGB(255, 255, 0);
    note->FrameColor = RGB(255, 0, 0);
    note->FrameWidth = 3;
    note->FontColor = RGB(0, 0, 255);
    note->Font.height = -20;
    note->Font.SetFaceName("DejaVu Sans");
    note->Show();
    const QImage image = note->Window()->grab().toImage();
    ASSERT_EQ(image.size(), QSize(120, 60));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(2, 30), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(3, 30), QColor(255, 255, 0));
    EXPECT_EQ(image.pixelColor(119, 59), QColor(255, 0, 0));
    int blue = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x) blue += image.pixelColor(x, y).blue() > 200 && image.pixelColor(x, y).red() < 60;
    EXPECT_GT(blue, 20);
    note->SetFrameWidth(0);
    EXPECT_EQ(note->Window()->grab().toImage().pixelColor(0, 0), QColor(255, 255, 0));
}

TEST_F(NoteWindowsTest, ShowCascadesAndIgnoresTinyRectangles) {
    CNoteDlg* first = Shown("a");
    CNoteDlg* second = Shown("b");
    CNoteDlg* third = Shown("c");
    const QRect t = NoteWindow::kTemplateGeometry;
    EXPECT_EQ(first->PosSize, (RectLTRB{t.x(), t.y(), t.x() + t.width(), t.y() + t.height()}));
    EXPECT_EQ(second->PosSize, NoteGeometry::Offset(first->PosSize, 8, 8));
    EXPECT_EQ(third->PosSize, NoteGeometry::Offset(first->PosSize, 16, 16));
    CNoteDlg* narrow = Shown("d", {500, 500, 507, 600});
    EXPECT_EQ(narrow->PosSize.width(), t.width());
    CNoteDlg* low = Shown("e", {600, 600, 700, 608});
    EXPECT_EQ(low->PosSize.height(), t.height());
    CNoteDlg* placed = Shown("f", {600, 600, 608, 609});
    EXPECT_EQ(placed->PosSize, (RectLTRB{600, 600, 608, 609}));
    EXPECT_EQ(CNoteDlg::GetShownCount(), 6);
    placed->Hide();
    EXPECT_FALSE(placed->HasWindow());
    EXPECT_EQ(placed->Visible, 0);
    EXPECT_EQ(placed->PosSize, (RectLTRB{600, 600, 608, 609}));
}

TEST_F(NoteWindowsTest, At256NotesCreationIsRefused) {
    for (int i = 0; i < 256; ++i) ASSERT_NE(CNoteDlg::Create(), nullptr);
    EXPECT_EQ(CNoteDlg::Create(), nullptr);
    EXPECT_EQ(CNoteDlg::Count(), 256);
    CNoteDlg::Delete(CNoteDlg::GetAt(0));
    EXPECT_NE(CNoteDlg::Create(), nullptr);
}

TEST_F(NoteWindowsTest, MenusLabelsAndSorting) {
    const std::string forty(40, 'x');
    Shown("Banana");
    CNoteDlg::Create()->Text = forty + "y";
    CNoteDlg::Create()->Text = "apple";
    CNoteDlg::Create()->Text = forty;
    QMenu menu;
    BuildNotesMenu(&menu, notes::kCmdToggleFirst);
    const auto actions = menu.actions();
    ASSERT_EQ(actions.size(), 6);
    EXPECT_EQ(actions[0]->text(), "Banana");
    EXPECT_TRUE(actions[0]->isChecked());
    EXPECT_FALSE(actions[2]->isChecked());
    EXPECT_EQ(actions[1]->text().toStdString(), forty + "...");
    EXPECT_EQ(actions[3]->text().toStdString(), forty);
    EXPECT_TRUE(actions[4]->isSeparator());
    EXPECT_EQ(actions[5]->text(), "Sort");
    EXPECT_EQ(actions[5]->data().toInt(), notes::kCmdToggleFirst + 4);

    CNoteDlg* first = CNoteDlg::GetAt(0);
    first->OnCommand(notes::kCmdEditFirst + 4);  // the sort item of the edit list
    EXPECT_EQ(CNoteDlg::GetAt(0)->Text, "apple");
    EXPECT_EQ(CNoteDlg::GetAt(1)->Text, "Banana");

    QMenu context;
    NoteMenu::Build(context, CNoteDlg::Set().resources.menu(155), 0, false);
    const auto items = context.actions();
    ASSERT_EQ(items.size(), 6);
    EXPECT_EQ(items[3]->menu()->actions().size(), 6);
    EXPECT_EQ(items[3]->menu()->actions()[0]->data().toInt(), notes::kCmdToggleFirst);
    EXPECT_EQ(items[4]->menu()->actions()[1]->data().toInt(), notes::kCmdEditFirst + 1);
    EXPECT_TRUE(items[5]->isEnabled());
}

TEST_F(NoteWindowsTest, PlaceholdersAreReplacedInOnePass) {
    NoteResources& resources = CNoteDlg::Set().resources;
    aviName = "/tmp/takes/%date%-3.avi";
    EXPECT_EQ(ExpandNotePlaceholders("Take %file%", std::nullopt, resources), "Take %date%-3");
    EXPECT_EQ(ExpandNotePlaceholders("%path%", std::nullopt, resources), aviName);
    CNoteDlg* note = Shown("");
    note->SetText("Take %file%");  // a shown note shows the text filled in
    EXPECT_EQ(note->DisplayText(), "Take %date%-3");
    EXPECT_EQ(note->Text, "Take %file%");
    EXPECT_EQ(ExpandNotePlaceholders("[%key%] %KEY% %uname", std::string("F9"), resources), "[F9] %KEY% %uname");
    EXPECT_EQ(ExpandNotePlaceholders("%key%", std::nullopt, resources), "");
    EXPECT_EQ(ExpandNotePlaceholders("%uname%", std::nullopt, resources), NotePlaceholders::UserName());
    EXPECT_FALSE(NotePlaceholders::UserName().empty());
    EXPECT_EQ(ExpandNotePlaceholders("%date%", std::nullopt, resources).find('%'), std::string::npos);
}

TEST_F(NoteWindowsTest, KeyEventsShowKeyTextsAndToggleHotKeyNotes) {
    EXPECT_FALSE(CNoteDlg::NeedKeyHook());
    CNoteDlg* label = Shown("Key: %key%");
    EXPECT_TRUE(CNoteDlg::NeedKeyHook());
    EXPECT_EQ(CNoteDlg::NotesOnKeyEvent(0x74, 0x003F0001, notes::kModShift | notes::kModCtrl), 0);
    EXPECT_EQ(label->DisplayText(), "Key: Shift+Ctrl+F5");
    CNoteDlg::NotesOnKeyEvent(16, 0x002A0001, notes::kModShift);
    EXPECT_EQ(label->DisplayText(), "Key: Shift+");
    CNoteDlg::NotesOnKeyEvent(0x41, int64_t(0xC01E0001), 0);  // released: nothing
    EXPECT_EQ(label->DisplayText(), "Key: Shift+");

    CNoteDlg* first = CNoteDlg::Create();
    first->HotKey = 0x78;  // F9
    CNoteDlg* second = CNoteDlg::Create();
    second->HotKey = 0x78;
    struct Case {
        int passKey;
        int result;
        bool shown;
    } cases[] = {{0, 1, true}, {0, 1, false}, {1, 0, true}, {1, 1, false}, {2, 1, true}, {2, 0, false}, {3, 0, true}};
    for (const auto& c : cases) {
        first->PassKey = c.passKey;
        EXPECT_EQ(CNoteDlg::NotesOnKeyEvent(0x78, 0x00430001, 0), c.result) << c.passKey;
        EXPECT_EQ(first->HasWindow(), c.shown);
        EXPECT_FALSE(second->HasWindow());
    }
    EXPECT_EQ(CNoteDlg::NotesOnKeyEvent(0x78, 0x00430001, notes::kModCtrl), 0);  // other modifiers
    // The extended-key flag of the hot-key control is no modifier.
    first->HotKey = 0x2E;
    first->HotKeyMod = notes::kModCtrl | notes::kModExtended;
    first->PassKey = 0;
    const bool before = first->HasWindow();
    EXPECT_EQ(CNoteDlg::NotesOnKeyEvent(0x2E, 0x01530001, notes::kModCtrl), 1);
    EXPECT_NE(first->HasWindow(), before);
    label->Hide();
    first->HotKey = second->HotKey = 0;
    EXPECT_FALSE(CNoteDlg::NeedKeyHook());
}

TEST_F(NoteWindowsTest, MoveNotesWithArea) {
    CNoteDlg* movable = Shown("m", {100, 100, 200, 150});
    movable->Movable = 1;
    CNoteDlg* hidden = CNoteDlg::Create();
    hidden->Movable = 1;
    hidden->PosSize = {0, 0, 50, 50};
    CNoteDlg* fixed = Shown("f", {300, 300, 400, 350});
    CNoteDlg::Set().RefreshFollowCopy();
    EXPECT_EQ(CNoteDlg::MoveNotesWithArea({320, 240, 0, 0}, false), 0);
    EXPECT_EQ(CNoteDlg::AreaCopy(), (RectLTRB{0, 0, 320, 240}));
    EXPECT_EQ(CNoteDlg::MoveNotesWithArea({10, 20, 330, 260}, true), 1);
    EXPECT_EQ(CNoteDlg::MoveNotesWithArea({15, 20, 335, 260}, true), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(movable->Window()->WindowRect(), (RectLTRB{115, 120, 215, 170}));
    EXPECT_EQ(movable->PosSize, (RectLTRB{115, 120, 215, 170}));
    EXPECT_EQ(hidden->PosSize, (RectLTRB{15, 20, 65, 70}));
    EXPECT_EQ(fixed->PosSize, (RectLTRB{300, 300, 400, 350}));
    // A note deleted while its move is on the way is simply not found.
    CNoteDlg::MoveNotesWithArea({20, 20, 340, 260}, true);
    CNoteDlg::Delete(movable);
    QCoreApplication::processEvents();
    EXPECT_EQ(CNoteDlg::Count(), 2);
}

TEST_F(NoteWindowsTest, EditingInPlaceKeepsPlaceholdersUnexpanded) {
    CNoteDlg* note = Shown("old");
    note->Window()->activateWindow();
    note->Window()->StartEditing();
    ASSERT_TRUE(note->Window()->IsEditing());
    EXPECT_EQ(note->Window()->Editor()->toPlainText(), "old");
    note->Window()->Editor()->setPlainText("new %date%\nline");
    QFocusEvent focusOut(QEvent::FocusOut);  // the offscreen platform moves no focus
    QCoreApplication::sendEvent(note->Window()->Editor(), &focusOut);
    EXPECT_FALSE(note->Window()->IsEditing());
    EXPECT_EQ(note->Text, "new %date%\r\nline");
    EXPECT_EQ(note->DisplayText(), "new %date%\r\nline");
}

TEST_F(NoteWindowsTest, ReadingAndSavingFiles) {
    testsupport::TempFolder folder;
    Shown("kept");
    CNoteDlg::Set().changed = true;
    const std::string damaged = folder.file("damaged.scn");
    ASSERT_TRUE(platform::WriteFileSafely(damaged, "BeginScreenNotes\r\n"));
    EXPECT_FALSE(CNoteDlg::ReadScreenNotes(damaged));
    EXPECT_EQ(CNoteDlg::Count(), 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(damaged), std::string::npos);

    const std::string locked = folder.file("locked");
    ASSERT_EQ(::mkdir(locked.c_str(), 0500), 0);
    // A folder root may write to anyway: then a write that fails half-way, as on a full disk.
    if (::geteuid() == 0) platform::testing::FailNextSafeWrites(1);
    EXPECT_FALSE(CNoteDlg::WriteScreenNotes(locked + "/set.scn"));
    EXPECT_TRUE(CNoteDlg::Set().changed);
    EXPECT_EQ(messages.size(), 2u);
    const std::string good = folder.file("set.scn");
    ASSERT_TRUE(CNoteDlg::WriteScreenNotes(good));
    EXPECT_FALSE(CNoteDlg::Set().changed);
    CNoteDlg::Create()->Text = "extra";
    ASSERT_TRUE(CNoteDlg::ReadScreenNotes(good));
    ASSERT_EQ(CNoteDlg::Count(), 1);
    EXPECT_EQ(CNoteDlg::GetAt(0)->Text, "kept");
    EXPECT_TRUE(CNoteDlg::GetAt(0)->HasWindow());

    ASSERT_TRUE(CNoteDlg::SaveNotesToRegistry());
    CNoteDlg::DeleteAll(false);
    ASSERT_TRUE(CNoteDlg::LoadNotesFromRegistry());
    EXPECT_EQ(CNoteDlg::GetAt(0)->Text, "kept");
    EXPECT_TRUE(CNoteDlg::GetAt(0)->HasWindow());
}

TEST_F(NoteWindowsTest, SettingsDialogApply) {
    CNoteDlg* note = Shown("text", {100, 100, 300, 160});
    {
        CNoteSetDlg dialog(note);
        EXPECT_FALSE(dialog.PlaceTop().isEnabled());  // no area known yet
        EXPECT_FALSE(dialog.PassWhenShown().isEnabled());
        EXPECT_EQ(dialog.Placeholders().count(), 3);
        dialog.TimerBox().click();
        EXPECT_TRUE(dialog.HideAction().isChecked());
        dialog.Seconds().setText("2.5");
        dialog.FrameWidth().setText("17");
        EXPECT_FALSE(dialog.Apply());
        EXPECT_EQ(messages.size(), 1u);
        EXPECT_EQ(note->Timeout, 2000);
        EXPECT_EQ(note->TimeChk, 0);
        dialog.FrameWidth().setText("4");
        dialog.HotKey()->SetHotKey(0x78, notes::kModCtrl);
        EXPECT_TRUE(dialog.PassWhenShown().isEnabled());
        dialog.PassWhenHidden().setChecked(true);
        dialog.MakeTemplate().setChecked(true);
        dialog.backColor = RGB(1, 2, 3);
        dialog.TextEdit().setPlainText("two\nlines");
        ASSERT_TRUE(dialog.Apply());
        EXPECT_EQ(note->Timeout, 2500);
        EXPECT_EQ(note->TimeChk, 1);
        EXPECT_EQ(note->FrameWidth, 4);
        EXPECT_EQ(note->HotKey, 0x78);
        EXPECT_EQ(note->PassKey, 2);
        EXPECT_EQ(note->Text, "two\r\nlines");
        EXPECT_TRUE(note->Window()->TimerActive());
        dialog.HotKey()->SetHotKey(0, 0);
        EXPECT_FALSE(dialog.PassWhenHidden().isEnabled());
        dialog.Seconds().setText("0.0004");
        ASSERT_TRUE(dialog.Apply());
        EXPECT_EQ(note->Timeout, 0);
    }
    CNoteDlg* fresh = Shown("");
    EXPECT_EQ(fresh->BackColor, RGB(1, 2, 3));
    EXPECT_EQ(fresh->FrameWidth, 4);
    EXPECT_EQ(fresh->TimeChk, 1);
    EXPECT_EQ(fresh->HotKey, 0x78);
    EXPECT_EQ(fresh->Text, "");
    const QRect t = NoteWindow::kTemplateGeometry;
    EXPECT_EQ(fresh->PosSize.left, t.x());

    CNoteDlg::MoveNotesWithArea({50, 60, 450, 360}, false);
    CNoteSetDlg placing(note);
    ASSERT_TRUE(placing.PlaceTop().isEnabled());
    placing.PlaceBottom().click();
    placing.PlaceTop().click();
    EXPECT_FALSE(placing.PlaceBottom().isChecked());
    ASSERT_TRUE(placing.Apply());
    EXPECT_EQ(note->PosSize, (RectLTRB{50, 60, 450, 120}));
    placing.PlaceBottom().click();
    ASSERT_TRUE(placing.Apply());
    EXPECT_EQ(note->PosSize, (RectLTRB{50, 300, 450, 360}));
}

TEST_F(NoteWindowsTest, SettingsDialogStaysOnTheNotesScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    CNoteDlg* note = Shown("edge", {screen.right() - 60, 100, screen.right() + 1, 160});
    CNoteSetDlg dialog(note);
    EXPECT_EQ(dialog.pos().x() + dialog.sizeHint().expandedTo(dialog.minimumSizeHint()).width(), screen.x() + screen.width());
    EXPECT_EQ(dialog.pos().y(), 120);
}

}  // namespace
