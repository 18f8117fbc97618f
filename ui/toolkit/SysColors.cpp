#include "ui/toolkit/SysColors.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>

namespace {

int ScreenMetric(int index) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return 0;
    const QRect all = screen->virtualGeometry();
    switch (index) {
        case SM_CXSCREEN: return screen->geometry().width();
        case SM_CYSCREEN: return screen->geometry().height();
        case SM_XVIRTUALSCREEN: return all.x();
        case SM_YVIRTUALSCREEN: return all.y();
        case SM_CXVIRTUALSCREEN: return all.width();
        default: return all.height();
    }
}

}  // namespace

int SysColors::GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXEDGE:
        case SM_CYEDGE: return 2;
        case SM_CXBORDER:
        case SM_CYBORDER: return 1;
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME: return 3;
        case SM_CXICON:
        case SM_CYICON: return 32;
        case SM_CXSMICON:
        case SM_CYSMICON: return 16;
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
        case SM_CYVSCROLL:
        case SM_CXHSCROLL:
        case SM_CXHTHUMB: return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        case SM_CYCAPTION: return QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
        case SM_CXSCREEN:
        case SM_CYSCREEN:
        case SM_XVIRTUALSCREEN:
        case SM_YVIRTUALSCREEN:
        case SM_CXVIRTUALSCREEN:
        case SM_CYVIRTUALSCREEN: return ScreenMetric(index);
        default: return 0;
    }
}
