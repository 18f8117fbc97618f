#pragma once
// The text pane: the text the "Text over video" effect draws, its font and colour, the
// transparencies of text and background, the background colour and the scrolling. The
// effect is in the output while the text is not empty (or Enable Text put it there); the pane
// looks the effect up in every handler and keeps no state of it. Construct, use and destroy
// on the GUI thread.
#include <QString>

#include "ui/panes/Pane.h"

class CColorPickerCB;
class CCustomButton;
class CTextEffect;
class QButtonGroup;
class QCheckBox;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;

class CTextEffectDlg : public Pane {
public:
    static constexpr int kTextLimit = 259;  // UTF-16 units

    CTextEffectDlg();
    ~CTextEffectDlg() override;

    void UpdateControls() override;
    void OnEffectSelected(CBaseVideoEffect*) override { UpdateControls(); }

    // The catalogue's text effect; null without one.
    CTextEffect* Effect() const;
    // `text` cut to the limit, never between the halves of a surrogate pair.
    static QString LimitText(const QString& text);

    void OnClear();
    void OnFont();
    void OnEnableText();

    QPlainTextEdit& TextEdit() const { return *text_; }
    QCheckBox& EnableBox() const { return *enable_; }
    QCheckBox& ScrollingBox() const { return *scrolling_; }
    QRadioButton& Horizontal() const { return *horizontal_; }
    QRadioButton& Vertical() const { return *vertical_; }
    QSpinBox& TextTransparency() const { return *textTransparency_; }
    QSpinBox& BackgroundTransparency() const { return *backgroundTransparency_; }
    CColorPickerCB& BackgroundColor() const { return *backgroundColour_; }

protected:
    void OnInitPane() override;

private:
    void OnTextChanged();
    void OnScrolling();
    void AddRemove(CTextEffect* effect, bool add);
    bool IsInOutput(CTextEffect* effect) const;

    CCustomButton* clear_ = nullptr;
    CCustomButton* font_ = nullptr;
    QCheckBox* enable_ = nullptr;
    QCheckBox* logo_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QSpinBox* textTransparency_ = nullptr;
    QSpinBox* backgroundTransparency_ = nullptr;
    CColorPickerCB* backgroundColour_ = nullptr;
    QCheckBox* scrolling_ = nullptr;
    QRadioButton* horizontal_ = nullptr;
    QRadioButton* vertical_ = nullptr;
    QButtonGroup* direction_ = nullptr;
    bool initialised_ = false;
    bool limiting_ = false;
};
