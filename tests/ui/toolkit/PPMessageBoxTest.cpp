// The message box's rules (buttons, texts, Escape), its entry points through the modal
// controller, and the answers it remembers in the test's own configuration folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/DiagnosticLog.h"
#include "platform/SafeFile.h"
#include "ui/toolkit/CModalController.h"
#include "ui/toolkit/CPPMessageBoxTemplate.h"
#include "ui/toolkit/Dialog.h"
#include "ui/toolkit/PPMessageBox.h"
#include "ui/toolkit/PPMessageBoxMemory.h"
#include "ui/toolkit/PPMessageBoxRules.h"
#include "ui/toolkit/StringTable.h"

namespace {

std::vector<int> Ids(const PPMessageBoxParams& params) {
    std::vector<int> ids;
    for (const PPMessageBoxRules::Button& button : PPMessageBoxRules::Buttons(params)) ids.push_back(button.id);
    return ids;
}

TEST(PPMessageBoxTest, ButtonSetsInRowOrder) {
    Dialog owner;
    struct Case {
        unsigned style;
        const char* custom;
        bool report;
        const char* more;
        std::vector<int> ids;
    };
    const Case cases[] = {
        {0, "", false, "", {IDOK}},
        {1, "", false, "", {IDOK, IDCANCEL}},
        {2, "", false, "", {IDABORT, IDRETRY, IDIGNORE}},
        {3, "", false, "", {IDYES, IDNO, IDCANCEL}},
        {3 | PPMB_YESTOALL | PPMB_NOTOALL, "", false, "", {IDYES, IDYESTOALL, IDNO, IDNOTOALL, IDCANCEL}},
        {4 | PPMB_YESTOALL, "", false, "", {IDYES, IDYESTOALL, IDNO}},
        {4 | PPMB_NOTOALL, "", false, "", {IDYES, IDNO, IDNOTOALL}},
        {1 | PPMB_YESTOALL | PPMB_NOTOALL, "", false, "", {IDOK, IDCANCEL}},
        {5, "", false, "", {IDRETRY, IDCANCEL}},
        {6, "", false, "", {IDCANCEL, IDRETRY, IDCONTINUE}},
        {7, "", false, "", {IDCONTINUE, IDABORT}},
        {8, "", false, "", {IDSKIP, IDSKIPALL, IDCANCEL}},
        {9, "", false, "", {IDIGNORE, IDIGNOREALL, IDCANCEL}},
        {12, "", false, "", {}},
        {12 | MB_HELP, "", true, "more", {IDHELP, IDREPORT, IDMORE}},
        {4 | MB_HELP, "", true, "", {IDYES, IDNO, IDHELP, IDREPORT}},
        {1, "one\r\ntwo\n\nthree\nfour\nfive", false, "", {23, 24, 25, 26}},
        {1, "\n\r\n", false, "", {}},
        {0, "a\n\nb", false, "m", {23, 24, IDMORE}},
    };
    for (const Case& c : cases) {
        PPMessageBoxParams params;
        params.style = c.style;
        params.customButtons = c.custom;
        params.moreText = c.more;
        params.reportMessage = 0x8100;
        params.owner = c.report ? &owner : nullptr;
        EXPECT_EQ(Ids(params), c.ids) << "style 0x" << std::hex << c.style << " custom " << c.custom;
    }
    PPMessageBoxParams custom;
    custom.customButtons = "one\r\ntwo\n\nthree\nfour\nfive";
    std::vector<QString> texts;
    for (const auto& button : PPMessageBoxRules::Buttons(custom)) texts.push_back(button.text);
    EXPECT_EQ(texts, (std::vector<QString>{"one", "two", "three", "four"}));

    // Default bits past the row mean the first; a box without buttons has no default.
    EXPECT_EQ(PPMessageBoxRules::DefaultIndex(0x300, 2), 0);
    EXPECT_EQ(PPMessageBoxRules::DefaultIndex(0x100, 2), 1);
    EXPECT_EQ(PPMessageBoxRules::DefaultIndex(0xF00, 16), 15);
    EXPECT_EQ(PPMessageBoxRules::DefaultIndex(0x200, 0), -1);
}

TEST(PPMessageBoxTest, TextsComeFromTheRecordThenTheStringTableThenBuiltIn) {
    StringTable::Register(9007, "Ja");
    StringTable::Register(9012, "Nicht mehr fragen");
    StringTable::Register(4242, "numbered");
    struct Case {
        unsigned style;
        int id;
        std::map<int, PPMessageBoxText> table;
        const char* checkBoxText;
        QString expected;
    };
    const Case cases[] = {
        {0, IDYES, {}, "", "Ja"},
        {0, IDYES, {{IDYES, "Sure"}}, "", "Sure"},
        {0, IDYES, {{IDYES, PPMessageBoxText::Number(4242)}}, "", "numbered"},
        {PPMB_NORESOURCE, IDYES, {}, "", "Yes"},
        {PPMB_NORESOURCE, IDYES, {{IDYES, PPMessageBoxText::Number(4242)}}, "", ""},
        {0, IDNO, {}, "", "No"},
        {0, IDTRYAGAIN, {}, "", "Try again"},
        {0, PPMessageBoxRules::kCheckBoxText, {}, "Mine", "Nicht mehr fragen"},
        {PPMB_NORESOURCE, PPMessageBoxRules::kCheckBoxText, {}, "Mine", "Mine"},
        {PPMB_NORESOURCE, PPMessageBoxRules::kCheckBoxText, {}, "", "Do not show again"},
        {0, PPMessageBoxRules::kCountdownFormat, {}, "", "%s (%d seconds remaining)"},
        {0, IDMORE, {}, "", "More >>"},
        {0, IDLESS, {}, "", "<< More"},
    };
    for (const Case& c : cases) {
        PPMessageBoxParams params;
        params.style = c.style;
        params.buttonTexts = c.table;
        params.checkBoxText = c.checkBoxText;
        EXPECT_EQ(PPMessageBoxRules::Text(params, c.id), c.expected) << c.id << " style " << c.style;
    }
    EXPECT_EQ(PPMessageBoxRules::Resolve(PPMessageBoxText::Number(4242), 0), "numbered");
    EXPECT_EQ(PPMessageBoxRules::Resolve(PPMessageBoxText::Number(4242), PPMB_NORESOURCE), "");
    for (int id : {9007, 9012, 4242}) StringTable::Remove(id);
}

TEST(PPMessageBoxTest, EscapeEndsOnlyBoxesWithCancelOrPlainOk) {
    struct Case {
        unsigned style;
        const char* custom;
        bool allowed;
    };
    const Case cases[] = {
        {0x30, "", true},        {0x40000030, "", true}, {0, "Go", false}, {1, "", true},
        {0x45000024, "", false}, {3, "", true},          {6, "", true},    {12, "", false},
        {2, "", false},          {1, "Go\nStop", false},
    };
    for (const Case& c : cases) {
        PPMessageBoxParams params;
        params.style = c.style;
        params.customButtons = c.custom;
        EXPECT_EQ(PPMessageBoxRules::EscapeAllowed(params, PPMessageBoxRules::Buttons(params)), c.allowed)
            << std::hex << c.style << " " << c.custom;
    }
}

TEST(PPMessageBoxTest, CountdownFormatFillsOneTextAndOneNumber) {
    const QString format = "%s (%d seconds remaining)";
    EXPECT_EQ(PPMessageBoxRules::Format(format, "Save", 5), "Save (5 seconds remaining)");
    // The inserted caption is not read as format, and nothing reads arguments that are not there.
    EXPECT_EQ(PPMessageBoxRules::Format(format, "50%d %s", 3), "50%d %s (3 seconds remaining)");
    EXPECT_EQ(PPMessageBoxRules::Format("%d%% %s %s %n %d%", "x", 7), "7% x %s %n %d%");
}

// --- through the modal controller

// Runs `action` on the box once its modal loop runs; ends every modal window after 10 s.
class BoxDriver {
public:
    explicit BoxDriver(std::function<void(CPPMessageBoxTemplate&)> action) : action_(std::move(action)) {
        watchdog_.setSingleShot(true);
        QObject::connect(&watchdog_, &QTimer::timeout, [] { CModalController::CloseAllModalWindows(); });
        watchdog_.start(10000);
        // A timer of its own: a box that never shows leaves nothing queued behind.
        start_.setSingleShot(true);
        QObject::connect(&start_, &QTimer::timeout, [this] {
            if (auto* box = dynamic_cast<CPPMessageBoxTemplate*>(QApplication::activeModalWidget())) {
                shown_ = true;
                title_ = box->windowTitle();
                action_(*box);
            }
        });
        start_.start(0);
    }
    bool Shown() const { return shown_; }
    const QString& Title() const { return title_; }

private:
    std::function<void(CPPMessageBoxTemplate&)> action_;
    QTimer watchdog_;
    QTimer start_;
    bool shown_ = false;
    QString title_;
};

void Press(CPPMessageBoxTemplate& box, int id, bool tick) {
    if (tick) box.CheckBox()->setChecked(true);
    box.ButtonById(id)->click();
}

TEST(PPMessageBoxTest, CaptionFallsBackToTheOwnerTitleThenError) {
    ppmessagebox::testing::SetBeep([](unsigned) {});
    QWidget owner;
    for (const QString& title : {QString(), QStringLiteral("Pelzora Virtual Webcam")}) {
        owner.setWindowTitle(title);
        BoxDriver driver([](CPPMessageBoxTemplate& box) { box.ButtonById(IDOK)->click(); });
        EXPECT_EQ(PPMessageBox(&owner, "Could not open the file.", PPMessageBoxText(), 0x40000030), IDOK);
        EXPECT_TRUE(driver.Shown());
        EXPECT_EQ(driver.Title(), title.isEmpty() ? QStringLiteral("Error") : title);
    }
    BoxDriver driver([](CPPMessageBoxTemplate& box) { box.ButtonById(IDOK)->click(); });
    EXPECT_EQ(PPMessageBox(&owner, "text", PPMessageBoxText::Number(77), 0x40000030), IDOK);
    EXPECT_EQ(driver.Title(), "");  // a numbered caption counts as present
    ppmessagebox::testing::SetBeep({});
}

TEST(PPMessageBoxTest, SuppressedWhileAModalWindowIsOpen) {
    std::vector<unsigned> beeps;
    ppmessagebox::testing::SetBeep([&](unsigned bits) { beeps.push_back(bits); });
    Dialog addEffect;
    int suppressed = -1;
    int shown = -1;
    bool boxShown = false;
    QTimer::singleShot(0, [&] {
        suppressed = ShowAppMessageBox(&addEffect, "busy", "Pelzora Virtual Webcam", 0x30, nullptr, 1);
        BoxDriver driver([&](CPPMessageBoxTemplate&) {
            boxShown = true;
            CModalController::CloseAllModalWindows();
        });
        shown = ShowAppMessageBox(&addEffect, "over it", "Pelzora Virtual Webcam", 0x30, nullptr, 0);
    });
    CModalController::DoModal(addEffect, nullptr);
    EXPECT_EQ(suppressed, 0);
    EXPECT_TRUE(boxShown);
    EXPECT_EQ(shown, IDOK);  // ended from outside
    EXPECT_EQ(beeps, (std::vector<unsigned>{0x30}));
    ppmessagebox::testing::SetBeep({});
}

// --- remembered answers

std::vector<std::string> g_logLines;
void CollectLog(int, const char* line) { g_logLines.push_back(line); }

std::string ReadIni() {
    std::string contents;
    platform::ReadWholeFile(PPMessageBoxMemory::Path(), contents);
    return contents;
}

void WriteIni(const std::string& contents) {
    std::filesystem::create_directories(std::filesystem::path(PPMessageBoxMemory::Path()).parent_path());
    ASSERT_TRUE(platform::WriteFileSafely(PPMessageBoxMemory::Path(), contents));
}

// While it lives, the calling thread is bound by file permissions even as root (it gives up
// the capabilities that override them, and takes them back at the end).
class FilePermissionsBind {
public:
    FilePermissionsBind() {
        ::syscall(SYS_capget, &header_, saved_);
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        ::syscall(SYS_capset, &header_, lowered);
    }
    ~FilePermissionsBind() { ::syscall(SYS_capset, &header_, saved_); }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
};

class RememberedAnswerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::remove(PPMessageBoxMemory::Path());
        ppmessagebox::testing::SetBeep([this](unsigned) { ++beeps; });
        params.doNotAskKey = "OpenEffectFolder";
        params.applicationName = "Pelzora";
        params.doNotAskNumber = 183;
    }
    void TearDown() override { ppmessagebox::testing::SetBeep({}); }

    // The question the program asks after saving, answered by `action` when the box shows.
    int Ask(unsigned style, std::function<void(CPPMessageBoxTemplate&)> action, bool* shown = nullptr) {
        BoxDriver driver(std::move(action));
        const int result = ShowAppMessageBox(nullptr, "Open the folder?", "Pelzora", style, &params, 0);
        if (shown) *shown = driver.Shown();
        return result;
    }

    PPMessageBoxParams params;
    int beeps = 0;
};

TEST_F(RememberedAnswerTest, TickedNoIsReturnedWithoutWindowUntilItsKeyIsDeleted) {
    const unsigned style = MB_YESNO | MB_ICONQUESTION | PPMB_DONOTASKAGAIN | PPMB_CHECKBOX_BELOW;
    EXPECT_EQ(Ask(style, [](CPPMessageBoxTemplate& box) { Press(box, IDNO, true); }), IDNO);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(ReadIni(), "[DoNotAsk]\nOpenEffectFolder183=0x00000007\n");

    bool shown = true;
    EXPECT_EQ(Ask(style, [](CPPMessageBoxTemplate& box) { Press(box, IDYES, false); }, &shown), IDNO);
    EXPECT_FALSE(shown);
    EXPECT_EQ(beeps, 1);

    WriteIni("; mine\n[Other]\nOpenEffectFolder183=0x6\n[DoNotAsk]\nOpenDOVImageFolder282=0x00000006\n");
    EXPECT_EQ(Ask(style, [](CPPMessageBoxTemplate& box) { Press(box, IDYES, false); }, &shown), IDYES);
    EXPECT_TRUE(shown);
    // Unticked: nothing written, the other lines as they were.
    EXPECT_EQ(ReadIni(), "; mine\n[Other]\nOpenEffectFolder183=0x6\n[DoNotAsk]\nOpenDOVImageFolder282=0x00000006\n");
    EXPECT_EQ(Ask(style, [](CPPMessageBoxTemplate& box) { Press(box, IDYES, true); }), IDYES);
    EXPECT_EQ(ReadIni(), "; mine\n[Other]\nOpenEffectFolder183=0x6\n[DoNotAsk]\nOpenDOVImageFolder282=0x00000006\n"
                         "OpenEffectFolder183=0x00000006\n");
    // Nothing beside the program.
    EXPECT_FALSE(QFile::exists(QCoreApplication::applicationDirPath() + "/PPMessageBox.ini"));
}

TEST_F(RememberedAnswerTest, CheckedBitStartsTickedAndIsStoredWithTheAnswer) {
    bool ticked = false;
    const unsigned style = 0x45000024 | PPMB_DONOTASKAGAIN_CHECKED;
    EXPECT_EQ(Ask(style,
                  [&](CPPMessageBoxTemplate& box) {
                      ticked = box.CheckBox()->isChecked();
                      box.ButtonById(IDYES)->click();
                  }),
              0x02000006);
    EXPECT_TRUE(ticked);
    EXPECT_EQ(beeps, 0);  // 0x40000000: no beep
    EXPECT_EQ(ReadIni(), "[DoNotAsk]\nOpenEffectFolder183=0x02000006\n");
    EXPECT_EQ(Ask(style, [](CPPMessageBoxTemplate& box) { box.ButtonById(IDNO)->click(); }), 0x02000006);
}

TEST_F(RememberedAnswerTest, EndedFromOutsideReturnsOkAndRemembersItWhenTicked) {
    EXPECT_EQ(Ask(0x45000024, [](CPPMessageBoxTemplate& box) {
                  box.CheckBox()->setChecked(true);
                  CModalController::CloseAllModalWindows();
              }),
              IDOK);
    EXPECT_EQ(ReadIni(), "[DoNotAsk]\nOpenEffectFolder183=0x00000001\n");
    EXPECT_FALSE(CModalController::IsModalWindowOpen());
}

TEST_F(RememberedAnswerTest, MalformedValuesAreIgnored) {
    for (const char* value : {"", "0", "0x", "0x00000000", "zz", "6z", "0x0000000G", "  ", "-6", "0x123456789",
                              "00000000000000006"}) {
        WriteIni(std::string("[DoNotAsk]\nOpenEffectFolder183=") + value + "\n");
        EXPECT_EQ(PPMessageBoxMemory::Read("OpenEffectFolder", 183), 0u) << value;
    }
    for (const auto& [value, answer] : std::vector<std::pair<const char*, unsigned>>{
             {"0x00000006", 6}, {"7", 7}, {" 0X02000006 ", 0x02000006}, {"ff", 0xFF}}) {
        WriteIni(std::string("[donotask]\nopeneffectfolder183=") + value + "\n");
        EXPECT_EQ(PPMessageBoxMemory::Read("OpenEffectFolder", 183), answer) << value;
    }
    WriteIni("[DoNotAsk]\nOpenEffectFolder18=0x6\nOpenEffectFolder1830=0x6\n[Next]\nOpenEffectFolder183=0x6\n");
    EXPECT_EQ(PPMessageBoxMemory::Read("OpenEffectFolder", 183), 0u);
}

TEST_F(RememberedAnswerTest, FailedWriteKeepsTheOldFileAndLogs) {
    WriteIni("[DoNotAsk]\nOpenDOVImageFolder282=0x00000006\n");
    g_logLines.clear();
    platform::SetLogSink(&CollectLog);
    platform::testing::FailNextSafeWrites(1);
    EXPECT_EQ(Ask(0x45000024, [](CPPMessageBoxTemplate& box) { Press(box, IDNO, true); }), IDNO);
    platform::SetLogSink(nullptr);
    EXPECT_EQ(ReadIni(), "[DoNotAsk]\nOpenDOVImageFolder282=0x00000006\n");
    ASSERT_EQ(g_logLines.size(), 1u);
    EXPECT_NE(g_logLines[0].find("OpenEffectFolder183"), std::string::npos) << g_logLines[0];
    EXPECT_TRUE(g_logLines[0].ends_with('\n')) << "a log line without its end: " << g_logLines[0];
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(PPMessageBoxMemory::Path()).parent_path()))
        EXPECT_EQ(entry.path().filename(), "PPMessageBox.ini");
}

TEST_F(RememberedAnswerTest, FileThatCannotBeReadIsLeftAsItWas) {
    const std::string held = "[DoNotAsk]\nOpenDOVImageFolder282=0x00000006\n";
    const std::string oversized = held + "; " + std::string(1 << 20, 'x') + "\n";
    struct Case {
        const char* what;
        std::string contents;
        std::filesystem::perms permissions;
    };
    const Case cases[] = {
        {"unreadable", held, std::filesystem::perms::owner_write},
        {"oversized", oversized, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write},
    };
    for (const Case& c : cases) {
        WriteIni(c.contents);
        std::filesystem::permissions(PPMessageBoxMemory::Path(), c.permissions);
        g_logLines.clear();
        platform::SetLogSink(&CollectLog);
        {
            FilePermissionsBind bound;
            EXPECT_EQ(Ask(0x45000024, [](CPPMessageBoxTemplate& box) { Press(box, IDNO, true); }), IDNO) << c.what;
        }
        platform::SetLogSink(nullptr);
        std::filesystem::permissions(PPMessageBoxMemory::Path(), std::filesystem::perms::owner_all);
        EXPECT_TRUE(ReadIni() == c.contents) << c.what;
        ASSERT_EQ(g_logLines.size(), 1u) << c.what;
        EXPECT_NE(g_logLines[0].find("OpenEffectFolder183"), std::string::npos) << g_logLines[0];
        EXPECT_TRUE(g_logLines[0].ends_with('\n')) << "a log line without its end: " << g_logLines[0];
    }
}

}  // namespace
