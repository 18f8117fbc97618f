#pragma once
// The background snapshot wizard: after "Take Snapshot" it counts 3, 2, 1, 0 a second apart,
// takes the next output frame, shows it upright in the video area and on "Accept" hands it to
// the background effects as their empty-scene picture, restarting each background of the
// output. Ends with 1 when a snapshot was handed over, else 0 (also on Escape and the close
// box). GUI thread.
#include <array>
#include <memory>

#include <QImage>
#include <QTimer>

#include "app/Frame.h"
#include "pipeline/OutputSizeRule.h"
#include "ui/toolkit/Dialog.h"

class CCustomButton;
class CVideoProcessor;
class QPushButton;

class CSnapshotDlg : public Dialog {
public:
    static constexpr QRect kVideoArea{59, 70, 318, 238};
    static constexpr std::chrono::milliseconds kTakeTimeout{1000};

    CSnapshotDlg(CVideoProcessor* processor, QWidget* parent = nullptr);
    ~CSnapshotDlg() override;

    // The countdown's steps come from a 1 s timer, or, with manual ticks, only from Tick().
    void UseManualTicks() { manualTicks_ = true; }
    void OnTakeSnapshot();
    // One countdown step: 3 to 0, then the frame is taken.
    void Tick();
    void OnAccept();
    // Escape and the close box end it with 0, as Cancel does.
    void reject() override { EndDialog(0); }

    int Countdown() const { return countdown_; }
    bool IsCounting() const { return counting_; }
    const QImage& Preview() const { return preview_; }
    const Frame* TakenFrame() const { return taken_.get(); }
    QPushButton& AcceptButton() const { return *accept_; }
    QPushButton& CancelButton() const { return *cancel_; }
    CCustomButton& TakeButton() const { return *take_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    enum FramePiece {
        kTop, kBottom, kFrameLeft, kFrameCenter, kFrameRight, kVideoTopLeft, kVideoTop, kVideoTopRight, kVideoLeft,
        kVideoRight, kVideoBottomLeft, kVideoBottom, kVideoBottomRight, kFramePieces
    };
    void TakeFrame();
    void LoadFrameImages();
    // The backdrop, the text panel's frame and the video frame (a missing piece is not drawn).
    void PaintFrame(QPainter& painter);

    CVideoProcessor* processor_;
    CCustomButton* take_ = nullptr;
    QPushButton* accept_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QTimer timer_;
    bool manualTicks_ = false;
    bool counting_ = false;
    int countdown_ = 0;
    std::unique_ptr<Frame> taken_;
    OutputSize takenFitted_;  // the picture it shows between bars (TakeSnapshot)
    QImage preview_;
    std::array<QImage, kFramePieces> frameImages_;
};
