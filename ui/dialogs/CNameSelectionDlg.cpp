#include "ui/dialogs/CNameSelectionDlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolTip>

#include "platform/paint/LogFont.h"
#include "ui/toolkit/PPMessageBox.h"

namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 128;
constexpr int kBalloonMilliseconds = 5000;

bool IsNameCharacter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == ' ' || u == '_';
}

LogFont NameFont() {
    LogFont font;
    font.SetFaceName("Arial");
    font.height = -16;
    font.weight = 700;
    font.charSet = 204;
    font.outPrecision = 3;
    font.clipPrecision = 2;
    font.quality = ANTIALIASED_QUALITY;
    return font;
}

}  // namespace

CNameSelectionDlg::CNameSelectionDlg(IPelzoraModel* model, QWidget* parent) : Dialog(parent), model_(model) {
    setWindowTitle("Custom Video Source Name");
    setFixedSize(kWidth, kHeight);
    auto* prompt = new QLabel("Enter custom video source name:", this);
    prompt->setGeometry(12, 10, 276, 16);
    name_ = new QLineEdit(this);
    name_->setMaxLength(kMaxName);
    name_->setGeometry(12, 30, 276, 26);
    enable_ = new QCheckBox("Enable custom video source", this);
    enable_->setGeometry(12, 62, 276, 20);
    ok_ = new QPushButton("OK", this);
    ok_->setGeometry(104, 94, 88, 23);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setGeometry(200, 94, 88, 23);
    connect(ok_, &QPushButton::clicked, this, [this] { OnCloseCmd(IDOK); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCloseCmd(IDCANCEL); });
    connect(enable_, &QCheckBox::clicked, this, [this] { OnEnableCheck(); });
    // The user's edits only: the texts the dialog puts in are already clean.
    connect(name_, &QLineEdit::textEdited, this, [this] { OnNameChange(); });
    OnInitDialog();
}

CNameSelectionDlg::~CNameSelectionDlg() = default;

QString CNameSelectionDlg::FilterName(const QString& text) {
    QString kept;
    for (QChar c : text)
        if (IsNameCharacter(c)) kept += c;
    return kept;
}

void CNameSelectionDlg::OnInitDialog() {
    if (model_) model_->GetCustomVideoSrc(storedName_, storedEnabled_);
    CenterWindow();
    enable_->setChecked(storedEnabled_ != 0);
    name_->setText(QString::fromStdString(storedName_));
    name_->setEnabled(storedEnabled_ != 0 || storedName_.empty());
    name_->setFont(LogFontToQFont(NameFont()));
    // Enter does not press OK: applying a name may ask for the user's password.
    ok_->setAutoDefault(false);
    ok_->setDefault(false);
}

void CNameSelectionDlg::OnEnableCheck() { name_->setEnabled(enable_->isChecked()); }

void CNameSelectionDlg::OnNameChange() {
    if (!storedEnabled_ && storedName_.empty() && name_->text().isEmpty()) {
        enable_->setEnabled(false);
    } else {
        enable_->setEnabled(true);
        enable_->setChecked(true);
    }
    const QString text = name_->text();
    const QString filtered = FilterName(text);
    if (filtered == text) return;
    const qsizetype cursor = FilterName(text.left(name_->cursorPosition())).size();
    name_->setText(filtered);
    name_->setCursorPosition(int(cursor));
    ShowInvalidCharacterBalloon();
}

void CNameSelectionDlg::ShowInvalidCharacterBalloon() {
    const QString balloon = QString("<b>%1</b><br>%2").arg(kInvalidTitle, kInvalidText);
    const QPoint below = name_->mapToGlobal(QPoint(name_->width() / 4, name_->height()));
    QToolTip::showText(below, balloon, name_, QRect(), kBalloonMilliseconds);
}

void CNameSelectionDlg::OnCloseCmd(int id) {
    const QString text = name_->text().left(kMaxName);
    const bool checked = enable_->isChecked();
    if (id == IDOK) {
        if (checked && text.isEmpty()) {
            ShowAppMessageBox(this, "Please enter a video source name.", "Error", MB_OK);
            name_->setFocus();
            return;
        }
        const HResult result = model_ ? model_->ChooseVideoSrcName(handle(), text.toStdString(), checked ? 1 : 0) : kFail;
        if (Failed(result)) ShowAppMessageBox(this, "Error changing video source name.", "Pelzora", MB_ICONERROR);
    }
    EndDialog(id);
}
