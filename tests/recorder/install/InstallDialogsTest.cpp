#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "recorder/install/dialogs/CInstallFolderDlg.h"
#include "recorder/install/dialogs/CSetupDlg.h"
#include "tests/common/TestSupport.h"

namespace {

std::string Strings(int id) {
    switch (id) {
        case 148: return "Zorvex2";
        case 163: return "The folder %s cannot be created.";
        case 164: return "The folder %s cannot be written to.";
        case 177: return "Zorvex2 setup";
        default: return "";
    }
}

void Screenshot(QWidget& widget, const char* name) {
    const std::string folder = testsupport::BuildDir() + "/screenshots";
    std::filesystem::create_directories(folder);
    widget.grab().save(QString::fromStdString(folder + "/" + name + ".png"));
}

// Presses OK while a folder is in the edit; the text of the message box it shows (closed at
// once), or "" when none came.
std::string OkWithFolder(CInstallFolderDlg& dialog, const std::string& folder) {
    dialog.findChild<QLineEdit*>("1088")->setText(QString::fromStdString(folder));
    std::string text;
    QTimer::singleShot(0, [&text] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                text = box->text().toStdString();
                box->accept();
            }
    });
    dialog.accept();
    return text;
}

}  // namespace

TEST(InstallDialogs, AgreementEnablesOkOnlyWhenAccepted) {
    testsupport::TempFolder temp;
    testsupport::WriteFile(temp.file("agreement.txt"), "Line one\nLine two\n");
    CSetupDlg dialog(temp.file("agreement.txt"), "Zorvex2 setup");
    dialog.show();
    auto* ok = dialog.findChild<QPushButton*>("1");
    auto* refused = dialog.findChild<QRadioButton*>("1116");
    auto* accepted = dialog.findChild<QRadioButton*>("1117");
    ASSERT_TRUE(ok && refused && accepted);
    EXPECT_EQ(dialog.findChild<QPlainTextEdit*>("1036")->toPlainText(), "Line one\nLine two\n");
    EXPECT_TRUE(refused->isChecked());
    EXPECT_FALSE(ok->isEnabled());
    accepted->click();
    EXPECT_TRUE(ok->isEnabled());
    Screenshot(dialog, "setup-agreement");
    refused->click();
    EXPECT_FALSE(ok->isEnabled());
}

TEST(InstallDialogs, FolderChooserRefusesFoldersItCannotUse) {
    testsupport::TempFolder temp;
    testsupport::WriteFile(temp.file("file"), "x");
    CInstallFolderDlg dialog(temp.path() + "/zx", false, Strings);
    dialog.show();
    Screenshot(dialog, "install-folder");
    auto* edit = dialog.findChild<QLineEdit*>("1088");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text().toStdString(), temp.path() + "/zx");
    EXPECT_TRUE(dialog.findChild<QRadioButton*>("1116")->isChecked());
    EXPECT_FALSE(dialog.findChild<QRadioButton*>("1117")->isEnabled());  // all users only as root

    EXPECT_EQ(OkWithFolder(dialog, temp.file("file") + "/sub"),
              "The folder " + temp.file("file") + "/sub cannot be created.");
    EXPECT_TRUE(dialog.isVisible());  // it stays
    if (geteuid() != 0) {
        std::filesystem::create_directories(temp.path() + "/locked");
        chmod((temp.path() + "/locked").c_str(), 0555);
        EXPECT_EQ(OkWithFolder(dialog, temp.path() + "/locked"),
                  "The folder " + temp.path() + "/locked cannot be written to.");
        EXPECT_TRUE(dialog.isVisible());
    }
    EXPECT_EQ(OkWithFolder(dialog, temp.path() + "/good"), "");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.folder(), temp.path() + "/good");
    EXPECT_FALSE(dialog.allUsers());
}
