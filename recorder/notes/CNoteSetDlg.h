#pragma once
// The settings dialog of one screen note: text with placeholders, frame, colours and font,
// stacking, following the recording area, timer, hot key and whether the key passes on,
// placement against the top or bottom of the area, and making the note's look the template
// for new notes. Apply (3) changes the note and keeps the dialog open; OK applies and closes.
// A value its check refuses stops Apply with a message before anything changes.
// User-interface thread; modal.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <memory>
#include <optional>

#include "platform/paint/ColorRef.h"
#include "recorder/notes/NoteFont.h"
#include "recorder/notes/NoteHotKeyField.h"

class CNoteDlg;

class CNoteSetDlg : public QDialog {
public:
    static constexpr int kMaxPlaceholders = 32;

    explicit CNoteSetDlg(CNoteDlg* note, QWidget* parent = nullptr);
    ~CNoteSetDlg() override;

    // The Apply steps; false (after a message) when a value is refused.
    bool Apply();
    void accept() override;

    // The controls, by their numbers.
    QPlainTextEdit& TextEdit() { return text_; }          // 1037
    QComboBox& Placeholders() { return placeholders_; }   // 1127
    NoteHotKeyField* HotKey() { return hotKey_.get(); }   // 1121
    QCheckBox& TimerBox() { return timerBox_; }           // 1120
    QLineEdit& Seconds() { return seconds_; }             // 1038
    QCheckBox& PlaceTop() { return top_; }                // 1102
    QCheckBox& PlaceBottom() { return bottom_; }          // 1103
    QCheckBox& MakeTemplate() { return template_; }       // 1108
    QLineEdit& FrameWidth() { return frameWidth_; }       // 1105
    QCheckBox& Topmost() { return topmost_; }             // 1106
    QCheckBox& Follow() { return follow_; }               // 1104
    QCheckBox& PassWhenHidden() { return passHidden_; }   // 1123
    QCheckBox& PassWhenShown() { return passShown_; }     // 1122
    QRadioButton& HideAction() { return hideAction_; }    // 1124
    QRadioButton& RefreshAction() { return refreshAction_; }  // 1125
    QPushButton& ApplyButton() { return apply_; }         // 3
    // The colours and font the buttons edit (1100, 1101, 1107).
    COLORREF frameColor = 0, backColor = 0, fontColor = 0;
    NoteFont font;

private:
    void LayOut();
    void Place();
    void FillFromNote();
    void FillPlaceholders();
    void UpdateTimerControls();
    void UpdatePassControls();
    void OnTimerBox();
    void OnPlacement(QCheckBox& clicked, QCheckBox& other);
    void OnPlaceholder(int index);
    void OnFont();
    void OnColour(COLORREF& colour);
    std::optional<double> CheckedSeconds();
    std::optional<int> CheckedFrameWidth();

    CNoteDlg* note_;
    int actionIndex_ = -1;
    QPlainTextEdit text_;
    QComboBox placeholders_;
    std::unique_ptr<NoteHotKeyField> hotKey_;
    QCheckBox timerBox_, top_, bottom_, template_, topmost_, follow_, passHidden_, passShown_;
    QLineEdit seconds_, frameWidth_;
    QRadioButton hideAction_, refreshAction_;
    QPushButton fontButton_, frameColourButton_, backColourButton_, apply_, help_, ok_, cancel_;
};
