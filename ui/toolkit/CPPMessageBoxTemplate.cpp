#include "ui/toolkit/CPPMessageBoxTemplate.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFontMetrics>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QUrl>
#include <QWindow>

#include "platform/DiagnosticLog.h"
#include "platform/paint/Dc.h"
#include "platform/paint/LogFont.h"
#include "platform/paint/MemoryDc.h"
#include "platform/paint/SysColor.h"
#include "ui/toolkit/PPMessageBox.h"
#include "ui/toolkit/PPMessageBoxMemory.h"
#include "ui/toolkit/PPMessageBoxRules.h"

namespace {

constexpr int kIconMargin = 5;
constexpr int kIconSize = 32;  // the system icon width
constexpr int kTimerInterval = 1000;
constexpr int kTitleBarButtonsWidth = 96;  // a title bar's icon and three buttons, with their gaps

// IDI_* numbers: the keys the message drawer knows the system icons by.
struct SystemIcon {
    unsigned bits;
    int64_t key;
    QStyle::StandardPixmap pixmap;
};
constexpr SystemIcon kSystemIcons[] = {
    {MB_ICONHAND, 32513, QStyle::SP_MessageBoxCritical},
    {MB_ICONQUESTION, 32514, QStyle::SP_MessageBoxQuestion},
    {MB_ICONEXCLAMATION, 32515, QStyle::SP_MessageBoxWarning},
    {MB_ICONASTERISK, 32516, QStyle::SP_MessageBoxInformation},
};

Icon IconFrom(const QIcon& icon) {
    if (icon.isNull()) return Icon();
    return Icon::FromImage(icon.pixmap(kIconSize, kIconSize).toImage().scaled(kIconSize, kIconSize));
}

}  // namespace

CPPMessageBoxTemplate::CPPMessageBoxTemplate(const PPMessageBoxParams& params)
    : Dialog(params.owner), params_(params), font_(QApplication::font()), logFont_(QFontToLogFont(font_)) {
    caption_ = PPMessageBoxRules::Resolve(params_.caption, params_.style);
    LoadIcon();
    timer_.setInterval(kTimerInterval);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { CountdownTick(); });
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

CPPMessageBoxTemplate::~CPPMessageBoxTemplate() = default;

void CPPMessageBoxTemplate::LoadIcon() {
    const unsigned bits = params_.style & 0xF0;
    if (bits == MB_USERICON) {
        icon_ = IconFrom(UserIcon(params_.userIcon));
        iconKey_ = kUserIconKey;
    }
    for (const SystemIcon& system : kSystemIcons) {
        if (system.bits != bits) continue;
        icon_ = IconFrom(QApplication::style()->standardIcon(system.pixmap));
        iconKey_ = system.key;
    }
    if (!icon_.IsNull()) message_.RegisterIcon(iconKey_, icon_);
}

int CPPMessageBoxTemplate::Run() {
    Initialise();
    return exec();
}

void CPPMessageBoxTemplate::EndFromOutside(int) { UnattendedCommand(IDOK); }

void CPPMessageBoxTemplate::UnattendedCommand(int id) {
    unattended_ = true;
    Command(id);
    unattended_ = false;
}

void CPPMessageBoxTemplate::Initialise() {
    if (params_.disableTime > 0) secondsLeft_ = params_.disableTime;
    if (params_.timeout > 0) secondsLeft_ = params_.timeout;
    for (CPPHtmlDrawer* drawer : {&header_, &message_, &more_}) drawer->SetHoverNotify(handle(), kRepaintMessage, 0);
    messageMarkup_ = PPMessageBoxRules::Resolve(params_.messageText, params_.style);
    if (params_.style & MB_RIGHT) messageMarkup_ = QStringLiteral("<right>%1</right>").arg(messageMarkup_);
    if (!icon_.IsNull())
        messageMarkup_ = QStringLiteral("<table cellpadding=%1><tr><td width=%2><icon handle=0x%3></td><td>")
                             .arg(kIconMargin)
                             .arg(kIconSize)
                             .arg(QString::number(iconKey_, 16).toUpper()) +
                         messageMarkup_ + QStringLiteral("</td></tr></table>");
    BuildControls();

    closeOff_ = !escapeAllowed_;
    QString title = caption_;
    if (params_.disableTime > 0) {
        if (params_.countdownInCaption) {
            captionFormat_ = PPMessageBoxRules::Text(params_, PPMessageBoxRules::kCountdownFormat);
            title = PPMessageBoxRules::Format(captionFormat_, caption_, secondsLeft_);
            closeOff_ = true;
        } else if (DefaultButton() && buttons_[size_t(defaultIndex_)].id == IDCANCEL) {
            closeOff_ = true;
        }
    }
    setWindowTitle(title);
    SetCloseAllowed(!closeOff_);
    setFixedSize(measured_.client.cx, measured_.client.cy);
    CentreWindow();
    if (params_.style & MB_TOPMOST) setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (secondsLeft_ > 0) timer_.start();
}

CPPMessageBoxLayout::Input CPPMessageBoxTemplate::LayoutInput() const {
    CPPMessageBoxLayout::Input input;
    input.headerHeight = params_.headerHeight;
    input.headerMarkup = headerMarkup_;
    input.headerSeparator = params_.headerArea.separatorKind != 0;
    input.headerSeparatorText = PPMessageBoxRules::Resolve(params_.headerArea.separatorText, params_.style);
    input.messageMarkup = messageMarkup_;
    input.moreMarkup = moreMarkup_;
    input.buttonAreaDecorated = params_.buttonArea.effect >= 0;
    input.buttonSeparator = params_.buttonArea.separatorKind != 0;
    input.buttonSeparatorText = PPMessageBoxRules::Resolve(params_.buttonArea.separatorText, params_.style);
    input.checkBox = params_.style & PPMB_DONOTASKAGAIN;
    input.checkBoxBelow = params_.style & PPMB_CHECKBOX_BELOW;
    input.checkBoxLabel = PPMessageBoxRules::Text(params_, PPMessageBoxRules::kCheckBoxText);
    input.moreText = moreText_;
    input.lessText = lessText_;
    input.alignment = params_.buttonAlignment;
    input.titleWidth = TitleBarWidth();
    return input;
}

// The window manager draws the title; its font is not ours to know, so the application font
// in bold stands for it, beside room for the window's icon and its buttons.
int CPPMessageBoxTemplate::TitleBarWidth() const {
    QString title = caption_;
    if (params_.disableTime > 0 && params_.countdownInCaption)
        title = PPMessageBoxRules::Format(PPMessageBoxRules::Text(params_, PPMessageBoxRules::kCountdownFormat), caption_,
                                          secondsLeft_);
    QFont font = QApplication::font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + kTitleBarButtonsWidth;
}

void CPPMessageBoxTemplate::BuildControls() {
    headerMarkup_ = PPMessageBoxRules::Resolve(params_.headerText, params_.style);
    moreMarkup_ = PPMessageBoxRules::Resolve(params_.moreText, params_.style);
    const std::vector<PPMessageBoxRules::Button> list = PPMessageBoxRules::Buttons(params_);
    if (!moreMarkup_.isEmpty()) {
        lessText_ = PPMessageBoxRules::Text(params_, IDLESS);
        moreText_ = PPMessageBoxRules::Text(params_, IDMORE);
    }
    escapeAllowed_ = PPMessageBoxRules::EscapeAllowed(params_, list);
    defaultIndex_ = PPMessageBoxRules::DefaultIndex(params_.style, int(list.size()));

    CPPMessageBoxLayout::Input input = LayoutInput();
    for (size_t i = 0; i < list.size(); ++i) {
        input.buttonTexts.push_back(list[i].text);
        if (list[i].id == IDMORE) input.moreButton = int(i);
    }
    MemoryDc dc(1, 1);
    dc.SelectFont(logFont_, font_);
    measured_ = CPPMessageBoxLayout::Measure(input, dc, header_, message_, more_);
    const CPPMessageBoxLayout::Placement placement = CPPMessageBoxLayout::Place(input, measured_);
    for (size_t i = 0; i < list.size(); ++i) CreateButton(list[i].id, list[i].text, placement.buttons[i]);
    if (input.checkBox) CreateCheckBox(placement);
}

void CPPMessageBoxTemplate::CreateButton(int id, const QString& text, const Rect& place) {
    auto* button = new QPushButton(text, this);  // owned by the box
    button->setFont(font_);
    button->setAutoDefault(false);
    button->setGeometry(place.left, place.top, place.Width(), place.Height());
    const bool isDefault = int(buttons_.size()) == defaultIndex_;
    const bool disabling = params_.disableTime > 0;
    const bool captionCountdown = disabling && params_.countdownInCaption;
    if (isDefault) defaultText_ = text;
    if (id == IDHELP) {
        button->setDefault(isDefault);
        if (isDefault && secondsLeft_ > 0 && !captionCountdown)
            button->setText(PPMessageBoxRules::Format(params_.buttonCountdownFormat, text, secondsLeft_));
    } else if (captionCountdown) {
        button->setEnabled(false);
    } else if (isDefault) {
        button->setDefault(!disabling);
        if (secondsLeft_ > 0)
            button->setText(PPMessageBoxRules::Format(params_.buttonCountdownFormat, text, secondsLeft_));
        button->setEnabled(!disabling);
    }
    QObject::connect(button, &QPushButton::clicked, this, [this, id] { Command(id); });
    buttons_.push_back({id, button});
    if (isDefault) button->setFocus();
}

void CPPMessageBoxTemplate::CreateCheckBox(const CPPMessageBoxLayout::Placement& placement) {
    checkBox_ = new QCheckBox(this);  // owned by the box
    checkBox_->setGeometry(placement.checkBox.left, placement.checkBox.top, placement.checkBox.Width(),
                           placement.checkBox.Height());
    checkBox_->setChecked(params_.style & PPMB_DONOTASKAGAIN_CHECKED);
    label_ = new QLabel(PPMessageBoxRules::Text(params_, PPMessageBoxRules::kCheckBoxText), this);
    label_->setFont(font_);
    label_->setTextFormat(Qt::PlainText);
    label_->setAttribute(Qt::WA_TranslucentBackground);
    label_->setGeometry(placement.label.left, placement.label.top, placement.label.Width(), placement.label.Height());
}

void CPPMessageBoxTemplate::SetCloseAllowed(bool allowed) {
    closeOff_ = !allowed;
    const Qt::WindowFlags flags = allowed ? windowFlags() | Qt::WindowCloseButtonHint
                                          : windowFlags() & ~Qt::WindowFlags(Qt::WindowCloseButtonHint);
    // Changing the flags of a shown widget would hide it (and end its modal loop).
    overrideWindowFlags(flags);
    if (windowHandle()) windowHandle()->setFlags(flags);
}

void CPPMessageBoxTemplate::CentreWindow() {
    QRect over;
    if (params_.owner) over = params_.owner->window()->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen()) over = screen->geometry();
    move(over.center() - QPoint(width() / 2, height() / 2));
}

void CPPMessageBoxTemplate::showEvent(QShowEvent* event) {
    Dialog::showEvent(event);
    if (params_.style & MB_SETFOREGROUND) {
        raise();
        activateWindow();
    }
}

QPushButton* CPPMessageBoxTemplate::ButtonById(int id) const {
    for (const Button& button : buttons_)
        if (button.id == id) return button.window;
    return nullptr;
}

QPushButton* CPPMessageBoxTemplate::DefaultButton() const {
    if (defaultIndex_ < 0 || size_t(defaultIndex_) >= buttons_.size()) return nullptr;
    return buttons_[size_t(defaultIndex_)].window;
}

void CPPMessageBoxTemplate::ShowCountOnDefault(int seconds) {
    if (QPushButton* button = DefaultButton())
        button->setText(PPMessageBoxRules::Format(params_.buttonCountdownFormat, defaultText_, seconds));
}

void CPPMessageBoxTemplate::CountdownTick() {
    if (secondsLeft_ > 0 && --secondsLeft_ > 0) {
        if (params_.disableTime > 0 && params_.countdownInCaption)
            setWindowTitle(PPMessageBoxRules::Format(captionFormat_, caption_, secondsLeft_));
        else
            ShowCountOnDefault(secondsLeft_);
        return;
    }
    timer_.stop();
    if (params_.disableTime > 0) {
        RestoreAfterDisableTime();
    } else if (params_.timeout > 0) {
        // A box without buttons has nothing to press.
        if (QPushButton* button = DefaultButton()) {
            button->setText(defaultText_);
            UnattendedCommand(buttons_[size_t(defaultIndex_)].id);
        }
    }
}

void CPPMessageBoxTemplate::RestoreAfterDisableTime() {
    if (escapeAllowed_) SetCloseAllowed(true);
    QPushButton* defaultButton = DefaultButton();
    if (params_.countdownInCaption) {
        setWindowTitle(caption_);
        for (const Button& button : buttons_)
            if (button.window != defaultButton) button.window->setEnabled(true);
    } else if (defaultButton) {
        defaultButton->setText(defaultText_);
    }
    if (defaultButton) {
        defaultButton->setDefault(true);
        defaultButton->setEnabled(true);
    }
}

void CPPMessageBoxTemplate::Command(int id) {
    if (id == 0) return;
    // While the close command is refused (a running disable time), so is Escape.
    if (id == IDCANCEL && (!escapeAllowed_ || closeOff_)) return;
    if (id == IDHELP) return OpenHelp();
    if (id == IDREPORT) {
        auto* owner = dynamic_cast<MessageTarget*>(params_.owner);
        if (params_.reportMessage && owner) sendMessage(owner->handle(), MessageId(params_.reportMessage), 0, 0);
        return;
    }
    if (id == IDMORE || id == IDLESS) return ToggleMore();
    EndBox(id);
}

void CPPMessageBoxTemplate::EndBox(int id) {
    timer_.stop();
    endedByPerson_ = !unattended_;
    int result = id;
    if (checkBox_ && checkBox_->isChecked()) {
        if (params_.style & PPMB_DONOTASKAGAIN_CHECKED) result |= int(PPMB_DONOTASKAGAIN_CHECKED);
        if (!params_.doNotAskKey.isEmpty())
            PPMessageBoxMemory::Write(params_.doNotAskKey, params_.doNotAskNumber, unsigned(result));
    }
    done(result);
}

void CPPMessageBoxTemplate::ToggleMore() {
    QPushButton* button = ButtonById(IDMORE);
    if (!button) return;
    moreOpen_ = !moreOpen_;
    button->setText(moreOpen_ ? lessText_ : moreText_);
    setFixedSize(measured_.client.cx, measured_.client.cy + (moreOpen_ ? measured_.more : 0));
}

void CPPMessageBoxTemplate::OpenHelp() const {
    // The program's page in the Help folder beside bin/; a help context is its anchor.
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    const QString path =
        QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../Help")).absoluteFilePath(name + ".html");
    QUrl url = QUrl::fromLocalFile(QDir::cleanPath(path));
    if (params_.helpContext) url.setFragment(QStringLiteral("context-%1").arg(params_.helpContext));
    if (!QDesktopServices::openUrl(url))
        platform::LogLine(1, "Message box: no help at %s\n", path.toUtf8().constData());
}

// ---------------------------------------------------------------- painting

bool CPPMessageBoxTemplate::ProcessWindowMessage(Message& message, LResult& result) {
    if (message.id != kRepaintMessage) return false;
    // Only asks for a paint: the drawer that notified is still in its hover handling.
    update(0, 0, width(), measured_.header + measured_.message);
    if (moreOpen_) update(0, FullHeight() - measured_.more, width(), measured_.more);
    result = 1;
    return true;
}

std::vector<CPPHtmlDrawer*> CPPMessageBoxTemplate::DrawersWithBands() {
    std::vector<CPPHtmlDrawer*> drawers;
    if (measured_.header > 0) drawers.push_back(&header_);
    if (measured_.message > 0) drawers.push_back(&message_);
    if (moreOpen_ && measured_.more > 0) drawers.push_back(&more_);
    return drawers;
}

void CPPMessageBoxTemplate::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    for (CPPHtmlDrawer* drawer : DrawersWithBands()) {
        if (drawer->CursorAt(Point{at.x(), at.y()})) {
            setCursor(Qt::PointingHandCursor);
            return;
        }
    }
    unsetCursor();
}

void CPPMessageBoxTemplate::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    for (CPPHtmlDrawer* drawer : DrawersWithBands()) drawer->ClickAt(Point{at.x(), at.y()});
}

void CPPMessageBoxTemplate::closeEvent(QCloseEvent* event) {
    if (closeOff_) return event->ignore();
    Dialog::closeEvent(event);
}

void CPPMessageBoxTemplate::paintEvent(QPaintEvent*) {
    if (background_.isNull()) PaintBackground();
    MemoryDc dc(width(), height());
    dc.BitBlt(0, 0, width(), height(), background_, 0, 0, SRCCOPY);
    PaintTexts(dc);
    QPainter painter(this);
    painter.drawImage(0, 0, dc.GetImage());
}

void CPPMessageBoxTemplate::PaintTexts(Dc& dc) {
    dc.SelectFont(logFont_, font_);
    dc.SetBkMode(TRANSPARENT);
    const int m = CPPMessageBoxLayout::kTextMargin;
    const int right = measured_.client.cx - m;
    if (measured_.header > 0) header_.PaintMarkup(dc, Rect{m, m, right, measured_.header - m});
    const int messageTop = measured_.header;
    if (measured_.message > 0)
        message_.PaintMarkup(dc, Rect{m, messageTop + m, right, messageTop + measured_.message - m});
    if (moreOpen_ && measured_.more > 0)
        more_.PaintMarkup(dc, Rect{m, FullHeight() - measured_.more + m, right, FullHeight()});
}

void CPPMessageBoxTemplate::PaintBackground() {
    const int w = measured_.client.cx;
    MemoryDc dc(w, FullHeight());
    dc.SelectFont(logFont_, font_);
    dc.SetBkMode(TRANSPARENT);
    const Rect full{0, 0, w, FullHeight()};
    if (params_.windowArea.effect >= 0) PaintArea(dc, params_.windowArea, full);
    else dc.FillSolidRect(full, GetSysColor(COLOR_BTNFACE));

    const Rect headerBand{0, 0, w, measured_.header};
    PaintArea(dc, params_.headerArea, headerBand);
    PaintSeparator(dc, params_.headerArea, PPMessageBoxRules::Resolve(params_.headerArea.separatorText, params_.style),
                   headerBand, headerBand.bottom);
    const int buttonTop = measured_.header + measured_.message;
    const Rect buttonBand{0, buttonTop, w, buttonTop + measured_.buttonArea};
    PaintArea(dc, params_.buttonArea, buttonBand);
    PaintSeparator(dc, params_.buttonArea, PPMessageBoxRules::Resolve(params_.buttonArea.separatorText, params_.style),
                   buttonBand, buttonBand.top);
    if (measured_.more > 0) {
        const Rect moreBand{0, buttonBand.bottom, w, FullHeight()};
        PaintArea(dc, params_.moreArea, moreBand);
        PaintSeparator(dc, params_.moreArea, PPMessageBoxRules::Resolve(params_.moreArea.separatorText, params_.style),
                       moreBand, moreBand.top);
    }
    background_ = dc.GetImage().copy();
}

void CPPMessageBoxTemplate::PaintArea(Dc& dc, const PPMessageBoxArea& area, const Rect& band) {
    if (area.effect < 0 || band.Height() <= 0) return;
    message_.DrawingManager().PaintBackground(dc, area.effect, band, area.colours[0], area.colours[1],
                                              area.colours[2]);
}

void CPPMessageBoxTemplate::PaintSeparator(Dc& dc, const PPMessageBoxArea& area, const QString& text,
                                           const Rect& band, int y) {
    if (area.separatorKind < 1 || area.separatorKind > 3) return;
    const int left = band.left + 5;
    const int right = band.right - 5;
    auto line = [&](int from, int to) {
        if (to <= from) return;
        if (area.separatorKind == 1) dc.DrawEdge(Rect{from, y, to, y + 2}, EDGE_ETCHED, BF_TOP);
        else dc.FillSolidRect(Rect{from, y, to, y + 1}, area.separatorKind == 2 ? 0x000000 : 0xFFFFFF);
    };
    if (text.isEmpty()) return line(left, right);
    const Size size = dc.GetTextExtent(text);
    const int top = y - size.cy / 2;
    int x = left;
    if (area.separatorAlignment == 1) x = right - size.cx;
    else if (area.separatorAlignment == 2) x = (left + right - size.cx) / 2;
    dc.DrawState(text, x, top, 0, 0, DST_TEXT | DSS_DISABLED);
    if (area.separatorAlignment != 0) line(left, x - 5);
    if (area.separatorAlignment != 1) line(x + size.cx + 5, right);
}
