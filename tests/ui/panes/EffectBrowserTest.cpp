#include "ui/panes/CEffectIconsDlg.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QMenu>
#include <QImage>
#include <QTest>

#include "app/Messages.h"
#include "app/model/PelzoraModel.h"
#include "effects/EffectCategory.h"
#include "effects/EffectLibrary.h"
#include "effects/EffectPacker.h"
#include "effects/EffectSubCategory.h"
#include "pipeline/VideoProcessor.h"
#include "platform/SafeFile.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/main/BoxAnswerer.h"
#include "tests/ui/main/ShellFixture.h"
#include "ui/dialogs/CEffectEditCtrl.h"
#include "ui/MakerSite.h"
#include "ui/toolkit/CIconListCtrl.h"
#include "ui/toolkit/ControlFont.h"

namespace fs = std::filesystem;

namespace {

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct EffectBrowserTest : shelltest::ShellFixture {
    // An object package in the user's library: sub-category `sub`, one picture and a
    // 160 x 120 preview.
    std::string MakeObject(const std::string& name, const std::string& sub) {
        const std::string folder = CEffectLibrary::GetUserLibraryFolder() + "/" + name;
        fs::create_directories(folder + "/352x288");
        std::ofstream(folder + "/InternalProperties") << "type_id=1\ncategory_name=" << sub << "\ncreator_info=Ann\npreview=preview.png\n";
        QImage picture(160, 120, QImage::Format_ARGB32);
        picture.fill(Qt::green);
        EXPECT_TRUE(picture.save(QString::fromStdString(folder + "/preview.png")));
        EXPECT_TRUE(picture.copy(0, 0, 40, 30).save(QString::fromStdString(folder + "/352x288/0.png")));
        EXPECT_EQ(CEffectPacker().WritePackage(folder, 1), 1);
        fs::remove_all(folder);
        return folder + ".pzf";
    }
    CEffectIconsDlg& Browser() { return *dynamic_cast<CEffectIconsDlg*>(window_->GetPane(PaneId::kEffectBrowser)); }
    CIconListCtrl& List() { return Browser().IconList(); }
    int IndexOfName(const std::string& name) {
        const auto& effects = Browser().Effects();
        for (size_t i = 0; i < effects.size(); ++i)
            if (effects[i]->GetName() == name) return static_cast<int>(i);
        ADD_FAILURE() << name;
        return -1;
    }
    void ClickCell(int index) { Browser().OnItemActivate(index, List()); }
    // "Save as..." of the selected cell, the file dialog given `target` (and a yes to its own
    // question about replacing a file).
    void SaveAs(const std::string& target) {
        QTimer answer;
        bool typed = false;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* replace = qobject_cast<QMessageBox*>(modal)) {
                if (QAbstractButton* yes = replace->button(QMessageBox::Yes)) yes->click();
                return;
            }
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (typed || !dialog || dialog->acceptMode() != QFileDialog::AcceptSave) return;
            typed = true;
            if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit")) edit->setText(QString::fromStdString(target));
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
        answer.start(20);
        Browser().OnCommand(CEffectIconsDlg::kCmdSaveAs);
        ProcessEvents();
    }
    // The window shown and active, so that focus moves as it does for the user.
    void ShowActive() {
        window_->show();
        window_->activateWindow();
        QApplication::setActiveWindow(window_.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }
    bool InOutput(int index) { return real_->GetVideoProcessor()->GetEffectIndex(Browser().Effects()[index]) >= 0; }
};

TEST_F(EffectBrowserTest, TheDownloadCellOpensThePageWithTheExactNames) {
    MakeObject("Odd", "a?b#c");
    StartShell();
    Click("a?b#c");
    ASSERT_EQ(List().GetItemCount(), 2);  // the effect and the download cell
    shelltest::UrlRecorder opened;
    QDesktopServices::setUrlHandler("http", &opened, "open");
    ClickCell(1);
    QDesktopServices::unsetUrlHandler("http");
    ASSERT_EQ(opened.urls.size(), 1);
    const QUrl url(opened.urls.front());
    EXPECT_EQ(url.path(QUrl::FullyDecoded).split('/'), QStringList({"", "effects", "Objects", "a?b#c"}));
    EXPECT_EQ(url.query(QUrl::FullyDecoded), "v=" + QString::fromStdString(CPelzoraModel::GetPelzoraVersion()));
    EXPECT_TRUE(url.fragment().isEmpty());
    // The cell's tooltip names the creator.
    EXPECT_TRUE(Browser().EffectTooltip(*Browser().Effects()[0]).startsWith("Name: Odd\nCreated by: Ann\nCreation date: "));
}

TEST_F(EffectBrowserTest, TheDownloadCellsLabelShowsTheWholeAddress) {
    StartShell();
    Click("Color");
    const int download = List().GetItemCount() - 1;
    const QString label = List().GetItemText(download);
    EXPECT_TRUE(QString::fromStdString(makersite::WebSite()).contains(label)) << label.toStdString();
    // Drawn in the strip less 3 pixels a side, at the smallest size a label may take.
    const QFont smallest = LogFontToQFont(ControlFont(-CIconListCtrl::kSmallestLabelPixels, FW_NORMAL));
    EXPECT_LE(QFontMetrics(smallest).horizontalAdvance(label), List().GetItemLabelRect(download).Width() - 6);
}

TEST_F(EffectBrowserTest, AFourthObjectShowsTheAnimationsLimitAndChangesNothing) {
    for (const char* name : {"Car1", "Car2", "Car3", "Car4"}) MakeObject(name, "Cars");
    StartShell();
    Click("Cars");
    ASSERT_EQ(Browser().Effects().size(), 4u);
    BoxAnswerer boxes;
    for (int i = 0; i < 4; ++i) ClickCell(i);
    ASSERT_EQ(boxes.texts.size(), 1) << boxes.texts.join("|").toStdString();
    EXPECT_TRUE(boxes.texts.front().contains("more than 3 animations")) << boxes.texts.front().toStdString();
    EXPECT_EQ(List().GetCheckedItems(), std::vector<int>({0, 1, 2}));
    EXPECT_FALSE(InOutput(3));
    // A click on a checked effect takes it out; the mark follows the output.
    ClickCell(0);
    ProcessEvents();
    EXPECT_EQ(List().GetCheckedItems(), std::vector<int>({1, 2}));
}

TEST_F(EffectBrowserTest, ASecondColorEffectReplacesTheFirstAndBothMarksFollow) {
    StartShell();
    Click("Color");
    const int negative = IndexOfName("Negative");
    const int sepia = IndexOfName("Sepia");
    ClickCell(negative);
    ProcessEvents();
    EXPECT_TRUE(List().IsItemChecked(negative));
    ClickCell(sepia);
    ProcessEvents();
    EXPECT_FALSE(InOutput(negative));
    EXPECT_TRUE(InOutput(sepia));
    EXPECT_FALSE(List().IsItemChecked(negative));
    EXPECT_TRUE(List().IsItemChecked(sepia));
}

TEST_F(EffectBrowserTest, TheDeleteKeyOnABuiltInOrTheDownloadCellDeletesNothing) {
    StartShell();
    Click("Color");
    const size_t count = Browser().Effects().size();
    CEffectSubCategory* color = real_->GetVideoProcessor()->GetEffectLibrary()->FindCategory("Effects")->FindSubCategory("Color");
    const int catalogued = color->GetEffectCount();
    BoxAnswerer boxes;
    for (int cell : {0, static_cast<int>(count)}) {
        List().SetCurSel(cell);
        QTest::keyClick(&List(), Qt::Key_Delete);
        Browser().OnCommand(CEffectIconsDlg::kCmdDelete);
    }
    ProcessEvents();
    EXPECT_TRUE(boxes.texts.isEmpty());
    EXPECT_EQ(Browser().Effects().size(), count);
    EXPECT_EQ(List().GetItemCount(), static_cast<int>(count) + 1);
    EXPECT_EQ(color->GetEffectCount(), catalogued);
    // Only package effects have a menu of commands; the area below the cells offers "Delete all".
    EXPECT_EQ(Browser().GetContextMenu(0, List()), nullptr);
    EXPECT_EQ(Browser().GetContextMenu(-1, List())->actions().size(), 1);
}

TEST_F(EffectBrowserTest, RenamingCommitsANameOrRefusesAnEmptyOne) {
    const std::string path = MakeObject("Kite", "Toys");
    StartShell();
    Click("Toys");
    BoxAnswerer boxes;
    Browser().StartRename(0);
    CEffectEditCtrl* editor = Browser().RenameEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "Kite");
    editor->setText("Red Kite ");  // a trailing space goes at the commit (a leading one is refused as typed)
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(editor->IsClosed());
    EXPECT_EQ(Browser().Effects()[0]->GetName(), "Red Kite");
    EXPECT_EQ(List().GetItemText(0), "Red Kite");

    const std::string before = Bytes(path);
    Browser().StartRename(0);
    Browser().RenameEditor()->clear();
    QTest::keyClick(Browser().RenameEditor(), Qt::Key_Return);
    ProcessEvents();
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts.front().contains("The effect name is missing.")) << boxes.texts.front().toStdString();
    EXPECT_TRUE(Browser().RenameEditor()->IsClosed());
    EXPECT_EQ(Browser().Effects()[0]->GetName(), "Red Kite");
    EXPECT_EQ(Bytes(path), before);

    // A name that is no file name is refused whole with the reason; any other is kept as typed.
    Browser().StartRename(0);
    Browser().RenameEditor()->setText("..");
    QTest::keyClick(Browser().RenameEditor(), Qt::Key_Return);
    ProcessEvents();
    ASSERT_EQ(boxes.texts.size(), 2);
    EXPECT_TRUE(boxes.texts.back().contains("A name cannot be \".\" or \"..\".")) << boxes.texts.back().toStdString();
    EXPECT_EQ(Browser().Effects()[0]->GetName(), "Red Kite");
    Browser().StartRename(0);
    Browser().RenameEditor()->setText(QString::fromUtf8("Cerf-volant \u00e9t\u00e9 & co"));
    QTest::keyClick(Browser().RenameEditor(), Qt::Key_Return);
    EXPECT_EQ(Browser().Effects()[0]->GetName(), "Cerf-volant \u00e9t\u00e9 & co");
}

TEST_F(EffectBrowserTest, DeletingTheLastEffectOfAUserSubCategoryRemovesIt) {
    const std::string path = MakeObject("Ball", "Balls");
    StartShell();
    Click("Balls");
    BoxAnswerer boxes;  // answers the question with its default
    QTimer yes;
    QObject::connect(&yes, &QTimer::timeout, [] {
        auto* box = dynamic_cast<CPPMessageBoxTemplate*>(QApplication::activeModalWidget());
        if (box && box->isVisible())
            if (QPushButton* button = box->ButtonById(IDYES)) button->click();
    });
    yes.start(5);
    Browser().OnDeleteItem(0, List());
    ProcessEvents();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(Browser().Effects().empty());
    EXPECT_EQ(Item("Balls"), nullptr);
}

TEST_F(EffectBrowserTest, TheDeleteQuestionNamesTheEffectAsPlainText) {
    MakeObject("Kite <b>", "Toys");
    StartShell();
    Click("Toys");
    QStringList asked;
    QTimer no;
    QObject::connect(&no, &QTimer::timeout, [&] {
        auto* box = dynamic_cast<CPPMessageBoxTemplate*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        asked << box->MessageMarkup();
        if (QPushButton* button = box->ButtonById(IDNO)) button->click();
    });
    no.start(5);
    List().SetCurSel(0);
    Browser().OnDeleteItem(0, List());
    Browser().OnCommand(CEffectIconsDlg::kCmdDelete);
    ProcessEvents();
    ASSERT_EQ(asked.size(), 2);
    for (const QString& markup : asked)
        EXPECT_TRUE(markup.contains("\"Kite <<b>\"")) << markup.toStdString();  // "<<" shows one "<"
    EXPECT_EQ(Browser().Effects().size(), 1u);
}

// A rename the package file refuses (it changed under the program, or the disk is full) is
// told with the reason, and the effect keeps its name in the browser and in the file.
TEST_F(EffectBrowserTest, ARenameThePackageRefusesGetsAMessageAndKeepsTheName) {
    const std::string path = MakeObject("Kite", "Toys");
    StartShell();
    Click("Toys");
    const struct {
        const char* name;
        std::string reason;
    } cases[] = {{"a full disk", std::strerror(ENOSPC)}, {"changed under the program", "changed since it was opened"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reason == std::strerror(ENOSPC)) platform::testing::FailNextSafeWrites(1000);
        else std::ofstream(path, std::ios::binary | std::ios::app) << 'x';  // its header is not rewritten
        const std::string before = Bytes(path);
        BoxAnswerer boxes;
        Browser().StartRename(0);
        Browser().RenameEditor()->setText("Red Kite");
        QTest::keyClick(Browser().RenameEditor(), Qt::Key_Return);
        ProcessEvents();
        platform::testing::FailNextSafeWrites(0);
        ASSERT_EQ(boxes.texts.size(), 1);
        const QString& text = boxes.texts.front();
        EXPECT_TRUE(text.contains("Pelzora can't rename the effect.")) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromStdString(c.reason))) << text.toStdString();
        EXPECT_EQ(Browser().Effects()[0]->GetName(), "Kite");
        EXPECT_EQ(List().GetItemText(0), "Kite");
        EXPECT_EQ(Bytes(path), before);
    }
}

TEST_F(EffectBrowserTest, SaveAsThatCannotWriteTellsWhyAsksNothingAndLeavesThePackage) {
    const std::string path = MakeObject("Kite", "Toys");
    const std::string blocker = dataHome_.file("blocker");
    std::ofstream(blocker) << "a file where the folder should be";
    const struct {
        std::string target;
        const char* message;
    } cases[] = {{blocker + "/Kite.pzf", "The effect can't be saved."},
                 {path, "The effect can't be saved onto its own file."}};
    StartShell();
    Click("Toys");
    const std::string before = Bytes(path);
    for (const auto& c : cases) {
        BoxAnswerer boxes;
        List().SetCurSel(0);
        SaveAs(c.target);
        ASSERT_EQ(boxes.texts.size(), 1) << c.target << ": " << boxes.texts.join("|").toStdString();
        EXPECT_TRUE(boxes.texts.front().contains(c.message)) << boxes.texts.front().toStdString();
        EXPECT_EQ(Bytes(path), before) << c.target;
    }
    EXPECT_EQ(Bytes(blocker), "a file where the folder should be");
}

// A user's file named like the copy's temporary file is no business of "Save as".
TEST_F(EffectBrowserTest, SaveAsReplacesOnlyTheTarget) {
    const std::string path = MakeObject("Kite", "Toys");
    const std::string folder = dataHome_.file("saved");
    fs::create_directories(folder);
    const std::string target = folder + "/Kite.pzf";
    std::ofstream(target) << "an older copy";
    std::ofstream(target + ".part") << "the user's own file";
    StartShell();
    Click("Toys");
    QTimer no;  // the question whether to open the folder
    QObject::connect(&no, &QTimer::timeout, [] {
        auto* box = dynamic_cast<CPPMessageBoxTemplate*>(QApplication::activeModalWidget());
        if (box && box->isVisible())
            if (QPushButton* button = box->ButtonById(IDNO)) button->click();
    });
    no.start(10);
    List().SetCurSel(0);
    SaveAs(target);
    EXPECT_EQ(Bytes(target), Bytes(path));
    EXPECT_EQ(Bytes(target + ".part"), "the user's own file");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Kite.pzf", "Kite.pzf.part"}));
}

// Renaming in place takes every name character, capitals and the Shift key with them, and
// keeps every key it gets: none reaches the list (Space would toggle the effect) or the window
// (Enter would hide it).
TEST_F(EffectBrowserTest, TheRenameEditorKeepsEveryKeyTypedIntoIt) {
    MakeObject("Kite", "Toys");
    StartShell();
    Click("Toys");
    ShowActive();
    List().SetCurSel(0);
    const Rect label = List().GetItemLabelRect(0);
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, QPoint(label.left + 10, label.top + 3));
    CEffectEditCtrl* editor = Browser().RenameEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isVisible());
    ASSERT_TRUE(editor->hasFocus());
    editor->clear();
    for (QChar c : QString("Red Kite_2")) {
        const bool capital = c.isUpper();
        if (capital) QTest::keyPress(editor, Qt::Key_Shift);
        QTest::keyClick(editor, c.toLatin1(), capital ? Qt::ShiftModifier : Qt::NoModifier);
        if (capital) QTest::keyRelease(editor, Qt::Key_Shift);
        ASSERT_FALSE(editor->IsClosed()) << QString(c).toStdString();
    }
    for (Qt::Key key : {Qt::Key_F5, Qt::Key_Delete, Qt::Key_Up})
        QTest::keyClick(editor, key);
    EXPECT_FALSE(editor->IsClosed());
    EXPECT_TRUE(editor->hasFocus());
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClick(editor, Qt::Key_Return);
    ProcessEvents();
    EXPECT_TRUE(editor->IsClosed());
    EXPECT_EQ(Browser().Effects()[0]->GetName(), "Red Kite_2");
    EXPECT_FALSE(InOutput(0));
    EXPECT_TRUE(window_->isVisible());
}

// "Change name" of the cell's menu opens the editor on the cell's label, with the focus.
TEST_F(EffectBrowserTest, ChangeNameFromTheMenuOpensTheEditor) {
    MakeObject("Kite", "Toys");
    StartShell();
    Click("Toys");
    ShowActive();
    QTimer choose;
    QObject::connect(&choose, &QTimer::timeout, [] {
        // Picked once the menu is shown to the user: its activation has reached the program.
        // Picked before, the late activation would deactivate the main window after the
        // menu closed, as no user can make it.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || QGuiApplication::focusWindow() != menu->windowHandle()) return;
        for (QAction* action : menu->actions())
            if (action->text() == "Change name") {
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
    });
    choose.start(20);
    const Rect picture = List().GetPictureRect(0);
    QTest::mousePress(List().viewport(), Qt::RightButton, {}, QPoint(picture.left + 10, picture.top + 10));
    ProcessEvents();
    CEffectEditCtrl* editor = Browser().RenameEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->IsClosed());
    EXPECT_TRUE(editor->isVisible());
    // The focus comes back from the closed menu through the display server: on a busy machine
    // a few events later.
    EXPECT_TRUE(testsupport::WaitUntil([&] { ProcessEvents(); return editor->hasFocus(); }, std::chrono::seconds(5)))
        << "the editor to have the input focus";
    EXPECT_EQ(editor->text(), "Kite");
}

}  // namespace
