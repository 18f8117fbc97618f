#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <filesystem>

#include "platform/registry/RegistryKey.h"
#include "recorder/vcheck/AdvertImage.h"
#include "recorder/vcheck/VersionChecker.h"
#include "recorder/vcheck/dialogs/CVerBarDlg.h"
#include "recorder/vcheck/dialogs/CVersionCheckDlg.h"
#include "tests/common/TestSupport.h"
#include "tests/recorder/GifTestFiles.h"
#include "tests/common/LocalHttpServer.h"
#include "tests/recorder/vcheck/UrlRecorder.h"

namespace {

std::string Strings(int id) { return id == 148 ? "Zorvex2" : id == 27016 ? "The version check failed." : ""; }

void Screenshot(QWidget& widget, const char* name) {
    const std::string folder = testsupport::BuildDir() + "/screenshots";
    std::filesystem::create_directories(folder);
    widget.grab().save(QString::fromStdString(folder + "/" + name + ".png"));
}

// Closes the next message box (looking for it every 20 ms) and gives its text ("" when none
// came).
class MessageBoxCatcher {
public:
    MessageBoxCatcher() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                    text = box->text().toStdString();
                    box->accept();
                    timer_.stop();
                }
        });
        timer_.start(20);
    }
    std::string text;

private:
    QTimer timer_;
};

void Click(QWidget* widget) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

}  // namespace

TEST(VersionBar, PlacedAtTheBottomOpensTheDownloadPageAndStaysClosed) {
    UrlRecorder urls;
    VersionCheckState state;
    state.productPageUrl = "https://product.invalid/";
    state.info.lvMajor = 2, state.info.lvMinor = 24, state.info.lvFix = 0;
    state.info.NewVerURL = "https://new.invalid/get";
    QWidget mainDialog;
    mainDialog.setGeometry(100, 300, 400, 200);
    mainDialog.show();
    bool closed = false;
    CVerBarDlg bar(state, &mainDialog, [&] { closed = true; });
    bar.OnInitDialog();
    bar.show();
    const int height = bar.height();
    EXPECT_EQ(mainDialog.height(), 200 + height + 4);
    EXPECT_EQ(mainDialog.geometry().top(), 300 - height);  // room above: moved up
    EXPECT_EQ(bar.geometry().bottom() + 1, mainDialog.height() - 2);
    EXPECT_EQ(bar.findChild<QLabel*>("1101")->text(), "Version 2.24.0 is available.");
    Screenshot(mainDialog, "version-bar");

    Click(bar.findChild<QLabel*>("1102"));
    state.info.NewVerURL = "file:///usr/bin/xterm";
    Click(bar.findChild<QLabel*>("1101"));
    EXPECT_EQ(urls.opened, (std::vector<std::string>{"https://new.invalid/get", "https://product.invalid/"}));

    bar.findChild<QToolButton*>("1100")->click();
    EXPECT_TRUE(closed);
    VersionCheckState loaded;
    loaded.Load();
    EXPECT_EQ(loaded.lvAsked, 1);
}

TEST(VersionCheckDialog, CheckNowShowsTheAnswerAndGoOpensItsPage) {
    UrlRecorder urls;
    LocalHttpServer server;
    server.Serve("/zv.txt", "Version: 2 24 0\nNewVerMsg: Faster and smaller.\nNewVerURL: " + server.Url("/get") +
                                "\nMessage: Up to date.\n");
    VersionCheckState state;
    state.versionInfoBase = server.Url("/zv");
    state.productPageUrl = "https://product.invalid/";
    state.VerCheckDays = 7;
    VersionChecker checker(state);
    CVersionCheckDlg dialog(state, checker, Strings);
    dialog.show();
    EXPECT_EQ(dialog.findChild<QLabel*>("27315")->text(), "This is version 2.23.2");
    EXPECT_FALSE(dialog.findChild<QPushButton*>("27318")->isEnabled());
    dialog.OnCheckNow();
    EXPECT_EQ(dialog.findChild<QLabel*>("27316")->text(), "The newest version of Zorvex2 is 2.24.0.");
    EXPECT_EQ(dialog.findChild<QPlainTextEdit*>("27317")->toPlainText(), "Faster and smaller.");
    EXPECT_TRUE(dialog.findChild<QPushButton*>("27318")->isEnabled());
    Screenshot(dialog, "version-check-dialog");

    auto* interval = dialog.findChild<QLineEdit*>("27319");
    interval->setText("400");
    {
        MessageBoxCatcher box;
        dialog.accept();
        EXPECT_FALSE(box.text.empty());
    }
    EXPECT_TRUE(dialog.isVisible());  // refused: it stays
    interval->setText("30");
    dialog.findChild<QPushButton*>("27318")->click();
    EXPECT_EQ(urls.opened, std::vector<std::string>{server.Url("/get")});
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    VersionCheckState loaded;
    loaded.Load();
    EXPECT_EQ(loaded.VerCheckDays, 30);
}

TEST(VersionCheckDialog, FailuresAndNoServer) {
    LocalHttpServer server;
    VersionCheckState state;
    state.VerCheckDays = -1;
    VersionChecker checker(state);
    CVersionCheckDlg dialog(state, checker, Strings);
    dialog.show();
    EXPECT_TRUE(dialog.findChild<QLineEdit*>("27319")->isHidden());
    {
        MessageBoxCatcher box;
        dialog.OnCheckNow();
        EXPECT_EQ(box.text, "No version server is set.");
    }
    state.versionInfoBase = server.Url("/missing");
    {
        MessageBoxCatcher box;
        dialog.OnCheckNow();
        EXPECT_EQ(box.text, "The version check failed.");
    }
    EXPECT_FALSE(dialog.findChild<QPushButton*>("27318")->isEnabled());
    EXPECT_EQ(server.Connections(), 1);
}

TEST(AdvertPanel, DecodedPictureShowsInThePanel) {
    GifRecipe recipe;
    recipe.width = 120;
    recipe.height = 30;
    for (uint32_t y = 0; y < recipe.height; ++y)
        for (uint32_t x = 0; x < recipe.width; ++x) recipe.pixels.push_back(static_cast<uint8_t>(x * 2 + y / 10));
    VersionCheckState state;
    state.info.advertCount = 1;
    state.info.adverts[0].picture = MakeGif(recipe);
    const QImage image = AdvertImage::DecodeAdvertImage(state);
    ASSERT_FALSE(image.isNull());
    QLabel panel;
    panel.setObjectName("1134");
    panel.setPixmap(QPixmap::fromImage(image));
    panel.adjustSize();
    EXPECT_EQ(panel.size(), QSize(120, 30));
    uint8_t red, green, blue;
    GifTestColour(2 * 119 + 2, red, green, blue);  // the last column of the bottom band
    EXPECT_EQ(panel.grab().toImage().pixel(119, 29), qRgb(red, green, blue));
    Screenshot(panel, "advert-panel");
}
