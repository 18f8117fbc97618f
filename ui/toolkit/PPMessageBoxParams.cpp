#include "ui/toolkit/PPMessageBoxParams.h"

#include "platform/paint/SysColor.h"

PPMessageBoxArea::PPMessageBoxArea() {
    for (COLORREF& colour : colours) colour = GetSysColor(COLOR_BTNFACE);
}
