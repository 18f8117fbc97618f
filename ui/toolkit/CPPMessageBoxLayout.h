#pragma once
// The message box's layout: measures its texts (three markup drawers and a context with the
// box font selected), computes the client size and the heights of its bands, and places the
// buttons, the check box and its label. Pure functions of their inputs: no window is needed,
// so a fixed-metrics context lays a box out to the pixel. GUI thread (the drawers).
#include <vector>

#include <QString>

#include "platform/paint/Rect.h"
#include "platform/paint/Size.h"

class CPPHtmlDrawer;
class Dc;

class CPPMessageBoxLayout {
public:
    static constexpr int kTextMargin = 14;
    static constexpr int kButtonGap = 11;
    static constexpr int kButtonAreaMargin = 11;
    static constexpr int kCheckBoxLeft = 10;
    static constexpr int kCheckBoxSize = 13;
    static constexpr int kMinButtonWidth = 80;
    static constexpr int kMinButtonHeight = 23;

    struct Input {
        int headerHeight = 0;  // the record's minimum
        QString headerMarkup;
        bool headerSeparator = false;
        QString headerSeparatorText;
        QString messageMarkup;
        QString moreMarkup;
        bool buttonAreaDecorated = false;  // a background effect or a separator
        bool buttonSeparator = false;
        QString buttonSeparatorText;
        bool checkBox = false;
        bool checkBoxBelow = false;
        QString checkBoxLabel;
        std::vector<QString> buttonTexts;  // in row order
        int moreButton = -1;  // index of the More button, whose extent is the larger of:
        QString moreText;  // "More >>"
        QString lessText;  // "<< More"
        int alignment = 2;  // 0 left, 1 right, else centred
        int titleWidth = 0;  // what the window's title bar needs for the whole title
    };

    struct Measured {
        Size client;  // with the more area closed
        int header = 0;
        int message = 0;
        int buttonArea = 0;
        int more = 0;  // 0 without more text
        Size button;
        Size label;
    };

    struct Placement {
        std::vector<Rect> buttons;
        Rect checkBox;
        Rect label;
    };

    // Measures the texts with the context's selected font; the drawers keep the measured
    // texts for painting.
    static Measured Measure(const Input& input, Dc& dc, CPPHtmlDrawer& header, CPPHtmlDrawer& message,
                            CPPHtmlDrawer& more);
    // Places the controls in the client area the measurement gave (more area closed).
    static Placement Place(const Input& input, const Measured& measured);
    // a × b / c rounded to the nearest integer (halves away from zero).
    static int MulDiv(int a, int b, int c);
};
