#include "ui/CTrayIcon.h"

#include <QApplication>
#include <QIcon>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "app/Messages.h"
#include "platform/paint/ScopedTextMeasurer.h"
#include "platform/paint/SysColor.h"
#include "tests/common/TestSupport.h"
#include "tests/platform/paint/FixedTextMeasurer.h"
#include "tests/ui/main/BoxAnswerer.h"
#include "tests/ui/toolkit/WidgetRender.h"
#include "ui/AutostartEntry.h"
#include "ui/toolkit/SkinImages.h"

namespace {

// What the icon showed the area, in order: "icon <a pixel of the picture> <tip>", "hide",
// "message <title>|<text>|<milliseconds>".
class RecordingTrayArea : public ITrayArea {
public:
    std::vector<std::string>* log;
    explicit RecordingTrayArea(std::vector<std::string>* calls) : log(calls) {}
    void Show(const QIcon& icon, const QString& tip) override {
        log->push_back("icon " + std::to_string(icon.pixmap(32).toImage().pixel(16, 4)) + " " + tip.toStdString());
    }
    void Hide() override { log->push_back("hide"); }
    bool IsAvailable() const override { return true; }
    bool ShowMessage(const QString& title, const QString& text, int milliseconds) override {
        log->push_back("message " + title.toStdString() + "|" + text.toStdString() + "|" + std::to_string(milliseconds));
        return true;
    }
    void Click(Event event) { Notify(event); }
};

constexpr QRgb kBorder = 0xFF404080, kChecked = 0xFF00AA00, kCheckedOver = 0xFF006600;
constexpr QRgb kExit = 0xFFAA0000, kExitOver = 0xFF660000;
constexpr QRgb kWatched = 0xFF20B040, kIdle = 0xFF808080;
constexpr const char* kProgram = "/opt/Pel zora/bin/pelzora";

void WriteFlat(const std::string& path, int width, int height, QRgb colour) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString(path)));
}

struct TrayFixture : testing::Test {
    testsupport::TempFolder images;
    std::vector<std::string> calls;
    std::vector<Message> received;
    FunctionMessageTarget owner{[this](Message& message) {
        received.push_back(message);
        return 0;
    }};
    RecordingTrayArea* area = nullptr;
    std::unique_ptr<CTrayIcon> tray;

    static QImage MenuImage(int index) {
        const QRgb colours[] = {kBorder, kChecked, kCheckedOver, kExit, kExitOver};
        QImage image(15, 15, QImage::Format_ARGB32);
        image.fill(colours[index]);
        return image;
    }

    void SetUp() override {
        WriteFlat(images.file("icons/111.png"), 32, 32, kWatched);
        WriteFlat(images.file("icons/113.png"), 32, 32, kIdle);
        SkinImages::SetImagesFolder(images.path() + "/");
        std::filesystem::remove_all(std::filesystem::path(AutostartEntry::Path()).parent_path());
        auto recording = std::make_unique<RecordingTrayArea>(&calls);
        area = recording.get();
        tray = std::make_unique<CTrayIcon>(owner.handle(), std::move(recording), MenuImage, kProgram, nullptr);
    }
    void TearDown() override {
        tray.reset();
        SkinImages::SetImagesFolder("");
        std::filesystem::remove_all(std::filesystem::path(AutostartEntry::Path()).parent_path());
    }
    // The menu made and laid out with fixed text metrics.
    TrayMenu& OpenMenu(const FixedTextMeasurer& measurer) {
        ScopedTextMeasurer fixed(measurer);
        tray->ShowMenu(QPoint(0, 0));
        tray->Menu()->adjustSize();
        return *tray->Menu();
    }
    std::vector<WParam> Commands() {
        QApplication::processEvents();
        std::vector<WParam> ids;
        for (const Message& m : received)
            if (m.id == WM_COMMAND) ids.push_back(m.wParam);
        return ids;
    }
};

std::string IconCall(QRgb colour) {
    return "icon " + std::to_string(colour) + " Pelzora Virtual Webcam";
}

}  // namespace

TEST_F(TrayFixture, TheIconShowsItsPictureWithTheTipUntilItIsTakenOut) {
    tray->SetIcon(113);
    tray->SetIcon(111);
    EXPECT_EQ(tray->IconId(), 111);
    tray->SetIcon(0);
    EXPECT_EQ(tray->IconId(), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{IconCall(kIdle), IconCall(kWatched), "hide"}));
}

TEST_F(TrayFixture, ClicksReachTheOwnerAsTrayNotices) {
    area->Click(ITrayArea::Event::DoubleClick);
    area->Click(ITrayArea::Event::MenuRequested);
    area->Click(ITrayArea::Event::MessageClicked);
    std::vector<LParam> notices;
    for (const Message& m : received) {
        EXPECT_EQ(m.id, WM_TRAY_NOTIFY);
        EXPECT_EQ(m.wParam, 0u);
        notices.push_back(m.lParam);
    }
    EXPECT_EQ(notices, (std::vector<LParam>{WM_LBUTTONDBLCLK, WM_RBUTTONUP, NIN_BALLOONUSERCLICK}));
}

TEST_F(TrayFixture, TheBalloonShowsForTenSecondsAndEmptyTextsTakeItAway) {
    tray->SetIcon(113);
    calls.clear();
    EXPECT_TRUE(tray->ShowBalloon("Pelzora Virtual Webcam", "Please make a snapshot for your background again!"));
    EXPECT_TRUE(tray->ShowBalloon("", ""));
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "message Pelzora Virtual Webcam|Please make a snapshot for your background again!|10000",
                         "message ||10000"}));
}

TEST_F(TrayFixture, TheMenuIsMadeAtItsFirstOpeningAndSendsItsCommands) {
    EXPECT_EQ(tray->Menu(), nullptr);
    std::filesystem::create_directories(std::filesystem::path(AutostartEntry::Path()).parent_path());
    testsupport::WriteFile(AutostartEntry::Path(), "[Desktop Entry]\n");
    FixedTextMeasurer measurer;
    TrayMenu& menu = OpenMenu(measurer);
    std::vector<std::string> texts;
    for (QAction* action : menu.actions())
        texts.push_back(action->text().toStdString() + "=" + std::to_string(action->data().toInt()));
    EXPECT_EQ(texts, (std::vector<std::string>{"Video Sources...=32779", "Options...=32775", "separator=32791",
                                               "Run on startup=32778", "separator=32792", "About...=32777",
                                               "Exit=32776"}));
    EXPECT_EQ(menu.defaultAction(), menu.Item(CTrayIcon::ID_POPUP_BRINGTOFRONT));
    EXPECT_TRUE(menu.Item(CTrayIcon::ID_POPUP_RUNONSTARTUP)->isChecked());

    // The mark was read once: the entry going away outside the program changes nothing.
    std::filesystem::remove(AutostartEntry::Path());
    menu.close();
    tray->ShowMenu(QPoint(0, 0));
    EXPECT_TRUE(menu.Item(CTrayIcon::ID_POPUP_RUNONSTARTUP)->isChecked());

    // Every item sends its command, the separators too; a click leaves the mark to the command.
    for (int id : {CTrayIcon::ID_POPUP_SEPARATOR1, CTrayIcon::ID_POPUP_RUNONSTARTUP, CTrayIcon::ID_POPUP_EXIT})
        menu.Item(id)->trigger();
    EXPECT_EQ(Commands(), (std::vector<WParam>{0x8017, 0x800A, 0x8008}));
    EXPECT_TRUE(menu.Item(CTrayIcon::ID_POPUP_RUNONSTARTUP)->isChecked());
    tray->SetItemChecked(CTrayIcon::ID_POPUP_RUNONSTARTUP, false);
    tray->SetItemChecked(0x801C, true);  // the menu has no such item
    EXPECT_FALSE(menu.Item(CTrayIcon::ID_POPUP_RUNONSTARTUP)->isChecked());
}

TEST_F(TrayFixture, TheMenuIsPaintedAsItsItemsSay) {
    FixedTextMeasurer measurer;  // 6 pixels a character, 13 high
    TrayMenu& menu = OpenMenu(measurer);
    ScopedTextMeasurer fixed(measurer);
    // Text width + 22 by text height + 2; a separator half the text height.
    EXPECT_EQ(menu.MeasureItem("Exit"), QSize(4 * 6 + 22, 15));
    EXPECT_EQ(menu.MeasureItem("separator"), QSize(9 * 6 + 22, 6));
    const QRect separator = menu.actionGeometry(menu.Item(CTrayIcon::ID_POPUP_SEPARATOR1));
    const QRect exit = menu.actionGeometry(menu.Item(CTrayIcon::ID_POPUP_EXIT));
    const QRect about = menu.actionGeometry(menu.Item(CTrayIcon::ID_POPUP_ABOUT));
    ASSERT_EQ(separator.height(), 6);
    ASSERT_EQ(menu.width(), 16 * 6 + 22);  // "Video Sources..." is the widest

    menu.Item(CTrayIcon::ID_POPUP_RUNONSTARTUP)->setChecked(true);
    menu.setActiveAction(menu.Item(CTrayIcon::ID_POPUP_ABOUT));
    const QImage image = widgetrender::Render(menu);
    const COLORREF menuColour = GetSysColor(COLOR_MENU);
    const QRect runOnStartup = menu.actionGeometry(menu.Item(CTrayIcon::ID_POPUP_RUNONSTARTUP));
    const int line = (separator.top() + separator.bottom() + 1) / 2 - 1;
    struct Probe {
        const char* what;
        int x, y;
        COLORREF colour;
    } probes[] = {
        {"separator line from the strip's end", 15, line, 0xA2A2A2},
        {"separator line to the right edge", menu.width() - 1, line, 0xA2A2A2},
        {"above the separator line", 40, line - 1, menuColour},
        {"strip beside the separator", 7, line, PixelToColorRef(kBorder)},
        {"strip of a plain item", 7, exit.top() - 20, PixelToColorRef(kBorder)},
        {"check mark", 7, runOnStartup.top() + 7, PixelToColorRef(kChecked)},
        {"exit picture", 7, exit.top() + 7, PixelToColorRef(kExit)},
        {"first letter at x 19, one below the top", 19, runOnStartup.top() + 1, GetSysColor(COLOR_MENUTEXT)},
        {"before the text", 18, runOnStartup.top() + 1, menuColour},
        {"chosen item's plate", menu.width() - 10, about.top() + 5, TrayMenu::kSelectedColour},
        {"chosen item's plate over the strip", 7, about.top() + 5, TrayMenu::kSelectedColour},
        {"chosen item's text", 19, about.top() + 1, 0x000000},
    };
    for (const Probe& p : probes) EXPECT_EQ(widgetrender::ColorAt(image, p.x, p.y), p.colour) << p.what;
}

TEST_F(TrayFixture, RunOnStartupWritesAndRemovesTheEntryAndTheMarkFollowsIt) {
    tray->ToggleRunOnStartup();
    QAction* item = tray->Menu()->Item(CTrayIcon::ID_POPUP_RUNONSTARTUP);
    EXPECT_TRUE(item->isChecked());
    EXPECT_EQ(testsupport::ReadFile(AutostartEntry::Path()),
              "[Desktop Entry]\nType=Application\nName=Pelzora\nExec=\"/opt/Pel zora/bin/pelzora\" \"--silent\"\n"
              "Terminal=false\n");
    tray->ToggleRunOnStartup();
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(std::filesystem::exists(AutostartEntry::Path()));
}

TEST_F(TrayFixture, AFailedWriteOrRemovalIsReportedAndKeepsTheMark) {
    // A file where the folder should be: no entry can be written there, also for root.
    const std::string folder = std::filesystem::path(AutostartEntry::Path()).parent_path();
    testsupport::WriteFile(folder, "not a folder");
    BoxAnswerer boxes;
    tray->ToggleRunOnStartup();
    QAction* item = tray->Menu()->Item(CTrayIcon::ID_POPUP_RUNONSTARTUP);
    EXPECT_FALSE(item->isChecked());
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(boxes.texts[0].contains("could not be set to start with the system")) << boxes.texts[0].toStdString();

    // An entry that cannot be removed (a folder of that name) keeps its mark too.
    std::filesystem::remove(folder);
    std::filesystem::create_directories(AutostartEntry::Path() + "/inside");
    item->setChecked(true);
    tray->ToggleRunOnStartup();
    EXPECT_TRUE(item->isChecked());
    EXPECT_EQ(boxes.texts.size(), 2u);
    EXPECT_TRUE(boxes.texts.back().contains("could not be kept from starting")) << boxes.texts.back().toStdString();
}
