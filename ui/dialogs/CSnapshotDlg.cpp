#include "ui/dialogs/CSnapshotDlg.h"

#include <QPainter>
#include <QPushButton>

#include "effects/BackgroundEffect.h"
#include "pipeline/VideoProcessor.h"
#include "ui/MakerSite.h"
#include "ui/toolkit/CHyperLink.h"
#include "ui/toolkit/CCustomButton.h"
#include "ui/toolkit/PPMessageBox.h"

namespace {

constexpr const char* kCaption = "Pelzora Virtual Webcam";
constexpr int kBackgroundOrder = 1;

QFont TextFont(int pixels, bool bold, bool underline = false) {
    QFont font("Tahoma");
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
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
    link->SetLabel("these recommendations.");
    link->setGeometry(217, 333, 200, 18);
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
    std::unique_ptr<Frame> frame = processor_ ? processor_->TakeSnapshot(0, kTakeTimeout) : nullptr;
    if (!frame || frame->empty()) {
        // The pump gave no frame within the bound: the wizard stays open for another try.
        accept_->setEnabled(taken_ != nullptr);
        ShowAppMessageBox(this, "Pelzora could not take a snapshot.\nPlease try again.", kCaption,
                          PPMB_NOSOUND | MB_ICONEXCLAMATION);
        return;
    }
    taken_ = std::move(frame);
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
    CBackgroundEffect::SetBackgroundSnapshot(taken_->clone(), size.width, size.height);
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
    painter.fillRect(rect(), QColor(244, 249, 255));
    const int right = width() - 20;
    painter.setPen(QColor(250, 0, 51));
    painter.setFont(TextFont(12, false));
    painter.drawText(QRect(20, 15, right - 20, 16), Qt::TextSingleLine, "Take a snapshot of your background");
    painter.setFont(TextFont(12, true, true));
    painter.drawText(QRect(226, 15, right - 226, 16), Qt::TextSingleLine, "without you in it.");
    painter.setFont(TextFont(12, false));
    painter.drawText(QRect(20, 31, right - 20, 34), Qt::TextWordWrap,
                     "You will be given 3 seconds to move away from your camera when you press the \"Take "
                     "Snapshot\" button.");
    painter.setPen(QColor(0, 0, 255));
    painter.drawText(QRect(20, 333, right - 20, 16), Qt::TextSingleLine, "For best performance please follow");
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
