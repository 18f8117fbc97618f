#include "ui/panes/CSelectedEffectsDlg.h"

#include "effects/EffectCategory.h"
#include "effects/EffectSubCategory.h"
#include "pipeline/VideoProcessor.h"
#include "platform/paint/Dc.h"
#include "ui/CMainDlg.h"
#include "ui/toolkit/CCustomButton.h"
#include "ui/toolkit/CSelectedEffectsList.h"

namespace {

constexpr int kBackgroundOrder = 1;
constexpr int kEffectOrder = 2;

LogFont CaptionFont() { return Pane::BoldTahoma(-13); }

}  // namespace

CSelectedEffectsDlg::CSelectedEffectsDlg() { UseBorder("selected_pane"); }

CSelectedEffectsDlg::~CSelectedEffectsDlg() = default;

void CSelectedEffectsDlg::OnInitPane() {
    list_ = new CSelectedEffectsList(this);
    list_->Initialize("selectedEffects", this);
    list_->setGeometry(5, 26, 165, 226);
    connect(list_, &CSelectedEffectsList::rowClicked, this, [this](int row, QPoint point) { OnListClick(row, point); });
    connect(list_, &CSelectedEffectsList::rowDoubleClicked, this,
            [this](int row, QPoint point) { OnListClick(row, point); });
    clearAll_ = new CCustomButton(this);
    clearAll_->LoadSkin("selectedEffects/btn_clear");
    clearAll_->SetWindowText("Clear All");
    clearAll_->SetToolTipText("");
    clearAll_->setGeometry(54, 255, 68, 20);
    connect(clearAll_, &CCustomButton::clicked, this, [this] { OnClearAll(); });
    UpdateList();
}

void CSelectedEffectsDlg::PaintBackground(Dc& dc, const Rect& client) {
    Pane::PaintBackground(dc, client);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kCaptionColour);
    const LogFont old = dc.SelectFont(CaptionFont());
    Rect caption(0, 4, client.Width(), 29);
    dc.DrawText("Selected effects", caption, DT_SINGLELINE | DT_CENTER);
    dc.SelectFont(old);
}

CEffectStack* CSelectedEffectsDlg::Stack() const { return VideoProcessor(); }

int CSelectedEffectsDlg::FirstRowPosition() const {
    int first = 0, last = -1;
    CEffectStack* stack = Stack();
    return stack && stack->GetOrderRange(0, &first, &last) ? last + 1 : 0;
}

CBaseVideoEffect* CSelectedEffectsDlg::EffectOfRow(int row) const {
    CEffectStack* stack = Stack();
    return stack && row >= 0 ? stack->GetEffect(row + FirstRowPosition()) : nullptr;
}

void CSelectedEffectsDlg::UpdateList() {
    if (!list_) return;
    list_->DeleteAllRows();
    CEffectStack* stack = Stack();
    if (!stack) return;
    for (int order : {kBackgroundOrder, kEffectOrder}) {
        int first = 0, last = -1;
        if (!stack->GetOrderRange(order, &first, &last)) continue;
        for (int i = first; i <= last; ++i) list_->InsertRow(list_->GetRowCount(), QString());
    }
    if (list_->GetRowCount() > 0) list_->SelectAndShowItem(list_->GetRowCount() - 1);
}

void CSelectedEffectsDlg::GetItemText(QString& text, int row) {
    CBaseVideoEffect* effect = EffectOfRow(row);
    text = effect ? QString::fromStdString(effect->GetName()) : QString();
}

void CSelectedEffectsDlg::GetItemToolTip(QString& text, int row) {
    text.clear();
    CBaseVideoEffect* effect = EffectOfRow(row);
    if (!effect) return;
    CEffectCategory* category = effect->GetCategory();
    CEffectSubCategory* sub = effect->GetSubCategory();
    text = "Type: " + QString::fromStdString(category ? category->GetName() : std::string());
    if (sub && !sub->GetName().empty()) text += "\nCategory: " + QString::fromStdString(sub->GetName());
    text += "\nName: " + QString::fromStdString(effect->GetName());
}

bool CSelectedEffectsDlg::CanDragItem(int row) {
    int first = 0, last = -1;
    CEffectStack* stack = Stack();
    // A background always sits first.
    return !(row == 0 && stack && stack->GetOrderRange(kBackgroundOrder, &first, &last));
}

void CSelectedEffectsDlg::MoveItem(int from, int to) {
    CEffectStack* stack = Stack();
    if (!stack) return;
    const int offset = FirstRowPosition();
    stack->SetEffectIndexInStack(from + offset, to + offset);
}

void CSelectedEffectsDlg::OnListClick(int row, QPoint point) {
    CBaseVideoEffect* effect = EffectOfRow(row);
    if (!effect) return;
    if (list_->IsPointOnDeleteButton(point.x(), point.y()))
        Stack()->SelectEffect(effect, 0);
    else if (MainDlg())
        MainDlg()->ShowEffectInBrowser(effect);
    list_->setFocus();
}

void CSelectedEffectsDlg::OnClearAll() {
    CEffectStack* stack = Stack();
    if (!stack) return;
    for (int order : {kEffectOrder, kBackgroundOrder}) {
        int first = 0, last = -1;
        if (!stack->GetOrderRange(order, &first, &last)) continue;
        for (int i = last; i >= first; --i)
            if (CBaseVideoEffect* effect = stack->GetEffect(i)) stack->SelectEffect(effect, 0);
    }
}
