// The main dialog without a screen: tabs, help topics, the second process's re-read command,
// the state the dialog writes.
#include <QApplication>
#include <QDialogButtonBox>
#include <QProxyStyle>
#include <QLabel>
#include <QTimer>
#include <QPixmap>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/registry/RegistryKey.h"
#include "recorder/settings/SettingsStore.h"
#include "recorder/RecorderVersion.h"
#include "recorder/pages/CHkDlg.h"
#include "recorder/pages/CMyPropertyPage1.h"
#include "recorder/shell/CAboutDlg.h"
#include "recorder/shell/PlainDialogStyle.h"
#include "recorder/shell/SettingsPages.h"
#include "recorder/shell/CAdButton.h"
#include "recorder/shell/CDlgFrameRateInfo.h"
#include "recorder/shell/CQuorvaneDlg.h"
#include "recorder/shell/ResourceLibrary.h"
#include "recorder/vcheck/VersionCheckState.h"
#include "recorder/vcheck/VersionChecker.h"
#include "recorder/vcheck/dialogs/CVersionCheckDlg.h"
#include "tests/common/TestSupport.h"

namespace {

class MainDialogTest : public testing::Test {
protected:
    registry::RegistryKey StateKey() {
        registry::RegistryKey key;
        key.create(registry::Root::CurrentUser, SettingsStore::KeyPath(SettingKey::State));
        return key;
    }
    RecorderSettings settings;
    SettingsStore store{settings, "/nonexistent"};
    std::unique_ptr<CQuorvaneDlg> Make(std::array<bool, 10> hidden = {}) {
        auto dialog = std::make_unique<CQuorvaneDlg>(settings, store, "/nonexistent", "/help");
        dialog->OnInitDialog(hidden);
        return dialog;
    }
};

TEST_F(MainDialogTest, StartsIdleWithTheIdleCaptionsAndStatus) {
    auto dialog = Make();
    EXPECT_EQ(dialog->startStopCaption().toStdString(), ResourceLibrary::String(124));
    EXPECT_EQ(dialog->pauseCaption().toStdString(), ResourceLibrary::String(127));
    EXPECT_EQ(StateKey().getDword("Status"), 1u);
    for (const char* name : {"1000", "1001", "1002", "1003", "1113", "57670", "1065", "1075", "1134", "1140"})
        EXPECT_NE(dialog->findChild<QWidget*>(name), nullptr) << name;
    dialog->OnExit();
    EXPECT_EQ(StateKey().getDword("Status"), 0u);
}

// The status line holds the last take's result until the next take starts; pausing and
// resuming a take leave it as it is.
TEST_F(MainDialogTest, TheLastTakesResultLeavesTheStatusLineWhenATakeStarts) {
    auto dialog = Make();
    auto* line = dialog->findChild<QLabel*>("1075");
    dialog->SetStatusLine(HostText::Text("Frames written: 40, dropped: 0"));
    EXPECT_EQ(line->text().toStdString(), "Frames written: 40, dropped: 0");
    EXPECT_FALSE(line->isHidden());
    for (const int startState : {1, 2}) {
        dialog->RecordStateChanged(startState);
        EXPECT_EQ(line->text().toStdString(), "") << startState;
        EXPECT_TRUE(line->isHidden()) << startState;
        dialog->SetStatusLine(HostText::Text("said during the take"));
        dialog->RecordStateChanged(3 - startState);
        EXPECT_EQ(line->text().toStdString(), "said during the take") << startState;
        dialog->RecordStateChanged(0);
        dialog->SetStatusLine(HostText::Text("Frames written: 40, dropped: 0"));
    }
    dialog->OnExit();
}

TEST_F(MainDialogTest, TabSwitchesAndHelpTopicsFollowThePosition) {
    struct Case {
        std::vector<int> hidden;
        int count;
    } cases[] = {{{3}, 4}, {{0, 1, 2, 3, 4}, 1}, {{9}, 5}, {{}, 5}};
    for (const Case& c : cases) {
        std::array<bool, 10> hidden{};
        for (int tab : c.hidden) hidden[size_t(tab)] = true;
        auto dialog = Make(hidden);
        EXPECT_EQ(dialog->tabCount(), c.count);
    }
    auto dialog = Make();
    dialog->DeleteTab(0);
    EXPECT_EQ(dialog->helpPathForCurrentTab(), "/help/html/Screen_Area.html");  // the hot-key page shows
    dialog->ActivateTab(2);
    EXPECT_EQ(dialog->helpPathForCurrentTab(), "/help/html/AVI_File_Options.html");
    dialog->ActivateTab(7);
    EXPECT_EQ(dialog->currentTab(), 2);
    dialog->RestoreAllTabs();
    EXPECT_EQ(dialog->tabCount(), 5);
    EXPECT_EQ(dialog->currentTab(), 0);
    for (const char* topic : CQuorvaneDlg::kHelpTopics)
        EXPECT_TRUE(std::filesystem::exists(testsupport::BuildDir() + "/Help/Zorvex2/html/" + topic + ".html")) << topic;
}

// Play asked by a caller opens the take where a take of that name is written (a name without
// a folder: in the documents folder), and says why when it cannot: no file there, or no
// program to open it (the offscreen platform has none).
TEST_F(MainDialogTest, PlayForACallerLooksForTheTakeWhereItIsWritten) {
    auto dialog = Make();
    testsupport::TempFolder documents;
    settings.documentsFolder = documents.path();
    settings.AVIFileName = "bare.avi";
    const std::string take = documents.file("bare.avi");
    EXPECT_EQ(dialog->PlayForCaller(), "there is no file to play: " + take + " is not there");
    testsupport::WriteFile(take, "RIFF");
    testsupport::ScopedEnv path("PATH", documents.path()), browser("BROWSER", nullptr);
    EXPECT_EQ(dialog->PlayForCaller(), "no program to play " + take + " was found");
    dialog->OnExit();
}

TEST_F(MainDialogTest, RereadsTheValueGroupsASecondProcessWrote) {
    auto dialog = Make();
    settings.AVIFileName = "/videos/old.avi";
    StateKey().setString("AVIFileName", "bare.avi");
    dialog->OnCommand(1006, 1);
    EXPECT_EQ(settings.AVIFileName, "/videos/bare.avi");
    StateKey().setString("AVIFileName", "/elsewhere/full.avi");
    dialog->OnCommand(1006, 1);
    EXPECT_EQ(settings.AVIFileName, "/elsewhere/full.avi");
    StateKey().setDword("IncFilename", 0);
    dialog->OnCommand(1006, 2);
    EXPECT_EQ(settings.IncFilename, 0);
    settings.StartX = 10;
    settings.SizeMult4 = 1;
    StateKey().setDword("RelStartX", 5);
    StateKey().setDword("RelStartY", uint32_t(-3));
    StateKey().setDword("Width", 101);
    StateKey().setDword("Height", 96);
    dialog->OnCommand(1006, 4);
    EXPECT_EQ(settings.StartX, 15);
    EXPECT_EQ(settings.StartY, -3);
    EXPECT_EQ(settings.Width, 100);
    EXPECT_EQ(settings.Height, 96);
    EXPECT_EQ(settings.RecordCursor, 0);
}

}  // namespace

namespace {

// Saves a widget's picture when PELZORA_SCREENSHOT_DIR names a folder (to look at by eye).
void Keep(QWidget& widget, const char* name) {
    const QPixmap picture = widget.grab();
    EXPECT_FALSE(picture.isNull()) << name;
    if (const char* folder = getenv("PELZORA_SCREENSHOT_DIR")) picture.save(QString(folder) + "/" + name + ".png");
}

TEST_F(MainDialogTest, ThePanelButtonTogglesThePictureAndItsTriangle) {
    settings.ShowPanel = 1;
    auto dialog = Make();
    dialog->show();
    auto* picture = dialog->findChild<QWidget*>("1134");
    auto* button = dynamic_cast<CAdButton*>(dialog->findChild<QWidget*>("1140"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(picture->isVisible());
    EXPECT_FALSE(button->stateFlag());
    const int open = dialog->height();
    Keep(*dialog, "dialog-panel-open");
    const QImage up = button->grab().toImage();
    dialog->ShowPanel(false);
    EXPECT_FALSE(picture->isVisible());
    EXPECT_TRUE(button->stateFlag());
    EXPECT_EQ(settings.ShowPanel, 0);
    EXPECT_LT(dialog->height(), open);
    EXPECT_NE(button->grab().toImage(), up);  // the triangle turned
    CDlgFrameRateInfo frameRate(dialog.get());
    Keep(frameRate, "frame-rate-info");
    CAboutDlg about(dialog.get());
    Keep(about, "about");
    EXPECT_NE(about.findChild<QLabel*>("1066")->text().indexOf("(64-bit)"), -1);
}

TEST_F(MainDialogTest, TheAdvertEngineColoursTheStatusLineAndThePictureFillsThePanel) {
    struct Case {
        const char* engine;
        const char* becomes;
        bool blue;
    } cases[] = {{"None", "Marrowvinch", true}, {"nONE", "Marrowvinch", true}, {"marrowvinch", "marrowvinch", true},
                 {"Other", "Other", false}, {"", "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        VersionCheckState state;
        state.info.AdEngine = c.engine;
        state.info.adverts[0].ATxt = "from the answer";
        VersionChecker checker(state);
        QImage advert(40, 10, QImage::Format_Indexed8);
        advert.setColorCount(1);
        advert.setColor(0, qRgb(0, 200, 0));
        advert.fill(0);
        CQuorvaneDlg dialog(settings, store, "/nonexistent", "/help");
        dialog.SetVersionCheck(state, checker, advert);
        dialog.OnInitDialog({});
        EXPECT_EQ(state.info.AdEngine, c.becomes);
        const bool replaced = std::string(c.becomes) != c.engine;
        EXPECT_EQ(state.info.adverts[0].ATxt, replaced ? ResourceLibrary::String(218) : "from the answer");
        if (replaced) {
            EXPECT_EQ(state.info.adverts[1].ATxt, ResourceLibrary::String(219));
        }
        auto* line = dialog.findChild<QLabel*>("1075");
        EXPECT_EQ(line->palette().color(QPalette::WindowText), c.blue ? QColor(0, 0, 255) : QColor(0, 0, 0));
        const QPixmap picture = dialog.findChild<QLabel*>("1134")->pixmap();
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), QSize(40, 10));
    }
}

TEST_F(MainDialogTest, TheVersionCheckDialogOpensFromTheDialog) {
    VersionCheckState state;
    VersionChecker checker(state);
    auto dialog = std::make_unique<CQuorvaneDlg>(settings, store, "/nonexistent", "/help");
    dialog->SetVersionCheck(state, checker, QImage());
    dialog->OnInitDialog({});
    bool opened = false;
    QTimer::singleShot(0, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* check = dynamic_cast<CVersionCheckDlg*>(widget); check && check->isVisible()) {
                opened = check->findChild<QWidget*>("27320") != nullptr;
                check->reject();
            }
    });
    dialog->OnVersionCheck();
    EXPECT_TRUE(opened);
}

// The about box and the version check name the same version; each hot-key button's dialog
// is titled after its own hot key.
TEST_F(MainDialogTest, OneVersionAndEachHotKeyDialogWithItsOwnTitle) {
    const std::string version = std::to_string(recorder::kVersionMajor) + "." + std::to_string(recorder::kVersionMinor) +
                                "." + std::to_string(recorder::kVersionFix);
    auto dialog = Make();
    CAboutDlg about(dialog.get());
    EXPECT_NE(about.findChild<QLabel*>("1066")->text().toStdString().find(" " + version + " "), std::string::npos);
    VersionCheckState state;
    VersionChecker checker(state);
    CVersionCheckDlg check(state, checker, [](int id) { return ResourceLibrary::String(id); }, dialog.get());
    EXPECT_TRUE(check.findChild<QLabel*>("27315")->text().toStdString().ends_with(" " + version));

    struct Case {
        const char* button;
        const char* title;
    } cases[] = {{"1015", "Start/Stop"}, {"1016", "Pause/Resume"}};
    dialog->startHidden = true;  // no screen: the hot keys given back after the dialog are refused quietly
    for (const Case& c : cases) {
        QString title;
        QTimer::singleShot(0, [&] {
            if (auto* hotKey = dynamic_cast<CHkDlg*>(QApplication::activeModalWidget())) {
                title = hotKey->windowTitle();
                hotKey->reject();
            }
        });
        dialog->settingsPages()->hotKeyPage().findChild<QPushButton*>(c.button)->click();
        EXPECT_EQ(title.toStdString(), c.title) << c.button;
    }
}

// Whatever the desktop's theme says, OK and Cancel are plain text buttons.
TEST(PlainDialogStyle, TakesTheIconsOffTheButtonBoxes) {
    class IconTheme : public QProxyStyle {
    public:
        int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                      QStyleHintReturn* returnData) const override {
            if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 1;
            return QProxyStyle::styleHint(hint, option, widget, returnData);
        }
        QIcon standardIcon(StandardPixmap, const QStyleOption*, const QWidget*) const override {
            QPixmap pixmap(16, 16);
            pixmap.fill(Qt::green);
            return QIcon(pixmap);
        }
    };
    for (const bool plain : {false, true}) {
        std::unique_ptr<QStyle> style(plain ? static_cast<QStyle*>(new PlainDialogStyle(new IconTheme)) : new IconTheme);
        QDialogButtonBox buttons;
        buttons.setStyle(style.get());
        buttons.setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        EXPECT_EQ(buttons.button(QDialogButtonBox::Ok)->icon().isNull(), plain);
        EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->icon().isNull(), plain);
        buttons.setStyle(nullptr);
    }
}

}  // namespace
