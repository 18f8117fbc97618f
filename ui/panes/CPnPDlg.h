#pragma once
// The bar under the preview: Single and PiP switch between one full-frame layer and a second
// layer in the lower-left quarter; Pause stops and resumes the frames handed to the virtual
// camera. A Rec button exists but stays hidden: this program does not record its output.
// The buttons show the model's and the video processor's state. GUI thread.
#include <array>

#include <QImage>
#include <QTimer>

#include "ui/panes/Pane.h"
#include "ui/toolkit/MessageMap.h"

class CCustomButton;

class CPnPDlg : public Pane {
public:
    static constexpr int kRec = 1028;
    static constexpr int kPause = 1030;
    static constexpr int kSingle = 1033;
    static constexpr int kPiP = 1035;
    static constexpr int kBlinkMilliseconds = 500;

    explicit CPnPDlg(QWidget* parent = nullptr);
    ~CPnPDlg() override;

    // Single / PiP by the model's mode, Pause checked while the output runs, Rec by the
    // recording flag and the blink.
    void UpdateButtons();

    CCustomButton& Button(int id);

protected:
    bool ProcessWindowMessage(Message& message, LResult& result) override;
    void OnInitPane() override;
    void PaintBackground(Dc& dc, const Rect& client) override;

private:
    static const MessageMap<CPnPDlg>& Map();

    LResult OnCommand(Message& message);
    void SetMode(int mode);
    void PauseOrResume();
    void RecordOrStop();
    void Blink();
    void RegisterCameraPlaylists();

    std::array<CCustomButton*, 4> buttons_{};
    std::array<QImage, 2> images_;  // "background", "border"
    QTimer blinkTimer_;
    bool blink_ = false;
};
