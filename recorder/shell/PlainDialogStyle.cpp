#include "recorder/shell/PlainDialogStyle.h"

PlainDialogStyle::PlainDialogStyle(QStyle* base) : QProxyStyle(base) {}

int PlainDialogStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                QStyleHintReturn* returnData) const {
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
