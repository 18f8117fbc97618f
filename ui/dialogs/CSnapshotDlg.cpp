#include "ui/dialogs/CSnapshotDlg.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPushButton>

#include "effects/BackgroundEffect.h"
#include "pipeline/VideoProcessor.h"
#include "ui/MakerSite.h"
#include "ui/toolkit/CHyperLink.h"
#include "ui/toolkit/CCustomButton.h"
#include "ui/toolkit/PPMessageBox.h"
#include "ui/toolkit/SkinImages.h"

namespace {

constexpr const char* kCaption = "Pelzora Virtual Webcam";
constexpr int kBackgroundOrder = 1;
// The texts over the picture; a stressed part starts where the plain part before it ends.
constexpr int kTextLeft = 20;
constexpr const char* kHeadline = "Take a snapshot of your background ";
constexpr const char* kHeadlineStress = "without you in it.";
constexpr const char* kAdvice = "For best performance please follow ";
constexpr const char* kAdviceLink = "these recommendations.";

QFont TextFont(int pixels, bool bold, bool underline = false) {
    QFont font("Tahoma");
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}

int EndOfText(const QFont& font, const char* text) {
    return kTextLeft + QFontMetrics(font).horizontalAdvance(QString::fromUtf8(text));
}

// The frame (B,G,R, bottom row first) upright, scaled linearly into the video area.
QImage PreviewOf(const Frame& frame) {
    const QImage bottomUp(frame.data(), frame.width(), frame.height(), frame.stride(), QImage::Format_BGR888);
    return bottomUp.mirrored(false, true).scaled(CSnapshotDlg::kVideoArea.size(), Qt::IgnoreAspectRatio,
                                                 Qt::SmoothTransformation);
}

}  // namespace

CSnapshotDlg::CSnapshotDlg(CVideoProcessor* processor, QWidget* parent) : Dialog(parent), processor_(processor) {
    setFixedSize(444, 458);
    take_ = new CCustomButton(this);
    take_->LoadSkin("snapshotDlg/btn_snapshot");
    take_->SetWindowText("Take Snapshot");
    take_->setGeometry(141, 378, 165, 33);
    connect(take_, &CCustomButton::clicked, this, [this] { OnTakeSnapshot(); });
    auto* link = new CHyperLink(this);
    QFont linkFont("Tahoma");
    linkFont.setPixelSize(14);
    linkFont.setUnderline(true);
    link->setFont(linkFont);
    link->SetHyperLink(makersite::Page("/help/effects/snapshot/"));
    link->SetLabel(kAdviceLink);
    const int linkLeft = EndOfText(TextFont(12, false), kAdvice);
    link->setGeometry(linkLeft, 333, QFontMetrics(linkFont).horizontalAdvance(kAdviceLink) + 1, 18);
    accept_ = new QPushButton("Accept", this);
    accept_->setGeometry(179, 422, 114, 28);
    accept_->setDefault(true);
    accept_->setEnabled(false);
    connect(accept_, &QPushButton::clicked, this, [this] { OnAccept(); });
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setGeometry(320, 422, 114, 28);
    connect(cancel_, &QPushButton::clicked, this, [this] { EndDialog(0); });
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
    LoadFrameImages();
}

void CSnapshotDlg::LoadFrameImages() {
    static const char* const kNames[kFramePieces] = {
        "top",           "bottom",         "frame_left",      "frame_center",          "frame_right",
        "videoframe_topleft", "videoframe_top", "videoframe_topright", "videoframe_left", "videoframe_right",
        "videoframe_bottomleft", "videoframe_bottom", "videoframe_bottomright"};
    for (int i = 0; i < kFramePieces; ++i) frameImages_[i] = SkinImages::LoadFromSkin("snapshotDlg/background", kNames[i]);
}

void CSnapshotDlg::PaintFrame(QPainter& painter) {
    const auto& piece = frameImages_;
    auto draw = [&painter](const QImage& image, const QRect& where) {
        if (!image.isNull() && where.width() > 0 && where.height() > 0) painter.drawImage(where, image);
    };
    const int w = width(), h = height();
    const int bottomHeight = piece[kBottom].height();
    draw(piece[kTop], QRect(0, 0, w, h - bottomHeight));
    draw(piece[kBottom], QRect(0, h - bottomHeight, w, bottomHeight));
    // The pieces were drawn for the dialog's own size; the panels follow a stretched one.
    const double sv = piece[kTop].isNull() ? 1.0 : double(h - bottomHeight) / piece[kTop].height();
    const double sh = w / 439.0;
    const int panelHeight = int(piece[kFrameCenter].height() * sv);
    const int panelRight = int(sh * 427);
    const int leftWidth = piece[kFrameLeft].width();
    draw(piece[kFrameLeft], QRect(6, 8, leftWidth, panelHeight));
    draw(piece[kFrameCenter], QRect(6 + leftWidth, 8, panelRight - leftWidth, panelHeight));
    draw(piece[kFrameRight], QRect(panelRight, 8, piece[kFrameRight].width(), panelHeight));

    const QRect video(QPoint(54, 66), QPoint(int(sh * 383) - 1, int(sv * 292) - 1));
    const QSize topLeft = piece[kVideoTopLeft].size(), topRight = piece[kVideoTopRight].size();
    const QSize bottomLeft = piece[kVideoBottomLeft].size(), bottomRight = piece[kVideoBottomRight].size();
    const int right = video.right() + 1, bottom = video.bottom() + 1;
    draw(piece[kVideoTopLeft], QRect(video.topLeft(), topLeft));
    draw(piece[kVideoTopRight], QRect(QPoint(right - topRight.width(), video.top()), topRight));
    draw(piece[kVideoBottomLeft], QRect(QPoint(video.left(), bottom - bottomLeft.height()), bottomLeft));
    draw(piece[kVideoBottomRight], QRect(QPoint(right - bottomRight.width(), bottom - bottomRight.height()), bottomRight));
    const int across = video.width() - bottomRight.width();
    draw(piece[kVideoTop], QRect(video.left() + topLeft.width(), video.top(), across, piece[kVideoTop].height()));
    draw(piece[kVideoBottom], QRect(video.left() + bottomLeft.width(), bottom - piece[kVideoBottom].height(), across,
                                    piece[kVideoBottom].height()));
    draw(piece[kVideoLeft], QRect(video.left(), video.top() + topLeft.height(), piece[kVideoLeft].width(),
                                  video.height() - bottomLeft.height()));
    draw(piece[kVideoRight], QRect(right - piece[kVideoRight].width(), video.top() + topRight.height(),
                                   piece[kVideoRight].width(), video.height() - bottomRight.height()));
}

CSnapshotDlg::~CSnapshotDlg() = default;

void CSnapshotDlg::OnTakeSnapshot() {
    countdown_ = 3;
    counting_ = true;
    take_->hide();
    if (!manualTicks_) timer_.start();
    update();
}

void CSnapshotDlg::Tick() {
    if (!counting_) return;
    if (countdown_ > 0) {
        --countdown_;
        update(take_->geometry());
        return;
    }
    timer_.stop();
    counting_ = false;
    take_->show();
    TakeFrame();
    update();
}

void CSnapshotDlg::TakeFrame() {
    OutputSize fitted;
    std::unique_ptr<Frame> frame = processor_ ? processor_->TakeSnapshot(0, kTakeTimeout, &fitted) : nullptr;
    if (!frame || frame->empty()) {
        // The pump gave no frame within the bound: the wizard stays open for another try, and
        // the frame before is gone, so that Accept never hands over an older scene.
        taken_.reset();
        preview_ = QImage();
        accept_->setEnabled(false);
        update();
        ShowAppMessageBox(this, "Pelzora could not take a snapshot.\nPlease try again.", kCaption,
                          PPMB_NOSOUND | MB_ICONEXCLAMATION);
        return;
    }
    taken_ = std::move(frame);
    takenFitted_ = fitted;
    preview_ = PreviewOf(*taken_);
    accept_->setEnabled(true);
}

void CSnapshotDlg::OnAccept() {
    if (!taken_ || !processor_) return;
    const OutputSize size = processor_->GetFrameSize();
    if (size.width != taken_->width() || size.height != taken_->height()) {
        ShowAppMessageBox(this, "The output size changed after the snapshot was taken.\nPlease take it again.",
                          kCaption, PPMB_NOSOUND | MB_ICONEXCLAMATION);
        EndDialog(0);
        return;
    }
    CBackgroundEffect::SetBackgroundSnapshot(taken_->clone(), size.width, size.height, nullptr, takenFitted_);
    // Under the stack lock the pump never runs a background between its Stop and Start.
    processor_->LockStack(1);
    int first = 0, last = -1;
    if (processor_->GetOrderRange(kBackgroundOrder, &first, &last))
        for (int i = first; i <= last; ++i)
            if (CBaseVideoEffect* effect = processor_->GetEffect(i)) {
                effect->Stop();
                effect->Start();
            }
    processor_->LockStack(0);
    EndDialog(1);
}

void CSnapshotDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    PaintFrame(painter);
    const int right = width() - 20;
    painter.setPen(QColor(250, 0, 51));
    painter.setFont(TextFont(12, false));
    painter.drawText(QRect(kTextLeft, 15, right - kTextLeft, 16), Qt::TextSingleLine, kHeadline);
    const int stressLeft = EndOfText(TextFont(12, false), kHeadline);
    painter.setFont(TextFont(12, true, true));
    painter.drawText(QRect(stressLeft, 15, right - stressLeft, 16), Qt::TextSingleLine, kHeadlineStress);
    painter.setFont(TextFont(12, false));
    painter.drawText(QRect(20, 31, right - 20, 34), Qt::TextWordWrap,
                     "You will be given 3 seconds to move away from your camera when you press the \"Take "
                     "Snapshot\" button.");
    painter.setPen(QColor(0, 0, 255));
    painter.drawText(QRect(kTextLeft, 333, right - kTextLeft, 16), Qt::TextSingleLine, kAdvice);
    if (preview_.isNull())
        painter.fillRect(kVideoArea, Qt::black);
    else
        painter.drawImage(kVideoArea.topLeft() - QPoint(1, 0), preview_);
    if (counting_) {
        painter.setPen(QColor(57, 94, 0));
        painter.setFont(TextFont(14, true));
        painter.drawText(take_->geometry(), Qt::AlignCenter, QString("Wait for %1").arg(countdown_));
    }
}
