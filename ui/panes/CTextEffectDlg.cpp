#include "ui/panes/CTextEffectDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>

#include "effects/EffectCategory.h"
#include "effects/EffectLibrary.h"
#include "effects/EffectSubCategory.h"
#include "effects/TextEffect.h"
#include "pipeline/VideoProcessor.h"
#include "ui/MakerSite.h"
#include "ui/toolkit/CColorPickerCB.h"
#include "ui/toolkit/CCustomButton.h"
#include "ui/toolkit/CCustomGroupBox.h"
#include "ui/toolkit/CFontDialog.h"
#include "ui/toolkit/CModalController.h"
#include "ui/toolkit/DialogIds.h"

namespace {

constexpr const char* kCategory = "Text over video";
constexpr int kMinFontPoints = 8;
constexpr int kMaxFontPoints = 30;

LogFont GroupCaptionFont() { return Pane::BoldTahoma(-11); }

// A percentage box: 0-100 in steps of 10, shown with "%", changed by its arrows only.
QSpinBox* MakePercentBox(QWidget* parent, const QRect& where) {
    auto* box = new QSpinBox(parent);
    box->setRange(0, 100);
    box->setSingleStep(10);
    box->setSuffix("%");
    box->findChild<QLineEdit*>()->setReadOnly(true);
    box->setGeometry(where);
    return box;
}

int Percent(float fraction) { return static_cast<int>(fraction * 100); }

}  // namespace

CTextEffectDlg::CTextEffectDlg() { UseOneBand("effects_pane"); }

CTextEffectDlg::~CTextEffectDlg() = default;

CTextEffect* CTextEffectDlg::Effect() const {
    CVideoProcessor* processor = VideoProcessor();
    CEffectCategory* category = processor ? processor->GetEffectLibrary()->FindCategory(kCategory) : nullptr;
    CEffectSubCategory* sub = category ? category->FindSubCategory(kCategory) : nullptr;
    return sub && sub->GetEffectCount() > 0 ? dynamic_cast<CTextEffect*>(sub->GetEffect(0)) : nullptr;
}

bool CTextEffectDlg::IsInOutput(CTextEffect* effect) const {
    CVideoProcessor* processor = VideoProcessor();
    return effect && processor && processor->GetEffectIndex(effect) >= 0;
}

void CTextEffectDlg::AddRemove(CTextEffect* effect, bool add) {
    if (CVideoProcessor* processor = VideoProcessor()) processor->SelectEffect(effect, add ? 1 : 0);
}

QString CTextEffectDlg::LimitText(const QString& text) {
    if (text.size() <= kTextLimit) return text;
    const int cut = text[kTextLimit - 1].isHighSurrogate() ? kTextLimit - 1 : kTextLimit;
    return text.left(cut);
}

void CTextEffectDlg::OnInitPane() {
    QFont paneFont("Verdana");
    paneFont.setPixelSize(11);
    setFont(paneFont);
    clear_ = new CCustomButton(this);
    clear_->LoadSkin("textEffectDlg/btn_clear");
    clear_->SetWindowText("Clear");
    clear_->SetToolTipText("");
    clear_->setGeometry(11, 5, 49, 20);
    connect(clear_, &CCustomButton::clicked, this, [this] { OnClear(); });
    enable_ = new QCheckBox("Enable Text", this);
    enable_->setGeometry(65, 5, 91, 20);
    connect(enable_, &QCheckBox::clicked, this, [this] { OnEnableText(); });
    logo_ = new QCheckBox(QString("Logo: %1").arg(makersite::kHost), this);
    logo_->setGeometry(161, 7, 172, 16);
    if (CVideoProcessor* processor = VideoProcessor()) logo_->setChecked(processor->IsLogoEnabled());
    connect(logo_, &QCheckBox::clicked, this, [this] {
        if (CVideoProcessor* processor = VideoProcessor()) processor->EnableLogo(!processor->IsLogoEnabled());
    });

    text_ = new QPlainTextEdit(this);
    text_->setGeometry(14, 28, 320, 109);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(text_, &QPlainTextEdit::textChanged, this, [this] { OnTextChanged(); });

    auto* textGroup = new CCustomGroupBox(this);
    textGroup->SetWindowText("Text");
    textGroup->SetColorsAndFont(0xE1D5C3, 0x6B4F2F, 0xFFFFFF, GroupCaptionFont());
    textGroup->setGeometry(338, 2, 161, 72);
    auto* backgroundGroup = new CCustomGroupBox(this);
    backgroundGroup->SetWindowText("Background");
    backgroundGroup->SetColorsAndFont(0xE1D5C3, 0x6B4F2F, 0xFFFFFF, GroupCaptionFont());
    backgroundGroup->setGeometry(338, 80, 161, 75);

    font_ = new CCustomButton(this);
    font_->LoadSkin("textEffectDlg/btn_font");
    font_->SetWindowText("Font");
    font_->SetToolTipText("");
    font_->setGeometry(343, 20, 51, 20);
    connect(font_, &CCustomButton::clicked, this, [this] { OnFont(); });
    (new QLabel("Transparency:", this))->setGeometry(344, 44, 84, 16);
    textTransparency_ = MakePercentBox(this, QRect(432, 41, 60, 23));
    connect(textTransparency_, &QSpinBox::valueChanged, this, [this](int percent) {
        if (CTextEffect* effect = Effect()) effect->SetTextTransparency(percent / 100.0f);
    });
    (new QLabel("Color:", this))->setGeometry(344, 99, 39, 16);
    backgroundColour_ = new CColorPickerCB(this);
    backgroundColour_->Initialize();
    backgroundColour_->setGeometry(387, 96, 105, 24);
    connect(backgroundColour_, &QComboBox::activated, this, [this] {
        if (CTextEffect* effect = Effect()) effect->SetBackgroundColor(backgroundColour_->GetSelectedColor());
    });
    (new QLabel("Transparency:", this))->setGeometry(344, 127, 84, 16);
    backgroundTransparency_ = MakePercentBox(this, QRect(432, 124, 60, 23));
    connect(backgroundTransparency_, &QSpinBox::valueChanged, this, [this](int percent) {
        if (CTextEffect* effect = Effect()) effect->SetBackgroundTransparency(percent / 100.0f);
    });

    scrolling_ = new QCheckBox("Scrolling", this);
    scrolling_->setGeometry(16, 143, 77, 16);
    connect(scrolling_, &QCheckBox::clicked, this, [this] { OnScrolling(); });
    horizontal_ = new QRadioButton("Horizontal", this);
    horizontal_->setGeometry(100, 143, 83, 16);
    vertical_ = new QRadioButton("Vertical", this);
    vertical_->setGeometry(190, 143, 71, 16);
    direction_ = new QButtonGroup(this);
    direction_->addButton(horizontal_, 0);
    direction_->addButton(vertical_, 1);
    connect(direction_, &QButtonGroup::idClicked, this, [this](int type) {
        if (CTextEffect* effect = Effect()) effect->SetScrolling(1, type);
    });

    UpdateControls();
    initialised_ = true;
}

void CTextEffectDlg::UpdateControls() {
    CTextEffect* effect = Effect();
    if (!text_ || !effect) return;
    // Showing the effect's values must not write them back (95 % would become 90 %).
    const QSignalBlocker blockBackground(backgroundTransparency_);
    const QSignalBlocker blockText(textTransparency_);
    backgroundTransparency_->setValue(Percent(effect->GetBackgroundTransparency()));
    textTransparency_->setValue(Percent(effect->GetTextTransparency()));
    backgroundColour_->SetSelectedColor(effect->GetBackgroundColor());
    int type = 0;
    const bool scrolling = effect->GetScrolling(&type) != 0;
    scrolling_->setChecked(scrolling);
    (type == 1 ? vertical_ : horizontal_)->setChecked(true);
    horizontal_->setEnabled(scrolling);
    vertical_->setEnabled(scrolling);
    const QString stored = QString::fromStdString(effect->GetText());
    if (text_->toPlainText() != stored) {
        const QSignalBlocker blockEdit(text_);
        text_->setPlainText(stored);
    }
    enable_->setChecked(IsInOutput(effect));
}

void CTextEffectDlg::OnTextChanged() {
    if (!initialised_ || limiting_) return;
    QString text = text_->toPlainText();
    if (text.size() > kTextLimit) {
        // A paste may bring more than the limit: the rest is cut, where the caret was.
        const int caret = text_->textCursor().position();
        text = LimitText(text);
        limiting_ = true;
        text_->setPlainText(text);
        limiting_ = false;
        QTextCursor cursor = text_->textCursor();
        cursor.setPosition(std::min(caret, static_cast<int>(text.size())));
        text_->setTextCursor(cursor);
    }
    CTextEffect* effect = Effect();
    if (!effect) return;
    effect->SetText(text.toStdString());
    const bool shown = IsInOutput(effect);
    if (!text.isEmpty() && !shown) {
        enable_->setChecked(true);
        AddRemove(effect, true);
    } else if (text.isEmpty() && shown) {
        enable_->setChecked(false);
        AddRemove(effect, false);
    }
}

void CTextEffectDlg::OnEnableText() {
    CTextEffect* effect = Effect();
    if (!effect) return;
    const bool add = !IsInOutput(effect);
    enable_->setChecked(add);
    if (add) effect->SetText(text_->toPlainText().toStdString());
    AddRemove(effect, add);
    text_->setFocus();
}

void CTextEffectDlg::OnClear() {
    CTextEffect* effect = Effect();
    {
        const QSignalBlocker block(text_);
        text_->clear();
    }
    if (effect) {
        effect->SetText("");
        AddRemove(effect, false);
    }
    text_->setFocus();
}

void CTextEffectDlg::OnFont() {
    CTextEffect* effect = Effect();
    if (!effect) return;
    CFontDialog dialog(effect->GetFont(), this);
    dialog.UseColor(effect->GetTextColor());
    dialog.SetSizeLimits(kMinFontPoints, kMaxFontPoints);
    if (CModalController::DoModal(dialog, this) != IDOK) return;
    effect->SetFont(dialog.GetLogFont());
    effect->SetTextColor(dialog.GetColor());
    text_->setFocus();
}

void CTextEffectDlg::OnScrolling() {
    CTextEffect* effect = Effect();
    const bool on = scrolling_->isChecked();
    if (effect) effect->SetScrolling(on ? 1 : 0, 0);
    horizontal_->setEnabled(on);
    vertical_->setEnabled(on);
}
