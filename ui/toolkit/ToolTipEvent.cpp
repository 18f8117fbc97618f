#include "ui/toolkit/ToolTipEvent.h"

#include <QHelpEvent>
#include <QToolTip>

void ShowToolTipFor(const QHelpEvent& event, const QString& text, QWidget* widget) {
    if (text.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(event.globalPos(), text, widget);
}
