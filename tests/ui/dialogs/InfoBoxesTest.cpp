#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include "app/Messages.h"
#include "app/UpdateChecker.h"
#include "app/Version.h"
#include "tests/common/LocalHttpServer.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/main/FakeModel.h"
#include "ui/CMainDlg.h"
#include "ui/dialogs/CAboutDlg.h"
#include "ui/dialogs/CUpdateDlg.h"
#include "ui/toolkit/CHyperLink.h"

using namespace std::chrono_literals;

// Records what the browser would open.
class BrowserStandIn : public QObject {
    Q_OBJECT
public:
    BrowserStandIn() { QDesktopServices::setUrlHandler("http", this, "open"); }
    ~BrowserStandIn() override { QDesktopServices::unsetUrlHandler("http"); }
    QStringList urls;
public slots:
    void open(const QUrl& url) { urls << url.toString(); }
};

namespace {

const QString kVersion = QString::fromStdString(GetPelzoraVersion());

// Closing in every way a user can only hides the box; WM_CLOSE from the main window ends it.
template <class Box>
void ExpectOnlyHiddenByTheUser(Box& box) {
    for (auto close : {+[](Box& b) { b.close(); }, +[](Box& b) { QTest::keyClick(&b, Qt::Key_Escape); },
                       +[](Box& b) { QTest::keyClick(&b, Qt::Key_Return); }}) {
        box.show();
        ASSERT_TRUE(box.isVisible());
        close(box);
        QApplication::processEvents();
        EXPECT_FALSE(box.isVisible());
        EXPECT_FALSE(box.IsClosed());
    }
    box.SendMessage(WM_CLOSE);
    EXPECT_TRUE(box.IsClosed());
    EXPECT_FALSE(box.isVisible());
}

}  // namespace

TEST(AboutBox, ShowsTheVersionAndOpensTheMakersPages) {
    BrowserStandIn browser;
    CAboutDlg about;
    about.Create();
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.VersionText()->text(), "Pelzora Virtual Webcam v." + kVersion);
    EXPECT_EQ(about.FeedbackLink()->text(), "Submit feedback");
    about.show();
    QTest::mouseClick(about.FeedbackLink(), Qt::LeftButton);
    QTest::mouseClick(about.WebSiteLink(), Qt::LeftButton);
    EXPECT_EQ(browser.urls, (QStringList{"http://pelzora.example.org/feedback/?version=" + kVersion,
                                         "http://pelzora.example.org/"}));
    ExpectOnlyHiddenByTheUser(about);
}

TEST(HyperLink, ShowsItsAddressUnlessLabelledAndOpensOnlyOnAClickInside) {
    BrowserStandIn browser;
    CHyperLink link;
    link.resize(200, 16);
    link.SetHyperLink("pelzora.example.org/x");
    EXPECT_EQ(link.text(), "pelzora.example.org/x");
    EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(&link, Qt::RightButton);
    QTest::keyClick(&link, Qt::Key_Space);
    EXPECT_EQ(browser.urls, QStringList{"http://pelzora.example.org/x"});  // "http://" put in front
}

TEST(UpdateBox, TheServersNoteReplacesTheDownloadLink) {
    struct Case {
        const char* answer;
        const char* note;  // null: the link and its invitation are shown
    } cases[] = {{"4.0.1.2", nullptr}, {"4.0.1.2\nFaster effects\nA new clock", "Faster effects\nA new clock"}};
    for (const Case& c : cases) {
        LocalHttpServer server;
        server.Serve("*", c.answer);
        int announced = 0;
        FunctionMessageTarget mainWindow([&](Message& m) { return announced += m.id == WM_NEW_VERSION_AVAILABLE; });
        CUpdateChecker checker;
        checker.SetServer(server.Address());
        checker.SetNotifyWindow(mainWindow.handle());
        checker.Start();
        ASSERT_TRUE(testsupport::WaitUntil([&] {
            QApplication::processEvents();
            return announced == 1;
        }, 10s));

        CUpdateDlg box(&checker);
        box.Create();
        EXPECT_EQ(box.size(), QSize(305, 156));
        EXPECT_EQ(box.Control(CUpdateDlg::IDC_DOWNLOAD)->geometry(), QRect(62, 88, 200, 13));
        box.show();
        auto* current = static_cast<QLabel*>(box.Control(CUpdateDlg::IDC_CURRENT_VERSION));
        auto* latest = static_cast<QLabel*>(box.Control(CUpdateDlg::IDC_NEW_VERSION));
        EXPECT_EQ(current->text(), "Current version: " + kVersion);
        EXPECT_EQ(latest->text(), "New available version: 4.0.1.2");
        const bool withNote = c.note != nullptr;
        for (int id : {CUpdateDlg::IDC_FEATURES, CUpdateDlg::IDC_CLICK_HERE, CUpdateDlg::IDC_DOWNLOAD})
            EXPECT_EQ(box.Control(id)->isVisible(), !withNote) << id << " " << c.answer;
        EXPECT_EQ(box.Note()->isVisible(), withNote);
        if (withNote) {
            EXPECT_EQ(box.Note()->toPlainText(), c.note);
        }
        EXPECT_EQ(box.DownloadLink()->GetHyperLink(), "http://pelzora.example.org/download/");
        ExpectOnlyHiddenByTheUser(box);
        checker.Destroy();
    }
}

TEST(InfoBoxes, TheMainWindowMakesThemAtTheirFirstShowing) {
    FakeModel model;
    CMainDlg window(&model);
    ASSERT_TRUE(window.Create());
    EXPECT_EQ(window.AboutBox(), nullptr);
    EXPECT_EQ(window.UpdateBox(), nullptr);
    for (int command : {CMainDlg::kCmdPopupAbout, CMainDlg::kCmdAppAbout}) {
        window.SendMessage(WM_COMMAND, WParam(command));
        ASSERT_NE(window.AboutBox(), nullptr);
        EXPECT_TRUE(window.AboutBox()->isVisible()) << command;
        window.AboutBox()->hide();
    }
    window.SendMessage(WM_NEW_VERSION_AVAILABLE);
    ASSERT_NE(window.UpdateBox(), nullptr);
    EXPECT_TRUE(window.UpdateBox()->isVisible());
}

#include "InfoBoxesTest.moc"
