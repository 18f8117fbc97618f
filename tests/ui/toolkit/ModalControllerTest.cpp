// The modal stack: nested windows run through the controller and are ended from outside,
// top first, with the codes of their kind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QFontDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "ui/toolkit/CModalController.h"
#include "ui/toolkit/CMultiFileDialog.h"
#include "ui/toolkit/Dialog.h"

namespace {

// Ends every modal window if a test hangs, so that the test fails instead of blocking.
class Watchdog {
public:
    Watchdog() {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            fired_ = true;
            CModalController::CloseAllModalWindows();
        });
        timer_.start(10000);
    }
    bool Fired() const { return fired_; }

private:
    QTimer timer_;
    bool fired_ = false;
};

// Runs `action` once the next modal loop is running.
void WhenRunning(std::function<void()> action) { QTimer::singleShot(0, std::move(action)); }

TEST(ModalControllerTest, CloseAllEndsNestedWindowsTopFirstWithTheirCodes) {
    Watchdog watchdog;
    std::vector<std::string> ended;
    bool openWhileFileDialogRuns = false;
    bool openRightAfterClosing = true;
    bool fileDialogWasNative = true;

    Dialog outer;
    Dialog inner;
    CFileDialog file(true);
    EXPECT_FALSE(CModalController::IsModalWindowOpen());
    WhenRunning([&] {
        WhenRunning([&] {
            WhenRunning([&] {
                openWhileFileDialogRuns = CModalController::IsModalWindowOpen();
                fileDialogWasNative = !(file.RunningDialog()->options() & QFileDialog::DontUseNativeDialog);
                CModalController::CloseAllModalWindows();
                openRightAfterClosing = CModalController::IsModalWindowOpen();
            });
            const int code = CModalController::DoModal(file, &inner);
            ended.push_back("file " + std::to_string(code));
        });
        const int code = CModalController::DoModal(inner, &outer);
        ended.push_back("inner " + std::to_string(code));
    });
    const int code = CModalController::DoModal(outer, nullptr);
    ended.push_back("outer " + std::to_string(code));

    EXPECT_FALSE(watchdog.Fired());
    EXPECT_TRUE(openWhileFileDialogRuns);
    EXPECT_FALSE(fileDialogWasNative);
    EXPECT_FALSE(openRightAfterClosing);
    EXPECT_EQ(ended, (std::vector<std::string>{"file 2", "inner 0", "outer 0"}));
    EXPECT_FALSE(CModalController::IsModalWindowOpen());
}

// A window object that records its runs, ends and destruction.
class RecordingWindowObject : public CModalController::CModalWindowObject {
public:
    RecordingWindowObject(std::string name, std::vector<std::string>& log, std::function<void()> whileRunning)
        : name_(std::move(name)), log_(log), whileRunning_(std::move(whileRunning)) {}
    ~RecordingWindowObject() override { log_.push_back(name_ + " freed"); }
    int DoModal(QWidget*) override {
        if (whileRunning_) WhenRunning(whileRunning_);
        loop_.exec();
        return code_;
    }
    void EndDialog(int code) override {
        log_.push_back(name_ + " ended with " + std::to_string(code));
        code_ = code;
        loop_.exit();
    }

private:
    std::string name_;
    std::vector<std::string>& log_;
    std::function<void()> whileRunning_;
    QEventLoop loop_;
    int code_ = -1;
};

TEST(ModalControllerTest, WindowObjectsAreFreedOnceTheirRunEnds) {
    Watchdog watchdog;
    std::vector<std::string> log;
    auto innerObject = std::make_unique<RecordingWindowObject>("inner", log, [] {
        CModalController::CloseAllModalWindows();
    });
    auto* inner = innerObject.release();
    auto outerObject = std::make_unique<RecordingWindowObject>("outer", log, [&] {
        log.push_back("inner returned " + std::to_string(CModalController::DoModal(
                                              std::unique_ptr<CModalController::CModalWindowObject>(inner), nullptr)));
    });
    const int result = CModalController::DoModal(std::move(outerObject), nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"inner ended with 0", "outer ended with 0", "inner freed",
                                             "inner returned 0", "outer freed"}));
    EXPECT_FALSE(watchdog.Fired());
}

TEST(ModalControllerTest, NullObjectsEmptyStacksAndCommonDialogs) {
    Watchdog watchdog;
    EXPECT_EQ(CModalController::DoModal(nullptr, nullptr), IDCANCEL);
    EXPECT_FALSE(CModalController::IsModalWindowOpen());
    CModalController::CloseAllModalWindows();  // nothing open: nothing happens

    CFolderDialog folder;
    bool open = false;
    WhenRunning([&] {
        open = CModalController::IsModalWindowOpen();
        CModalController::CloseAllModalWindows();
    });
    EXPECT_EQ(CModalController::DoModal(folder, nullptr), IDCANCEL);
    EXPECT_TRUE(open);
    EXPECT_TRUE(folder.GetFolderPath().isEmpty());

    LogFont initial;
    initial.height = -13;
    CFontDialog font(initial);
    WhenRunning([] { CModalController::CloseAllModalWindows(); });
    EXPECT_EQ(CModalController::DoModal(font, nullptr), IDCANCEL);
    EXPECT_EQ(font.GetLogFont().height, -13);  // unchanged when cancelled
    EXPECT_FALSE(watchdog.Fired());
}

TEST(ModalControllerTest, ChosenFileFolderAndFontComeBackWithIdOk) {
    Watchdog watchdog;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("clip.avi"));
    QFile(path).open(QIODevice::WriteOnly);

    CFileDialog open(true);
    open.SetFolder(folder.path());
    WhenRunning([&] {
        open.RunningDialog()->selectFile(path);
        QMetaObject::invokeMethod(open.RunningDialog(), "accept");
    });
    EXPECT_EQ(CModalController::DoModal(open, nullptr), IDOK);
    EXPECT_EQ(open.GetPathName(), path);

    CFolderDialog chooser;
    chooser.SetInitialFolder(folder.path());
    WhenRunning([&] {
        chooser.RunningDialog()->selectFile(folder.path());
        QMetaObject::invokeMethod(chooser.RunningDialog(), "accept");
    });
    EXPECT_EQ(CModalController::DoModal(chooser, nullptr), IDOK);
    EXPECT_EQ(chooser.GetFolderPath(), folder.path());

    LogFont initial;
    initial.faceName = "DejaVu Sans";
    initial.height = -16;
    initial.weight = FW_BOLD;
    CFontDialog font(initial);
    WhenRunning([&] { QMetaObject::invokeMethod(font.RunningDialog(), "accept"); });
    EXPECT_EQ(CModalController::DoModal(font, nullptr), IDOK);
    EXPECT_EQ(font.GetLogFont().faceName, "DejaVu Sans");
    EXPECT_EQ(font.GetLogFont().weight, FW_BOLD);
    EXPECT_EQ(font.GetLogFont().height, -16);
    EXPECT_FALSE(watchdog.Fired());
}

// Names typed as quoted names open every file they name. One that matches no file (a slip of
// the keys) is refused with a message naming it, and nothing opens, where the others opened
// without a word; put right, all of them open.
TEST(ModalControllerTest, QuotedNamesTypedOpenAllOrTellWhichIsMissing) {
    Watchdog watchdog;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QStringList movies;
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4", "d.mp4", "e.mp4"}) {
        movies << folder.filePath(QString::fromLatin1(name));
        QFile(movies.back()).open(QIODevice::WriteOnly);
    }
    CMultiFileDialog dialog({}, {}, {QStringLiteral("Movies (*.mp4)")});
    dialog.SetFolder(folder.path());
    QStringList warnings;
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            warnings << box->text();
            box->accept();
        }
    });
    boxes.start(10);
    auto typeAndEnter = [&](const QString& text) {
        auto* edit = dialog.RunningDialog()->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        // The field keeps what is typed only while it has the focus (the dialog writes the
        // selected rows into it otherwise), and the warning's end does not give it back here.
        QApplication::setActiveWindow(dialog.RunningDialog());
        edit->setFocus();
        edit->clear();
        for (const QChar key : text) {  // a key at a time, as a person types: the dialog answers each
            QTest::keyClicks(edit, QString(key));
            QApplication::processEvents();
        }
        ASSERT_EQ(edit->text(), text);
        QTest::keyClick(edit, Qt::Key_Return);
    };
    WhenRunning([&] {
        typeAndEnter(QStringLiteral("\"a.mp4\" \"b.mp4\" \"c.mp4\" \"dd.mp4\" \"e.mp4\""));
        if (dialog.RunningDialog()->isVisible())
            typeAndEnter(QStringLiteral("\"a.mp4\" \"b.mp4\" \"c.mp4\" \"d.mp4\" \"e.mp4\""));
    });
    EXPECT_EQ(CModalController::DoModal(dialog, nullptr), IDOK);
    ASSERT_EQ(warnings.size(), 1) << "told once of the name that matches no file: " << warnings.join("|").toStdString();
    EXPECT_TRUE(warnings.front().contains(folder.filePath(QStringLiteral("dd.mp4")))) << warnings.front().toStdString();
    QStringList chosen = dialog.GetPathNames();
    chosen.sort();
    EXPECT_EQ(chosen, movies);
    EXPECT_FALSE(watchdog.Fired());
}

}  // namespace
