// The message box's window: its layout with fixed text metrics, the countdown driven tick by
// tick, the More band, the icons, links in the message and the cached background.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>

#include <string>
#include <vector>

#include "platform/paint/ScopedTextMeasurer.h"
#include "tests/platform/paint/FixedMetricsDc.h"
#include "tests/ui/toolkit/WidgetRender.h"
#include "ui/toolkit/CPPHtmlDrawer.h"
#include "ui/toolkit/CPPMessageBoxLayout.h"
#include "ui/toolkit/CPPMessageBoxTemplate.h"
#include "ui/toolkit/PPMessageBox.h"

namespace {

using Layout = CPPMessageBoxLayout;

// Lays a box out with 6-pixel characters 13 high.
struct Laid {
    explicit Laid(const Layout::Input& input) : dc(10, 10) {
        measured = Layout::Measure(input, dc, header, message, more);
        placement = Layout::Place(input, measured);
    }
    FixedMetricsDc dc;
    CPPHtmlDrawer header, message, more;
    Layout::Measured measured;
    Layout::Placement placement;
};

Layout::Input TwoButtons(const QString& message) {
    Layout::Input input;
    input.messageMarkup = message;
    input.buttonTexts = {"OK", "Cancel"};
    return input;
}

TEST(MessageBoxLayoutTest, ShortTextsGiveMinimumButtonsCentred) {
    Laid laid(TwoButtons("Hello"));
    const Size text = laid.message.MeasureMarkup(laid.dc, "Hello");
    EXPECT_EQ(laid.measured.button, (Size{80, 23}));
    EXPECT_EQ(laid.measured.message, text.cy + 28);
    EXPECT_EQ(laid.measured.buttonArea, 11 + 23);
    // The row is wider than the text: 2 x (80 + 11) + 11.
    EXPECT_EQ(laid.measured.client, (Size{193, text.cy + 28 + 34}));
    const int bottom = laid.measured.client.cy - 11;
    EXPECT_EQ(laid.placement.buttons, (std::vector<Rect>{Rect(11, bottom - 23, 91, bottom),
                                                         Rect(102, bottom - 23, 182, bottom)}));
}

TEST(MessageBoxLayoutTest, LongButtonTextWidensTheRowAndLongMessageTheBox) {
    Layout::Input input = TwoButtons("Hello");
    input.buttonTexts.push_back("Yes to all the files here");  // 25 x 6 = 150 -> 150 x 80 / 45 = 266.7
    input.alignment = 0;
    Laid laid(input);
    EXPECT_EQ(laid.measured.button, (Size{267, 23}));
    EXPECT_EQ(laid.measured.client.cx, 3 * (267 + 11) + 11);
    EXPECT_EQ(laid.placement.buttons[0].left, 11);
    EXPECT_EQ(laid.placement.buttons[1].left, 11 + 267 + 11);
    EXPECT_EQ(laid.placement.buttons[2].Width(), 267);

    Layout::Input wide = TwoButtons(QString(60, QLatin1Char('w')));
    wide.alignment = 1;
    Laid wideLaid(wide);
    const int textWidth = wideLaid.message.MeasureMarkup(wideLaid.dc, QString(60, QLatin1Char('w'))).cx;
    EXPECT_EQ(wideLaid.measured.client.cx, textWidth + 28);
    EXPECT_EQ(wideLaid.placement.buttons[1].right, wideLaid.measured.client.cx - 11);
}

TEST(MessageBoxLayoutTest, HeaderSeparatorsCheckBoxAndMoreBands) {
    Layout::Input input = TwoButtons("Hello");
    input.headerHeight = 50;
    input.headerMarkup = "Head";
    input.headerSeparator = true;
    input.headerSeparatorText = QString(50, QLatin1Char('s'));  // 300 + 10 counts for the width
    input.moreMarkup = "more\nlines";
    input.moreText = "More >>";
    input.lessText = "<< More";
    input.buttonTexts.push_back("More >>");
    input.moreButton = 2;
    input.buttonAreaDecorated = true;
    input.checkBox = true;
    input.checkBoxLabel = "Do not show again";  // 17 x 6 = 102
    for (bool below : {false, true}) {
        input.checkBoxBelow = below;
        Laid laid(input);
        const Size more = laid.more.MeasureMarkup(laid.dc, "more\nlines");
        EXPECT_EQ(laid.measured.header, 50);
        EXPECT_EQ(laid.measured.more, more.cy + 28);
        EXPECT_EQ(laid.measured.client.cx, 310);
        EXPECT_EQ(laid.measured.buttonArea, 11 + 11 + 11 + 13 + 23);
        EXPECT_EQ(laid.measured.client.cy, 50 + laid.measured.message + laid.measured.buttonArea);
        const int bottom = laid.measured.client.cy - 11;
        const int rowBottom = below ? bottom - 24 : bottom;
        const int boxBottom = below ? bottom : bottom - 11 - 23;
        EXPECT_EQ(laid.placement.buttons[0].bottom, rowBottom);
        EXPECT_EQ(laid.placement.checkBox, Rect(10, boxBottom - 13, 23, boxBottom));
        EXPECT_EQ(laid.placement.label, Rect(29, boxBottom - 13, 29 + 102, boxBottom));
    }
}

TEST(MessageBoxLayoutTest, ScalingRoundsToNearest) {
    EXPECT_EQ(Layout::MulDiv(13, 23, 13), 23);
    EXPECT_EQ(Layout::MulDiv(14, 23, 13), 25);  // 24.77
    EXPECT_EQ(Layout::MulDiv(9, 80, 45), 16);
    EXPECT_EQ(Layout::MulDiv(45, 80, 45), 80);
    EXPECT_EQ(Layout::MulDiv(-9, 80, 45), -16);
}

// --- the window, with fixed text metrics

class MessageBoxWindowTest : public ::testing::Test {
protected:
    MessageBoxWindowTest() : fixed_(measurer_) {}
    FixedTextMeasurer measurer_;
    ScopedTextMeasurer fixed_;
};

PPMessageBoxParams Question() {
    PPMessageBoxParams params;
    params.caption = "Save";
    params.messageText = "Overwrite the file?";
    params.style = MB_YESNOCANCEL | MB_HELP | PPMB_NOSOUND;
    return params;
}

std::vector<bool> Enabled(const CPPMessageBoxTemplate& box) {
    std::vector<bool> enabled;
    for (const auto& button : box.Buttons()) enabled.push_back(button.window->isEnabled());
    return enabled;
}

TEST_F(MessageBoxWindowTest, TheBoxIsWideEnoughForItsWholeTitle) {
    // A short question under a long caption, and a caption that counts down.
    PPMessageBoxParams named;
    named.caption = "Pelzora Virtual Webcam";
    named.messageText = "Delete?";
    named.style = MB_OK | PPMB_NOSOUND;
    PPMessageBoxParams counting = Question();
    counting.messageText = "Go?";
    counting.style = MB_OK | PPMB_NOSOUND;
    counting.disableTime = 5;
    counting.countdownInCaption = 1;
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    constexpr int kIconAndButtons = 64;  // what any title bar takes beside its text, at least
    for (const PPMessageBoxParams& params : {named, counting}) {
        CPPMessageBoxTemplate box(params);
        box.Initialise();
        EXPECT_GE(box.width(), QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + kIconAndButtons)
            << box.windowTitle().toStdString();
    }
}

TEST_F(MessageBoxWindowTest, DisableTimeCountsDownInTheCaption) {
    PPMessageBoxParams params = Question();
    params.disableTime = 5;
    params.countdownInCaption = 1;
    CPPMessageBoxTemplate box(params);
    box.Initialise();
    EXPECT_EQ(box.windowTitle(), "Save (5 seconds remaining)");
    EXPECT_EQ(Enabled(box), (std::vector<bool>{false, false, false, true}));  // Help stays
    EXPECT_TRUE(box.CloseRefused());
    EXPECT_FALSE(box.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(box.TimerRunning());
    box.show();
    EXPECT_FALSE(box.close());
    box.reject();  // Escape: the Cancel button is disabled too
    for (int left = 4; left >= 1; --left) {
        box.CountdownTick();
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Save (%1 seconds remaining)").arg(left));
        EXPECT_EQ(Enabled(box), (std::vector<bool>{false, false, false, true}));
    }
    box.CountdownTick();
    EXPECT_FALSE(box.TimerRunning());
    EXPECT_EQ(box.windowTitle(), "Save");
    EXPECT_EQ(Enabled(box), (std::vector<bool>{true, true, true, true}));
    EXPECT_TRUE(box.ButtonById(IDYES)->isDefault());
    EXPECT_FALSE(box.CloseRefused());
    EXPECT_TRUE(box.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(box.isVisible());
    EXPECT_TRUE(box.close());
    EXPECT_EQ(box.result(), IDCANCEL);
}

TEST_F(MessageBoxWindowTest, TimeoutPressesTheDefaultButton) {
    PPMessageBoxParams params;
    params.messageText = "Done.";
    params.style = MB_OK;
    params.timeout = 3;
    CPPMessageBoxTemplate box(params);
    box.Initialise();
    box.show();
    for (const char* text : {"OK = 3", "OK = 2", "OK = 1"}) {
        EXPECT_EQ(box.ButtonById(IDOK)->text(), text);
        EXPECT_TRUE(box.isVisible());
        box.CountdownTick();
    }
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), IDOK);
    EXPECT_EQ(box.ButtonById(IDOK)->text(), "OK");
}

TEST_F(MessageBoxWindowTest, TimeoutWithDisableTimeCountsFromTheTimeoutAndOnlyEnables) {
    PPMessageBoxParams params = Question();
    params.style = MB_YESNO | 0x100 | PPMB_NOSOUND;  // No is the default
    params.timeout = 2;
    params.disableTime = 7;
    CPPMessageBoxTemplate box(params);
    box.Initialise();
    box.show();
    EXPECT_EQ(box.SecondsLeft(), 2);
    EXPECT_EQ(box.ButtonById(IDNO)->text(), "No = 2");
    EXPECT_EQ(Enabled(box), (std::vector<bool>{true, false}));
    box.CountdownTick();
    EXPECT_EQ(box.ButtonById(IDNO)->text(), "No = 1");
    box.CountdownTick();
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(box.ButtonById(IDNO)->text(), "No");
    EXPECT_EQ(Enabled(box), (std::vector<bool>{true, true}));
    EXPECT_TRUE(box.ButtonById(IDNO)->isDefault());
}

TEST_F(MessageBoxWindowTest, TimeoutOnABoxWithoutButtonsEndsNothing) {
    PPMessageBoxParams params;
    params.messageText = "Nothing to press.";
    params.style = 12 | 0x300;
    params.timeout = 2;
    for (int disable : {0, 3}) {
        params.disableTime = disable;
        CPPMessageBoxTemplate box(params);
        box.Initialise();
        box.show();
        EXPECT_TRUE(box.Buttons().empty());
        EXPECT_EQ(box.DefaultIndex(), -1);
        for (int tick = 0; tick < 4; ++tick) box.CountdownTick();
        EXPECT_FALSE(box.TimerRunning());
        EXPECT_TRUE(box.isVisible());
        box.reject();  // no Cancel, not a plain OK box
        EXPECT_TRUE(box.isVisible());
    }
}

TEST_F(MessageBoxWindowTest, MoreTogglesTheBandOverTheSameBackground) {
    PPMessageBoxParams params = Question();
    params.moreText = "Details\nof the file";
    params.windowArea.effect = CPPMessageBoxLayout::kTextMargin > 0 ? 2 : 0;  // vertical gradient
    params.windowArea.colours[0] = 0x00FF0000;
    params.windowArea.colours[1] = 0x0000FF00;
    params.windowArea.colours[2] = 0x000000FF;
    params.moreArea.effect = 1;
    params.moreArea.separatorKind = 1;
    params.moreArea.separatorText = "More";
    CPPMessageBoxTemplate box(params);
    box.Initialise();
    const int closedHeight = box.height();
    QPushButton* more = box.ButtonById(IDMORE);
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->text(), "More >>");
    const QImage closed = widgetrender::Render(box, 0xFFFFFF, &measurer_);
    const qint64 background = box.Background().cacheKey();
    EXPECT_EQ(box.Background().height(), closedHeight + box.Measured().more);

    more->click();
    EXPECT_EQ(box.height(), closedHeight + box.Measured().more);
    EXPECT_EQ(more->text(), "<< More");
    const QImage open = widgetrender::Render(box, 0xFFFFFF, &measurer_);
    EXPECT_EQ(box.Background().cacheKey(), background);
    // The bands above the buttons are as they were (the More button's text changed).
    const int textBands = box.Measured().header + box.Measured().message;
    EXPECT_EQ(open.copy(0, 0, open.width(), textBands), closed.copy(0, 0, closed.width(), textBands));
    // The more band shows the cached background under its text.
    EXPECT_EQ(widgetrender::ColorAt(open, open.width() - 2, open.height() - 2),
              widgetrender::ColorAt(box.Background().convertToFormat(QImage::Format_RGB32), open.width() - 2,
                                    open.height() - 2));
    more->click();
    EXPECT_EQ(box.height(), closedHeight);
    EXPECT_EQ(more->text(), "More >>");
    EXPECT_EQ(box.result(), 0);  // More leaves the box open
}

QIcon RedIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}

TEST_F(MessageBoxWindowTest, UserIconByKeyAndUnknownKey) {
    RegisterUserIcon("pelzora.logo", RedIcon());
    PPMessageBoxParams params = Question();
    params.style = MB_OK | MB_USERICON;
    params.userIcon = "pelzora.logo";
    CPPMessageBoxTemplate box(params);
    box.Initialise();
    EXPECT_TRUE(box.HasIcon());
    EXPECT_TRUE(box.MessageMarkup().startsWith("<table cellpadding=5><tr><td width=32><icon handle=0x10000>"));
    const QImage image = widgetrender::Render(box, 0xFFFFFF, &measurer_);
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) red += widgetrender::ColorAt(image, x, y) == 0x0000FF;
    EXPECT_EQ(red, 32 * 32);

    params.userIcon = "unknown";
    CPPMessageBoxTemplate plain(params);
    plain.Initialise();
    EXPECT_FALSE(plain.HasIcon());
    EXPECT_EQ(plain.MessageMarkup(), "Overwrite the file?");

    params.style = MB_OK | MB_ICONQUESTION;
    CPPMessageBoxTemplate question(params);
    question.Initialise();
    EXPECT_TRUE(question.HasIcon());
    EXPECT_TRUE(question.MessageMarkup().contains("<icon handle=0x7F02>"));
}

// Records what QDesktopServices would open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QStringList urls;
public slots:
    void open(const QUrl& url) { urls << url.toString(); }
};

TEST_F(MessageBoxWindowTest, LinkInTheMessageHoversAndOpens) {
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler("https", &recorder, "open");
    PPMessageBoxParams params = Question();
    params.messageText = "See <a href=\"https://example.org/help\">the page</a> for more.";
    CPPMessageBoxTemplate box(params);
    box.Initialise();
    widgetrender::Render(box, 0xFFFFFF, &measurer_);  // paints the drawers: the links get their places
    ASSERT_EQ(box.MessageDrawer().Links().size(), 1u);
    const Rect link = box.MessageDrawer().Links()[0].box;
    const QPointF at(link.left + 2, link.top + 2);
    QMouseEvent move(QEvent::MouseMove, at, box.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&box, &move);
    EXPECT_EQ(box.cursor().shape(), Qt::PointingHandCursor);
    QMouseEvent press(QEvent::MouseButtonPress, at, box.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&box, &press);
    QMouseEvent away(QEvent::MouseMove, QPointF(2, 2), box.mapToGlobal(QPointF(2, 2)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&box, &away);
    EXPECT_EQ(box.cursor().shape(), Qt::ArrowCursor);
    QDesktopServices::unsetUrlHandler("https");
    EXPECT_EQ(recorder.urls, QStringList{"https://example.org/help"});
}

// An owner that records the messages it receives.
class OwnerWindow : public Dialog {
public:
    std::vector<MessageId> received;

protected:
    bool ProcessWindowMessage(Message& message, LResult&) override {
        received.push_back(message.id);
        return true;
    }
};

TEST_F(MessageBoxWindowTest, HelpAndReportActAndLeaveTheBoxOpen) {
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler("file", &recorder, "open");
    OwnerWindow owner;
    PPMessageBoxParams params = Question();
    params.owner = &owner;
    params.reportMessage = 0x8123;
    params.helpContext = 12;
    CPPMessageBoxTemplate box(params);
    box.Initialise();
    box.show();
    box.ButtonById(IDREPORT)->click();
    box.ButtonById(IDHELP)->click();
    QDesktopServices::unsetUrlHandler("file");
    EXPECT_TRUE(box.isVisible());
    EXPECT_EQ(owner.received, std::vector<MessageId>{0x8123});
    ASSERT_EQ(recorder.urls.size(), 1);
    EXPECT_TRUE(recorder.urls[0].endsWith("/Help/toolkit_tests.html#context-12")) << recorder.urls[0].toStdString();
    box.ButtonById(IDNO)->click();
    EXPECT_EQ(box.result(), IDNO);
}

}  // namespace

#include "MessageBoxWindowTest.moc"
