#include "recorder/notes/CNoteSetDlg.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTextCursor>
#include <QVBoxLayout>
#include <cmath>

#include "platform/paint/LogFont.h"
#include "recorder/notes/CNoteDlg.h"
#include "recorder/notes/NoteMessages.h"
#include "recorder/notes/NotePlaceholders.h"
#include "recorder/notes/NoteSet.h"
#include "recorder/notes/NoteWindow.h"

namespace {

// The screen nearest to `point` (its whole geometry, not the work area).
QRect NearestScreen(const QPoint& point) {
    QRect best;
    long long bestDistance = -1;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        const long long dx = point.x() < g.left() ? g.left() - point.x() : point.x() > g.right() ? point.x() - g.right() : 0;
        const long long dy = point.y() < g.top() ? g.top() - point.y() : point.y() > g.bottom() ? point.y() - g.bottom() : 0;
        const long long distance = dx * dx + dy * dy;
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = g;
        }
    }
    return best;
}

}  // namespace

CNoteSetDlg::CNoteSetDlg(CNoteDlg* note, QWidget* parent)
    : QDialog(parent ? parent : note->Window()), note_(note) {
    setObjectName(QStringLiteral("NoteSettings"));
    setWindowTitle(QStringLiteral("Note settings"));
    const NoteResources& resources = CNoteDlg::Set().resources;
    hotKey_ = resources.makeHotKeyField ? resources.makeHotKeyField(this) : nullptr;
    LayOut();
    FillFromNote();
    FillPlaceholders();
    UpdateTimerControls();
    UpdatePassControls();
    if (hotKey_) hotKey_->SetChangeHandler([this] { UpdatePassControls(); });
    connect(&timerBox_, &QCheckBox::clicked, this, [this] { OnTimerBox(); });
    connect(&top_, &QCheckBox::clicked, this, [this] { OnPlacement(top_, bottom_); });
    connect(&bottom_, &QCheckBox::clicked, this, [this] { OnPlacement(bottom_, top_); });
    connect(&placeholders_, &QComboBox::activated, this, [this](int index) { OnPlaceholder(index); });
    connect(&fontButton_, &QPushButton::clicked, this, [this] { OnFont(); });
    connect(&frameColourButton_, &QPushButton::clicked, this, [this] { OnColour(frameColor); });
    connect(&backColourButton_, &QPushButton::clicked, this, [this] { OnColour(backColor); });
    connect(&apply_, &QPushButton::clicked, this, [this] { Apply(); });
    connect(&help_, &QPushButton::clicked, this, [] {
        if (const auto& open = CNoteDlg::Set().resources.openHelp) open("Note_Settings");
    });
    connect(&ok_, &QPushButton::clicked, this, [this] { accept(); });
    connect(&cancel_, &QPushButton::clicked, this, [this] { reject(); });
    Place();
}

CNoteSetDlg::~CNoteSetDlg() = default;

void CNoteSetDlg::LayOut() {
    const std::pair<QWidget*, const char*> names[] = {
        {&text_, "1037"},        {&placeholders_, "1127"}, {&timerBox_, "1120"},  {&seconds_, "1038"},
        {&top_, "1102"},         {&bottom_, "1103"},       {&template_, "1108"},  {&frameWidth_, "1105"},
        {&topmost_, "1106"},     {&follow_, "1104"},       {&passHidden_, "1123"}, {&passShown_, "1122"},
        {&hideAction_, "1124"},  {&refreshAction_, "1125"}, {&fontButton_, "1100"}, {&frameColourButton_, "1101"},
        {&backColourButton_, "1107"}, {&apply_, "3"},      {&help_, "4"}};
    for (const auto& [widget, name] : names) widget->setObjectName(QString::fromLatin1(name));
    timerBox_.setText(QStringLiteral("Timer"));
    top_.setText(QStringLiteral("Top of the area"));
    bottom_.setText(QStringLiteral("Bottom of the area"));
    template_.setText(QStringLiteral("Use as template"));
    topmost_.setText(QStringLiteral("Always on top"));
    follow_.setText(QStringLiteral("Follow the area"));
    passHidden_.setText(QStringLiteral("Pass key when hiding"));
    passShown_.setText(QStringLiteral("Pass key when showing"));
    hideAction_.setText(QStringLiteral("Hide"));
    refreshAction_.setText(QStringLiteral("Refresh"));
    fontButton_.setText(QStringLiteral("Font..."));
    frameColourButton_.setText(QStringLiteral("Frame colour..."));
    backColourButton_.setText(QStringLiteral("Background..."));
    apply_.setText(QStringLiteral("Apply"));
    help_.setText(QStringLiteral("Help"));
    ok_.setText(QStringLiteral("OK"));
    cancel_.setText(QStringLiteral("Cancel"));
    ok_.setDefault(true);

    auto* grid = new QGridLayout(this);  // owned by the dialog
    grid->addWidget(&text_, 0, 0, 1, 4);
    grid->addWidget(&placeholders_, 1, 0, 1, 2);
    if (hotKey_) {
        auto* label = new QLabel(QStringLiteral("Hot key:"), this);
        label->setBuddy(hotKey_->Widget());
        grid->addWidget(label, 1, 2, Qt::AlignRight);
        grid->addWidget(hotKey_->Widget(), 1, 3);
    }
    grid->addWidget(&passShown_, 2, 2);
    grid->addWidget(&passHidden_, 2, 3);
    grid->addWidget(&timerBox_, 3, 0);
    grid->addWidget(&seconds_, 3, 1);
    grid->addWidget(&hideAction_, 3, 2);
    grid->addWidget(&refreshAction_, 3, 3);
    grid->addWidget(new QLabel(QStringLiteral("Frame width"), this), 4, 0);
    grid->addWidget(&frameWidth_, 4, 1);
    grid->addWidget(&topmost_, 4, 2);
    grid->addWidget(&follow_, 4, 3);
    grid->addWidget(&fontButton_, 5, 0);
    grid->addWidget(&frameColourButton_, 5, 1);
    grid->addWidget(&backColourButton_, 5, 2);
    grid->addWidget(&template_, 5, 3);
    grid->addWidget(&top_, 6, 0, 1, 2);
    grid->addWidget(&bottom_, 6, 2, 1, 2);
    grid->addWidget(&ok_, 7, 0);
    grid->addWidget(&cancel_, 7, 1);
    grid->addWidget(&apply_, 7, 2);
    grid->addWidget(&help_, 7, 3);
    adjustSize();
}

void CNoteSetDlg::Place() {
    note_->RefreshPosSize();
    const RectLTRB& r = note_->PosSize;
    QPoint corner(r.left + r.width() / 3, r.top + r.height() / 3);
    const QRect bounds = NearestScreen(corner);
    const QSize size = sizeHint().expandedTo(minimumSizeHint());
    if (!bounds.isNull()) {
        if (corner.x() + size.width() > bounds.x() + bounds.width()) corner.setX(bounds.x() + bounds.width() - size.width());
        if (corner.y() + size.height() > bounds.y() + bounds.height()) corner.setY(bounds.y() + bounds.height() - size.height());
    }
    move(corner);
}

void CNoteSetDlg::FillFromNote() {
    text_.setPlainText(NoteTextForEditing(note_->Text));
    frameWidth_.setText(QString::number(note_->FrameWidth));
    frameColor = note_->FrameColor;
    backColor = note_->BackColor;
    fontColor = note_->FontColor;
    font = note_->Font;
    topmost_.setChecked(note_->Topmost != 0);
    follow_.setChecked(note_->Movable != 0);
    const bool haveArea = CNoteDlg::AreaCopy().width() > 0 && CNoteDlg::AreaCopy().height() > 0;
    top_.setEnabled(haveArea);
    bottom_.setEnabled(haveArea);
    timerBox_.setChecked(note_->TimeChk != 0);
    seconds_.setText(QString::number(note_->Timeout / 1000.0));
    if (hotKey_) hotKey_->SetHotKey(note_->HotKey & 0xFF, note_->HotKeyMod & 0xFF);
    passShown_.setChecked(note_->PassKey & 1);
    passHidden_.setChecked(note_->PassKey & 2);
    actionIndex_ = note_->TimeChk - 1;
    hideAction_.setChecked(actionIndex_ == 0);
    refreshAction_.setChecked(actionIndex_ == 1);
}

void CNoteSetDlg::FillPlaceholders() {
    const NoteResources& resources = CNoteDlg::Set().resources;
    for (int i = 0; i < kMaxPlaceholders; ++i) {
        const std::string label = resources.String(notes::kStrPlaceholderLabels + i);
        if (label == "()" || (label.empty() && i > 0)) break;
        placeholders_.addItem(QString::fromStdString(label));
    }
    placeholders_.setCurrentIndex(0);
}

void CNoteSetDlg::UpdateTimerControls() {
    const bool on = timerBox_.isChecked();
    seconds_.setEnabled(on);
    hideAction_.setEnabled(on);
    refreshAction_.setEnabled(on);
}

void CNoteSetDlg::UpdatePassControls() {
    const bool key = hotKey_ && hotKey_->VirtualKey() != 0;
    passShown_.setEnabled(key);
    passHidden_.setEnabled(key);
}

void CNoteSetDlg::OnTimerBox() {
    UpdateTimerControls();
    hideAction_.setChecked(actionIndex_ != 1);
    refreshAction_.setChecked(actionIndex_ == 1);
}

void CNoteSetDlg::OnPlacement(QCheckBox& clicked, QCheckBox& other) {
    // A click already toggled `clicked`; the two never both stay checked.
    if (clicked.isChecked()) other.setChecked(false);
}

void CNoteSetDlg::OnPlaceholder(int index) {
    placeholders_.setCurrentIndex(0);
    if (index < 1) return;
    const std::string inserted = CNoteDlg::Set().resources.String(notes::kStrPlaceholderTexts + index);
    text_.textCursor().insertText(QString::fromStdString(inserted));
    text_.setFocus();
}

void CNoteSetDlg::OnFont() {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, LogFontToQFont(font.ToLogFont()), this, QString(),
                                              QFontDialog::DontUseNativeDialog);
    if (!ok) return;
    font = NoteFont::FromLogFont(QFontToLogFont(chosen));
    const QColor colour = QColorDialog::getColor(ColorRefToQColor(fontColor), this, QString(),
                                                 QColorDialog::DontUseNativeDialog);
    if (colour.isValid()) fontColor = QColorToColorRef(colour);
}

void CNoteSetDlg::OnColour(COLORREF& colour) {
    const QColor chosen =
        QColorDialog::getColor(ColorRefToQColor(colour), this, QString(), QColorDialog::DontUseNativeDialog);
    if (chosen.isValid()) colour = QColorToColorRef(chosen);
}

std::optional<double> CNoteSetDlg::CheckedSeconds() {
    bool ok = false;
    const double seconds = seconds_.text().trimmed().toDouble(&ok);
    if (ok && seconds >= 0 && seconds <= 3600) return seconds;
    CNoteDlg::Set().message("Please enter a number between 0 and 3600.");
    seconds_.setFocus();
    return std::nullopt;
}

std::optional<int> CNoteSetDlg::CheckedFrameWidth() {
    bool ok = false;
    const int width = frameWidth_.text().trimmed().toInt(&ok);
    if (ok && width >= 0 && width <= CNoteAtt::kMaxFrameWidth) return width;
    CNoteDlg::Set().message("Please enter an integer between 0 and 16.");
    frameWidth_.setFocus();
    return std::nullopt;
}

bool CNoteSetDlg::Apply() {
    // Every value is checked before anything changes.
    const auto seconds = CheckedSeconds();
    if (!seconds) return false;
    const auto width = CheckedFrameWidth();
    if (!width) return false;
    NoteSet& set = CNoteDlg::Set();
    actionIndex_ = hideAction_.isChecked() ? 0 : refreshAction_.isChecked() ? 1 : -1;

    note_->SetText(NoteTextFromEditing(text_.toPlainText()));
    note_->FrameWidth = *width;
    note_->FrameColor = frameColor;
    note_->SetBackColor(backColor);
    note_->SetNoteFont(font, fontColor);
    if (note_->Window()) note_->Window()->LayOutControls();
    note_->SetTopmost(topmost_.isChecked() ? 1 : 0);
    note_->Movable = follow_.isChecked() ? 1 : 0;
    if (template_.isChecked()) {
        set.templ = *note_;
        set.templ.FontColor = fontColor;
        set.templ.PosSize = {};
        set.templ.Text.clear();
        set.templ.Visible = 0;
        set.templ.UsesKey = 0;
    }
    const RectLTRB area = CNoteDlg::AreaCopy();
    if ((top_.isChecked() || bottom_.isChecked()) && note_->Window()) {
        const int h = note_->Window()->WindowRect().height();
        const int top = top_.isChecked() ? area.top : area.bottom - h;
        note_->PosSize = {area.left, top, area.right, top + h};
        note_->Window()->MoveTo(note_->PosSize);
    }
    note_->TimeChk = timerBox_.isChecked() ? actionIndex_ + 1 : 0;
    note_->Timeout = static_cast<int>(*seconds * 1000 + 0.5);
    if (hotKey_) {
        note_->HotKey = static_cast<uint16_t>(hotKey_->VirtualKey());
        note_->HotKeyMod = static_cast<uint16_t>(hotKey_->Modifiers());
    }
    note_->PassKey = (passHidden_.isChecked() ? 2 : 0) + (passShown_.isChecked() ? 1 : 0);
    note_->SetDisplayText(ExpandNotePlaceholders(note_->Text, std::nullopt, set.resources), true);
    set.PostKeyHookUpdate(1);
    set.MarkChanged();
    return true;
}

void CNoteSetDlg::accept() {
    if (Apply()) QDialog::accept();
}
