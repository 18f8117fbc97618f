// The duration editor on a real X server, where a middle click pastes the X selection.
#include "ui/panes/CTimeEditCtrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

TEST(TimeEditCtrlX11, AMiddleClickPastesNothing) {
    ASSERT_TRUE(QApplication::clipboard()->supportsSelection());
    QWidget parent;
    parent.resize(200, 40);
    auto* editor = new CTimeEditCtrl(&parent);
    editor->setGeometry(0, 0, 80, 24);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    QApplication::clipboard()->setText("00-99:xx:", QClipboard::Selection);
    editor->setText("00:00:30");
    editor->setSelection(0, 1);
    QTest::mouseClick(editor, Qt::MiddleButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(editor->text().toStdString(), "00:00:30");
}
