// The settings pages on Qt's offscreen platform, over real settings and a host that records
// what the pages ask of the main dialog.
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>


#include "platform/paint/ColorRef.h"
#include "platform/registry/RegistryKey.h"
#include "recorder/avi/AviFormat.h"
#include "recorder/settings/SettingsStore.h"
#include "recorder/capture/CWaveInDevice.h"
#include "recorder/capture/VideoCompressor.h"
#include "recorder/notes/CNoteDlg.h"
#include "recorder/notes/NoteMenu.h"
#include "recorder/notes/NoteSet.h"
#include "recorder/pages/CCursorDlg.h"
#include "recorder/pages/CHkDlg.h"
#include "recorder/pages/CMyPropertyPage1.h"
#include "recorder/pages/CMyPropertyPage2.h"
#include "recorder/pages/CMyPropertyPage3.h"
#include "recorder/pages/CSoundPage.h"
#include "recorder/pages/CompressorConfigDialog.h"
#include "recorder/pages/HotKeyEdit.h"
#include "recorder/pages/HotKeyFlags.h"
#include "tests/common/TestSupport.h"
#include "tests/recorder/pages/RecordingPageHost.h"

namespace {

template <typename W>
W* Control(QWidget* page, int id) {
    W* widget = page->findChild<W*>(QString::number(id));
    EXPECT_NE(widget, nullptr) << id;
    return widget;
}

// Types `text` into a field as the user would and leaves it with Enter.
void Type(QLineEdit* field, const QString& text, bool leave = true) {
    field->clear();
    QTest::keyClicks(field, text);
    if (leave) QTest::keyClick(field, Qt::Key_Return);
}

// Runs `action` on the modal dialog that the next call opens.
void OnModal(std::function<void(QWidget*)> action) {
    QTimer::singleShot(0, [action] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        action(modal);
    });
}

QKeyEvent KeyPress(int key, Qt::KeyboardModifiers held, unsigned keycode, unsigned long keysym) {
    return QKeyEvent(QEvent::KeyPress, key, held, keycode, quint32(keysym), 0);
}

constexpr unsigned kKeycodeF5 = 71;
constexpr unsigned long kKeysymF5 = 0xFFC2;

class Pages : public testing::Test {
protected:
    RecorderSettings settings;
    RecordingPageHost host;
};

}  // namespace

TEST_F(Pages, SizesRoundToMultiplesOf4AndNeverToNothing) {
    const std::pair<int, int> cases[] = {{319, 320}, {321, 320}, {322, 320}, {323, 324}, {320, 320},
                                         {1, 4},     {2, 4},     {3, 4},     {0, 0},     {-3, -3}, {32767, 32764}};
    for (auto [in, out] : cases) EXPECT_EQ(CMyPropertyPage2::RoundToMultipleOf4(in), out) << in;
}

TEST_F(Pages, AreaPageRefreshRoundsAndMendsTheHidingChoice) {
    settings.Width = 321;
    settings.Height = 2;
    settings.WndHide = 1234;
    CMyPropertyPage2 page(settings, host);
    EXPECT_EQ(settings.Width, 320);
    EXPECT_EQ(settings.Height, 4);
    EXPECT_EQ(Control<QLineEdit>(&page, 1025)->text(), "320");
    EXPECT_EQ(settings.WndHide, 1048);
    EXPECT_TRUE(Control<QRadioButton>(&page, 1048)->isChecked());
    Control<QRadioButton>(&page, 1050)->click();
    EXPECT_EQ(settings.WndHide, 1050);
}

TEST_F(Pages, AreaFieldsStoreRoundRefuseAndTellTheNotes) {
    CMyPropertyPage2 page(settings, host);
    Type(Control<QLineEdit>(&page, 1023), "-40");
    Type(Control<QLineEdit>(&page, 1025), "323");
    EXPECT_EQ(settings.StartX, -40);
    EXPECT_EQ(settings.Width, 324);
    EXPECT_EQ(Control<QLineEdit>(&page, 1025)->text(), "324");
    ASSERT_EQ(host.notes.areas.size(), 2u);
    EXPECT_EQ(host.notes.areas.back(), (RectLTRB{-40, 0, 284, 240}));
    EXPECT_FALSE(host.notes.moved.back());
    // A size at or below 0, or no number, is refused with a message; the setting stays.
    for (const char* bad : {"0", "-8", "abc"}) {
        host.messages.clear();
        Type(Control<QLineEdit>(&page, 1026), bad);
        EXPECT_EQ(settings.Height, 240) << bad;
        EXPECT_EQ(Control<QLineEdit>(&page, 1026)->text(), "240") << bad;
        EXPECT_EQ(host.messages.size(), 1u) << bad;
    }
}

class FilePage : public Pages {
protected:
    FilePage() : sound(settings, host), page(settings, host) {
        page.setSoundPage(&sound);
        page.Refresh();
    }
    CSoundPage sound;
    CMyPropertyPage3 page;
};

TEST_F(FilePage, TheFrameRateCopiesIntoThePlaybackRateAndSoundFollows) {
    Type(Control<QLineEdit>(&page, 1021), "15");
    EXPECT_EQ(Control<QLineEdit>(&page, 1023)->text(), "15");
    EXPECT_EQ(settings.FPS, 15.0);
    EXPECT_EQ(settings.FPSPlay, 15.0);
    QCheckBox* record = Control<QCheckBox>(&sound, 1024);
    EXPECT_TRUE(record->isEnabled());
    Type(Control<QLineEdit>(&page, 1023), "10");
    EXPECT_EQ(settings.FPSPlay, 10.0);
    EXPECT_FALSE(record->isEnabled());
    EXPECT_FALSE(record->isChecked());
    EXPECT_EQ(settings.RecSound, 1);
    // The text shown says why: never that the sound goes with the picture.
    QLabel* information = Control<QLabel>(&sound, 1084);
    EXPECT_FALSE(information->isHidden());
    EXPECT_EQ(information->text().toStdString(), "other rates");
}

TEST_F(FilePage, ValuesOutsideTheirRangesAreRefusedAndTheSettingsKept) {
    struct Case {
        int id;
        const char* text;
    } cases[] = {{1025, "101"}, {1025, "-1"},   {1021, "0"},    {1021, "-5"}, {1021, "inf"},
                 {1021, "nan"}, {1023, "1001"}, {1023, "0"},    {1033, "0"},  {1033, "101"},
                 {1026, "x"}};
    for (const Case& c : cases) {
        host.messages.clear();
        Type(Control<QLineEdit>(&page, c.id), c.text);
        EXPECT_EQ(host.messages.size(), 1u) << c.id << " " << c.text;
    }
    EXPECT_EQ(settings.Compress, 85);
    EXPECT_EQ(settings.FPS, 10.0);
    EXPECT_EQ(settings.FPSPlay, 10.0);
    EXPECT_EQ(settings.CursFrame, 1);
    EXPECT_EQ(settings.KeyFrames, 100);
    EXPECT_EQ(Control<QLineEdit>(&page, 1025)->text(), "85");
    Type(Control<QLineEdit>(&page, 1025), "100");
    Type(Control<QLineEdit>(&page, 1023), "1000");
    EXPECT_EQ(settings.Compress, 100);
    EXPECT_EQ(settings.FPSPlay, 1000.0);
}

TEST_F(FilePage, TheCompressorListOffersWhatOpensForTheCaptureFormat) {
    QComboBox* list = Control<QComboBox>(&page, 1058);
    ASSERT_GE(list->count(), 3);
    EXPECT_EQ(list->itemText(0), "By colour depth");
    EXPECT_EQ(list->itemData(0).toUInt(), 0u);
    EXPECT_EQ(list->itemText(list->count() - 1), "No compression");
    EXPECT_EQ(list->itemData(list->count() - 1).toUInt(), avi::FourCC("DIB "));
    EXPECT_EQ(list->itemData(1).toUInt(), avi::FourCC("MJPG"));
    EXPECT_EQ(page.ListCompressor(1).rfind("MJPG*", 0), 0u) << page.ListCompressor(1);
    EXPECT_EQ(page.ListCompressor(0), "");
    EXPECT_EQ(page.ListCompressor(-1), "");
    EXPECT_EQ(page.ListCompressor(list->count()), "");
    EXPECT_EQ(page.ListCompressor(list->count() - 1), "DIB *No compression");
    // Codes that share an encoder are told apart: each encoder's entry names its code.
    QStringList texts;
    for (int item = 0; item < list->count(); ++item) texts << list->itemText(item);
    EXPECT_EQ(QStringList(texts).removeDuplicates(), 0) << texts.join(" | ").toStdString();
    for (int item = 1; item + 1 < list->count(); ++item) {
        const uint32_t code = list->itemData(item).toUInt();
        EXPECT_TRUE(texts[item].endsWith(" (" + QString::fromLatin1(reinterpret_cast<const char*>(&code), 4) + ")"))
            << texts[item].toStdString();
    }

    // An unknown code leaves item 0; a known one is selected; Configure only with options.
    settings.Compressor = int32_t(avi::FourCC("ZZZZ"));
    page.Refresh();
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_FALSE(Control<QPushButton>(&page, 1092)->isEnabled());
    settings.Compressor = int32_t(avi::FourCC("DIB "));
    page.Refresh();
    EXPECT_EQ(list->currentIndex(), list->count() - 1);
    EXPECT_FALSE(page.Configure());
    list->setCurrentIndex(1);
    emit list->activated(1);
    EXPECT_EQ(settings.Compressor, int32_t(avi::FourCC("MJPG")));
    EXPECT_TRUE(Control<QPushButton>(&page, 1092)->isEnabled());
}

TEST_F(FilePage, TheTwentyFourBitLimitRebuildsTheList) {
    const int before = Control<QComboBox>(&page, 1058)->count();
    Control<QCheckBox>(&page, 1141)->click();
    EXPECT_EQ(settings.MaxBpp, 24);
    // FFV1 takes 32-bit frames only in this table's form; the list still ends with no compression.
    QComboBox* list = Control<QComboBox>(&page, 1058);
    EXPECT_GE(list->count(), 3);
    EXPECT_EQ(list->itemData(list->count() - 1).toUInt(), avi::FourCC("DIB "));
    Control<QCheckBox>(&page, 1141)->click();
    EXPECT_EQ(settings.MaxBpp, 0);
    EXPECT_EQ(list->count(), before);
}

TEST_F(FilePage, ConfigurationIsRememberedForTheSameCompressorOnly) {
    settings.Compressor = int32_t(avi::FourCC("MJPG"));
    page.Refresh();
    ASSERT_TRUE(page.Configure());
    CompressorConfigDialog* dialog = page.configureDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(page.Configure());  // already open: no second dialog
    auto* huffman = dialog->findChild<QComboBox*>("huffman");
    ASSERT_NE(huffman, nullptr);
    const int other = huffman->currentIndex() == 0 ? 1 : 0;
    huffman->setCurrentIndex(other);
    const QString chosen = huffman->itemText(other);
    dialog->accept();
    EXPECT_EQ(page.configuredCode(), avi::FourCC("MJPG"));
    EXPECT_NE(page.configuredState().find("huffman="), std::string::npos) << page.configuredState();
    QApplication::processEvents();
    // Opened again, the dialog starts from the remembered state.
    ASSERT_TRUE(page.Configure());
    EXPECT_EQ(page.configureDialog()->findChild<QComboBox*>("huffman")->currentText(), chosen);
    page.configureDialog()->reject();
}

TEST_F(Pages, ModifierFormsConvertBothWays) {
    for (uint32_t mod = 0; mod < 8; ++mod) EXPECT_EQ(hotkeys::HotkeyfToMod(hotkeys::ModToHotkeyf(mod)), mod);
    EXPECT_EQ(hotkeys::ModToHotkeyf(5), 5u);  // Alt+Shift both ways
    EXPECT_EQ(hotkeys::ModToHotkeyf(1), 4u);
    EXPECT_EQ(hotkeys::ModToHotkeyf(2), 2u);
    EXPECT_EQ(HotKeyEdit::ApplyRules(0), 3u);
    EXPECT_EQ(HotKeyEdit::ApplyRules(1), 3u);
    EXPECT_EQ(HotKeyEdit::ApplyRules(4), 4u);
    EXPECT_EQ(HotKeyEdit::ApplyRules(5), 5u);
}

TEST_F(Pages, TheHotKeyDialogTakesCtrlShiftF5) {
    CHkDlg dialog(host, 0x71, 5, "Start hot key", nullptr);
    EXPECT_EQ(dialog.field()->modifiers(), 5u);
    EXPECT_EQ(dialog.field()->text(), "Shift + Alt + F2");
    QKeyEvent press = KeyPress(Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier, kKeycodeF5, kKeysymF5);
    QApplication::sendEvent(dialog.field(), &press);
    EXPECT_EQ(dialog.field()->text(), "Ctrl + Shift + F5");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.virtualKey(), 0x74u);
    EXPECT_EQ(dialog.modModifiers(), 6u);
    EXPECT_EQ(dialog.GetDescription(), "Ctrl+Shift+F5");
    // F5 alone gets Ctrl+Shift.
    QKeyEvent alone = KeyPress(Qt::Key_F5, Qt::NoModifier, kKeycodeF5, kKeysymF5);
    QApplication::sendEvent(dialog.field(), &alone);
    EXPECT_EQ(dialog.field()->modifiers(), 3u);
    // Escape is the dialog's, never a hot key.
    dialog.setResult(QDialog::Accepted);
    QKeyEvent escape = KeyPress(Qt::Key_Escape, Qt::NoModifier, 9, 0xFF1B);
    QApplication::sendEvent(dialog.field(), &escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.field()->virtualKey(), 0x74u);
}

TEST_F(Pages, TheHotKeyDialogWithoutATypedKeyChangesNothing) {
    CMyPropertyPage1 page(settings, host);
    OnModal([](QWidget* dialog) { static_cast<CHkDlg*>(dialog)->accept(); });
    Control<QPushButton>(&page, 1015)->click();
    EXPECT_EQ(settings.StartKey, 0x71);
    EXPECT_EQ(settings.StartDesc, "F2");
    EXPECT_EQ(Control<QPushButton>(&page, 1015)->text(), "F2");
    EXPECT_EQ(host.calls, (std::vector<std::string>{"UnregisterHotKeys", "RegisterHotKeys"}));

    // Typed and accepted: the three settings and the caption change, hot keys come back.
    host.calls.clear();
    OnModal([](QWidget* widget) {
        auto* dialog = static_cast<CHkDlg*>(widget);
        QKeyEvent press = KeyPress(Qt::Key_F5, Qt::ControlModifier | Qt::AltModifier, kKeycodeF5, kKeysymF5);
        QApplication::sendEvent(dialog->field(), &press);
        dialog->accept();
    });
    Control<QPushButton>(&page, 1016)->click();
    EXPECT_EQ(settings.PauseKey, 0x74);
    EXPECT_EQ(settings.PauseMod, 3);
    EXPECT_EQ(settings.PauseDesc, "Ctrl+Alt+F5");
    EXPECT_EQ(Control<QPushButton>(&page, 1016)->text(), "Ctrl+Alt+F5");
    EXPECT_EQ(host.calls, (std::vector<std::string>{"UnregisterHotKeys", "RegisterHotKeys"}));

    // Cancelled: nothing changes, hot keys come back.
    host.calls.clear();
    OnModal([](QWidget* dialog) { static_cast<CHkDlg*>(dialog)->reject(); });
    Control<QPushButton>(&page, 1019)->click();
    EXPECT_EQ(settings.SingleShotDesc, "F4");
    EXPECT_EQ(host.calls, (std::vector<std::string>{"UnregisterHotKeys", "RegisterHotKeys"}));
}

// One press must not start two actions: a key another action holds is refused, naming it.
TEST_F(Pages, AHotKeyAnotherActionHoldsIsRefusedNamingThatAction) {
    settings.StartKey = 0x76;  // Ctrl+Shift+F7
    settings.StartMod = 6;
    settings.StartDesc = "Ctrl+Shift+F7";
    CMyPropertyPage1 page(settings, host);
    auto typed = [](Qt::KeyboardModifiers held) {
        OnModal([held](QWidget* widget) {
            auto* dialog = static_cast<CHkDlg*>(widget);
            QKeyEvent press = KeyPress(Qt::Key_F7, held, 73, 0xFFC4);
            QApplication::sendEvent(dialog->field(), &press);
            dialog->accept();
        });
    };
    struct Case {
        int button;
        Qt::KeyboardModifiers held;
        bool refused;
    } cases[] = {
        {1016, Qt::ControlModifier | Qt::ShiftModifier, true},   // Pause / resume: Start / stop's key
        {1017, Qt::ControlModifier | Qt::ShiftModifier, true},   // and for panning too
        {1015, Qt::ControlModifier | Qt::ShiftModifier, false},  // its own key again
        {1016, Qt::AltModifier, false},                          // the same key with other modifiers
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        host.messages.clear();
        const std::string before = Control<QPushButton>(&page, c.button)->text().toStdString();
        typed(c.held);
        Control<QPushButton>(&page, c.button)->click();
        if (!c.refused) {
            EXPECT_TRUE(host.messages.empty()) << host.messages.front();
            continue;
        }
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_NE(host.messages[0].find("Ctrl+Shift+F7"), std::string::npos) << host.messages[0];
        EXPECT_NE(host.messages[0].find("Start / stop"), std::string::npos) << host.messages[0];
        EXPECT_EQ(Control<QPushButton>(&page, c.button)->text().toStdString(), before);
    }
    EXPECT_EQ(settings.LockPanKey, 0x72);
    EXPECT_EQ(settings.LockPanMod, 4);
    EXPECT_EQ(settings.PauseKey, 0x76);
    EXPECT_EQ(settings.PauseMod, 1);
    EXPECT_EQ(settings.PauseDesc, "Alt+F7");
}

TEST_F(Pages, HotKeyPageDefaultsAndPanningBoxes) {
    SettingsStore store(settings);
    settings.LockPanDesc = "Shift+F3";
    settings.StartDesc = "Ctrl+F9";
    settings.PanModifiers = 1;
    settings.PanLocked = 1;
    CMyPropertyPage1 page(settings, host);
    store.SetDefaultSettings();
    page.Refresh();
    EXPECT_EQ(Control<QPushButton>(&page, 1015)->text(), "F2");
    EXPECT_EQ(Control<QPushButton>(&page, 1016)->text(), "F3");
    EXPECT_EQ(Control<QPushButton>(&page, 1019)->text(), "F4");
    EXPECT_EQ(Control<QPushButton>(&page, 1017)->text(), "Shift+F3");
    EXPECT_TRUE(Control<QCheckBox>(&page, 1012)->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(&page, 1013)->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(&page, 1014)->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(&page, 1018)->isChecked());
    Control<QCheckBox>(&page, 1012)->click();
    EXPECT_EQ(settings.PanModifiers, 2);
    Control<QCheckBox>(&page, 1014)->click();
    EXPECT_EQ(settings.PanModifiers, 3);
}

TEST_F(Pages, SoundPageListsSelectionsAndRates) {
    CSoundPage page(settings, host);
    QComboBox* device = Control<QComboBox>(&page, 1135);
    QComboBox* channels = Control<QComboBox>(&page, 1136);
    QComboBox* size = Control<QComboBox>(&page, 1138);
    QComboBox* rate = Control<QComboBox>(&page, 1137);
    EXPECT_EQ(device->currentIndex(), 0);
    EXPECT_EQ(device->itemText(0), "Default device");
    EXPECT_EQ(device->count(), int(CWaveInDevice::CaptureDevices().size()) + 1);
    EXPECT_EQ(channels->currentIndex(), 1);
    EXPECT_EQ(size->currentIndex(), 1);
    EXPECT_EQ(rate->currentIndex(), 2);
    settings.SoundSampRate = 48000;
    settings.SoundDevID = 999;
    page.Refresh();
    EXPECT_EQ(rate->currentIndex(), 3);
    EXPECT_EQ(device->currentIndex(), 0);
    EXPECT_EQ(settings.SoundDevID, 999);
    emit rate->activated(3);
    EXPECT_EQ(settings.SoundSampRate, 44100);
    emit size->activated(0);
    EXPECT_EQ(settings.SoundSampSize, 8);
    emit channels->activated(0);
    EXPECT_EQ(settings.SoundChannels, 1);
    EXPECT_EQ(channels->count(), 2);
    EXPECT_EQ(rate->count(), 4);
    EXPECT_EQ(device->count(), int(CWaveInDevice::CaptureDevices().size()) + 1);

    // Frames played at another rate than taken: no sound, the setting kept.
    settings.FPSPlay = 5;
    page.Refresh();
    QCheckBox* record = Control<QCheckBox>(&page, 1024);
    EXPECT_FALSE(record->isChecked());
    EXPECT_FALSE(record->isEnabled());
    EXPECT_EQ(settings.RecSound, 1);
    EXPECT_EQ(Control<QLabel>(&page, 1084)->text(), "other rates");
}

TEST_F(Pages, CursorPageMarkSizeAndTheMouseHookRule) {
    {
        CCursorDlg page(settings, host);
        EXPECT_EQ(host.calls, (std::vector<std::string>{"ResetMouseHook"}));
        Type(Control<QLineEdit>(&page, 1037), "40");
        EXPECT_EQ(settings.StarSize, 6);
        EXPECT_EQ(Control<QLineEdit>(&page, 1037)->text(), "6");
        Type(Control<QLineEdit>(&page, 1037), "32");
        EXPECT_EQ(settings.StarSize, 32);

        host.calls.clear();
        QSlider* slider = Control<QSlider>(&page, 1097);
        slider->setValue(10);
        EXPECT_EQ(settings.ClickVolume, 0);  // moving alone changes nothing
        emit slider->sliderReleased();
        EXPECT_EQ(settings.ClickVolume, 10);
        Control<QCheckBox>(&page, 1093)->click();
        Control<QCheckBox>(&page, 1093)->click();
        EXPECT_EQ(settings.AddStarburst, 0);
        EXPECT_EQ(host.calls, (std::vector<std::string>{"SetMouseHook", "SetMouseHook", "SetMouseHook"}));
        EXPECT_TRUE(Control<QPushButton>(&page, 1109)->isEnabled());
        host.calls.clear();
    }
    EXPECT_EQ(host.calls, (std::vector<std::string>{"ResetMouseHook"}));
}

// The notes menu of the cursor page: menu 155's first popup less its first five items, greyed
// where nothing applies; the note set is loaded when the page is made and saved when it goes.
TEST_F(Pages, CursorPageNotesMenuAndTheNoteSetsLife) {
    CNoteDlg::Set().resources.menu = [](int) {
        return std::vector<NoteMenuItem>{
            {0, 0, true, "Notes"},     {1, 32772, false, "Hide"}, {1, 32773, false, "Settings"},
            {1, 32774, false, "Copy"}, {1, 32775, false, "Delete"}, {1, 0, false, ""},
            {1, 0, true, "Toggle"},    {2, 32777, false, "-"},    {1, 0, true, "Edit"},
            {2, 33034, false, "-"},    {1, 33291, false, "Hide all"}, {1, 33292, false, "Delete all"},
            {1, 33293, false, "Show all"}, {1, 33295, false, "New"}, {1, 33296, false, "Save"},
            {1, 33297, false, "Load"}};
    };
    auto enabled = [](QMenu& menu) {
        std::map<std::string, bool> states;
        for (QAction* action : menu.actions())
            if (!action->isSeparator()) states[action->text().toStdString()] = action->isEnabled();
        return states;
    };
    {
        CCursorDlg page(settings, host);
        QMenu empty;
        page.BuildNotesMenu(empty);
        EXPECT_EQ(enabled(empty), (std::map<std::string, bool>{{"Toggle", false}, {"Edit", true}, {"Hide all", false},
                                                                {"Delete all", false}, {"Show all", false}, {"New", true},
                                                                {"Save", false}, {"Load", true}}));
        NoteMenu::RunSetCommand(33295, &page);  // a new note, shown
        CNoteDlg::Create()->Text = "hidden";
        QMenu two;
        page.BuildNotesMenu(two);
        EXPECT_TRUE(enabled(two)["Hide all"]);
        EXPECT_TRUE(enabled(two)["Show all"]);
        EXPECT_TRUE(enabled(two)["Save"]);
    }
    EXPECT_EQ(CNoteDlg::Count(), 0);
    CCursorDlg again(settings, host);
    ASSERT_EQ(CNoteDlg::Count(), 2);
    EXPECT_TRUE(CNoteDlg::GetAt(0)->HasWindow());
    EXPECT_EQ(CNoteDlg::GetAt(1)->Text, "hidden");
    CNoteDlg::Set().resources.menu = nullptr;
}

// The notes saved when the page goes: a save that fails is said, not dropped.
TEST_F(Pages, CursorPageSaysWhenTheNotesCannotBeSaved) {
    const std::string key = registry::RootFolder(registry::Root::CurrentUser) + "/SOFTWARE/Marrowvinch/Zorvex2/Notes";
    std::filesystem::remove_all(key);
    std::filesystem::create_directories(std::filesystem::path(key).parent_path());
    testsupport::WriteFile(key, "a file where the key would be");
    testing::internal::CaptureStderr();
    { CCursorDlg page(settings, host); }
    const std::string errors = testing::internal::GetCapturedStderr();
    std::filesystem::remove(key);
    EXPECT_NE(errors.find("the screen notes cannot be saved"), std::string::npos) << errors;
}

TEST_F(Pages, ColourDialogsStartFromTheirColoursExactly) {
    settings.LClickColor = int32_t(RGB(1, 2, 3));
    settings.RClickColor = int32_t(RGB(250, 128, 7));
    CCursorDlg page(settings, host);
    QColor seen;
    OnModal([&seen](QWidget* dialog) {
        auto* colours = static_cast<QColorDialog*>(dialog);
        seen = colours->currentColor();
        colours->setCurrentColor(QColor(9, 8, 7));
        colours->accept();
    });
    Control<QPushButton>(&page, 1095)->click();
    EXPECT_EQ(seen, QColor(250, 128, 7));
    EXPECT_EQ(uint32_t(settings.RClickColor.load()), RGB(9, 8, 7));
    OnModal([&seen](QWidget* dialog) {
        seen = static_cast<QColorDialog*>(dialog)->currentColor();
        static_cast<QColorDialog*>(dialog)->reject();
    });
    Control<QPushButton>(&page, 1094)->click();
    EXPECT_EQ(seen, QColor(1, 2, 3));
    EXPECT_EQ(uint32_t(settings.LClickColor.load()), RGB(1, 2, 3));
}
