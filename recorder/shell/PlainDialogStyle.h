#pragma once
// The recorder's widget style: the application's own style, except that the buttons of a
// dialog's button box (OK, Cancel, Yes, No ...) are plain text buttons, like every other
// button of the recorder, whatever icons the desktop's theme would give them.
// Installed once, on the user-interface thread, before any window is made.
#include <QProxyStyle>

class PlainDialogStyle : public QProxyStyle {
public:
    // Takes over `base` (null: the application's default style).
    explicit PlainDialogStyle(QStyle* base = nullptr);
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};
