#pragma once
// The font dialog: Qt's own (non-native) font dialog; on IDOK the chosen font is taken over
// as a LogFont. What Qt's dialog lacks is added: a text colour to choose (a colour picker
// below the font, when UseColor was called) and a range of sizes in points. GUI thread.

#include "platform/paint/ColorRef.h"
#include "platform/paint/LogFont.h"

class QFontDialog;
class QWidget;

class CFontDialog {
public:
    explicit CFontDialog(const LogFont& initial = LogFont(), QWidget* owner = nullptr);

    // Offers the colour, starting with `colour`.
    void UseColor(COLORREF colour);
    COLORREF GetColor() const { return colour_; }
    // Limits the chosen size to minPoints..maxPoints.
    void SetSizeLimits(int minPoints, int maxPoints);

    int Run(QWidget* parent);
    void End();
    const LogFont& GetLogFont() const { return logFont_; }
    QFontDialog* RunningDialog() const { return running_; }

private:
    LogFont logFont_;
    bool useColour_ = false;
    COLORREF colour_ = 0;
    int minPoints_ = 0;
    int maxPoints_ = 0;
    QWidget* owner_;
    QFontDialog* running_ = nullptr;  // the dialog of the run in progress
};
