#pragma once
// Moving the pointer over a widget in tests. A move without buttons only reaches the widget
// when the cursor really moves, and a previous test may have left it on the same spot: step
// next to the point first.
#include <QTest>
#include <QWidget>

namespace pointermove {

inline void MoveTo(QWidget* widget, QPoint point) {
    QTest::mouseMove(widget, point + QPoint(1, 1));
    QTest::mouseMove(widget, point);
}

}  // namespace pointermove
