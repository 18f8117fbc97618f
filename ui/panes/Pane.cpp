#include "ui/panes/Pane.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <vector>

#include "platform/paint/Dc.h"
#include "platform/paint/MemoryDc.h"
#include "pipeline/VideoLayer.h"
#include "pipeline/VideoProcessor.h"
#include "ui/CMainDlg.h"
#include "ui/toolkit/SkinImages.h"

namespace {

constexpr const char* kImagesSkin = "maindlg";
constexpr COLORREF kWhite = 0xFFFFFF;

void Draw(Dc& dc, const QImage& image, int x, int y, int width, int height) {
    dc.DrawImage(image, Rect::FromSize(x, y, width, height));
}

}  // namespace

Pane::Pane(QWidget* parent) : Window(parent) {}

Pane::~Pane() = default;

void Pane::Create() {
    if (created_) return;
    created_ = true;
    OnInitPane();
}

void Pane::setVisible(bool visible) {
    Window::setVisible(visible);
    if (visible && rowsStale_) RowsChanged();
}

void Pane::RowsChanged() {
    rowsStale_ = isHidden();
    if (!rowsStale_) MakeRows();
}

// At the first paint: a program started hidden may never show its panes.
void Pane::LoadPictures() const {
    if (picturesLoaded_) return;
    picturesLoaded_ = true;
    if (rule_ == Rule::kOneBand || rule_ == Rule::kTwoBands) upper_ = LoadBand(upperStrip_);
    if (rule_ == Rule::kTwoBands) lower_ = LoadBand(lowerStrip_);
    if (rule_ == Rule::kBorder) border_ = LoadBorder(upperStrip_);
}

const Pane::Band& Pane::UpperBand() const {
    LoadPictures();
    return upper_;
}

const Pane::Band& Pane::LowerBand() const {
    LoadPictures();
    return lower_;
}

const Pane::Border& Pane::BorderImages() const {
    LoadPictures();
    return border_;
}

IPelzoraModel* Pane::Model() const { return mainDlg_ ? mainDlg_->Model() : nullptr; }

CVideoProcessor* Pane::VideoProcessor() const {
    IPelzoraModel* model = Model();
    return model ? model->GetVideoProcessor() : nullptr;
}

CVideoLayer* Pane::ActiveLayer() const {
    CVideoProcessor* processor = VideoProcessor();
    return processor ? processor->GetLayer(processor->GetActiveLayerIndex()) : nullptr;
}

void Pane::OnEffectSelected(CBaseVideoEffect*) {}

void Pane::UseOneBand(const std::string& strip) {
    rule_ = Rule::kOneBand;
    upperStrip_ = strip;
}

void Pane::UseTwoBands(const std::string& upperStrip, const std::string& lowerStrip) {
    rule_ = Rule::kTwoBands;
    upperStrip_ = upperStrip;
    lowerStrip_ = lowerStrip;
}

void Pane::UseBorder(const std::string& strip) {
    rule_ = Rule::kBorder;
    upperStrip_ = strip;
}

QImage Pane::LoadImage(const std::string& name) { return SkinImages::LoadFromSkin(kImagesSkin, name); }

Pane::Band Pane::LoadBand(const std::string& strip) {
    return {LoadImage(strip + "_left"), LoadImage(strip + "_center"), LoadImage(strip + "_right")};
}

Pane::Border Pane::LoadBorder(const std::string& strip) {
    Border border;
    const char* endings[] = {"_topleft", "_left", "_bottomleft", "_top", "_bottom", "_topright", "_right", "_bottomright"};
    for (size_t i = 0; i < border.size(); ++i) border[i] = LoadImage(strip + endings[i]);
    return border;
}

void Pane::DrawBand(Dc& dc, const Band& band, const Rect& rect) {
    const int height = rect.Height();
    const int leftWidth = band.left.width();
    const int rightWidth = band.right.width();
    Draw(dc, band.left, rect.left, rect.top, leftWidth, height);
    Draw(dc, band.right, rect.right - rightWidth, rect.top, rightWidth, height);
    Draw(dc, band.center, rect.left + leftWidth, rect.top, rect.Width() - leftWidth - rightWidth, height);
}

void Pane::DrawTwoBands(Dc& dc, const Band& upper, const Band& lower, const Rect& rect) {
    const int split = rect.top + upper.left.height();
    DrawBand(dc, upper, Rect(rect.left, rect.top, rect.right, split));
    DrawBand(dc, lower, Rect(rect.left, split, rect.right, rect.bottom));
}

void Pane::DrawBorder(Dc& dc, const Border& border, const Rect& rect) {
    const auto& [tl, l, bl, t, b, tr, r, br] = border;
    const int L = rect.left, T = rect.top, R = rect.right, B = rect.bottom;
    const int W = rect.Width(), H = rect.Height();
    dc.FillSolidRect(rect, kWhite);
    Draw(dc, tl, L, T, tl.width(), tl.height());
    Draw(dc, l, L, T + tl.height(), l.width(), H - bl.height());
    Draw(dc, bl, L, B - bl.height(), bl.width(), bl.height());
    Draw(dc, t, L + tl.width(), T, W - br.width(), t.height());
    Draw(dc, b, L + bl.width(), B - bl.height(), W - br.width(), bl.height());
    Draw(dc, tr, R - tr.width(), T, tr.width(), tr.height());
    Draw(dc, r, R - r.width(), T + tr.height(), r.width(), H - br.height());
    Draw(dc, br, R - br.width(), B - br.height(), br.width(), br.height());
}

void Pane::PaintBackground(Dc& dc, const Rect& client) {
    LoadPictures();
    switch (rule_) {
    case Rule::kOneBand: DrawBand(dc, upper_, client); break;
    case Rule::kTwoBands: DrawTwoBands(dc, upper_, lower_, client); break;
    case Rule::kBorder: DrawBorder(dc, border_, client); break;
    case Rule::kNone: break;
    }
}

void Pane::paintEvent(QPaintEvent*) {
    MemoryDc buffer(width(), height());
    PaintBackground(buffer, Rect(0, 0, width(), height()));
    QPainter painter(this);
    painter.drawImage(0, 0, buffer.GetImage());
}

void Pane::SendToDescendants(QWidget& root, MessageId id, WParam wParam, LParam lParam) {
    // A handler may create or delete windows: walk guarded pointers taken before any message
    // goes out, and skip what went meanwhile.
    const QObjectList list = root.children();
    const std::vector<QPointer<QObject>> children(list.begin(), list.end());
    for (const QPointer<QObject>& child : children) {
        auto* widget = qobject_cast<QWidget*>(child.data());
        if (!widget) continue;
        if (auto* target = dynamic_cast<MessageTarget*>(widget)) sendMessage(target->handle(), id, wParam, lParam);
        SendToDescendants(*widget, id, wParam, lParam);
    }
}

LogFont Pane::BoldTahoma(int height) {
    LogFont font;
    font.height = height;
    font.weight = 700;
    font.charSet = 204;
    font.outPrecision = 3;
    font.clipPrecision = 2;
    font.quality = 3;
    font.SetFaceName("Tahoma");
    return font;
}
