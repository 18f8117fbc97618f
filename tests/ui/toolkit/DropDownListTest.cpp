// Every kind of drop-down list of the program opens with Alt+Up, Alt+Down and F4 and keeps
// its value; a plain Up still moves the selection.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QKeySequence>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

#include "tests/ui/toolkit/WidgetRender.h"
#include "ui/toolkit/CColorPickerCB.h"
#include "ui/toolkit/CCustomComboBox.h"
#include "ui/toolkit/DropDownList.h"

namespace {

constexpr int kListMilliseconds = 10000;

struct Kind {
    const char* name;
    std::function<std::unique_ptr<QComboBox>()> make;  // filled, enabled, at least three items
};

std::unique_ptr<QComboBox> PlainList() {
    auto list = std::make_unique<DropDownList>();
    list->addItems({"No force size", "160 x 120", "176 x 144", "320 x 240"});
    return list;
}

std::unique_ptr<QComboBox> CustomList() {
    auto combo = std::make_unique<CCustomComboBox>();
    combo->Initialize();
    combo->addItems({"Backgrounds", "Objects", "Frames", "New category..."});
    combo->setEnabled(true);
    return combo;
}

std::unique_ptr<QComboBox> ColourPicker() {
    auto picker = std::make_unique<CColorPickerCB>();
    picker->Initialize();
    return picker;
}

TEST(DropDownListTest, AltWithAnArrowAndF4OpenEveryKindOfListWithoutChangingItsValue) {
    const Kind kinds[] = {{"plain list", PlainList}, {"custom combo box", CustomList}, {"colour picker", ColourPicker}};
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{Qt::Key_Up, Qt::AltModifier},
                {Qt::Key_Down, Qt::AltModifier},
                {Qt::Key_F4, Qt::NoModifier},
                {Qt::Key_Up, Qt::AltModifier | Qt::KeypadModifier}};
    for (const Kind& kind : kinds) {
        std::unique_ptr<QComboBox> combo = kind.make();
        combo->resize(150, 22);
        combo->show();
        QAbstractItemView* list = combo->view();
        for (const auto& k : keys) {
            const std::string what =
                std::string(kind.name) + ", " + QKeySequence(k.key | k.modifiers).toString().toStdString();
            combo->setCurrentIndex(2);
            QSignalSpy activated(combo.get(), &QComboBox::activated);
            QSignalSpy changed(combo.get(), &QComboBox::currentIndexChanged);
            QTest::keyClick(combo.get(), k.key, k.modifiers);
            EXPECT_TRUE(widgetrender::ProcessEventsUntil([&] { return list->isVisible(); }, kListMilliseconds))
                << "the list did not open: " << what;
            EXPECT_EQ(combo->currentIndex(), 2) << what;
            EXPECT_EQ(activated.count(), 0) << what;
            EXPECT_EQ(changed.count(), 0) << what;
            combo->hidePopup();
            ASSERT_TRUE(widgetrender::ProcessEventsUntil([&] { return !list->isVisible(); }, kListMilliseconds))
                << "the list did not close: " << what;
        }
        QTest::keyClick(combo.get(), Qt::Key_Up);
        EXPECT_EQ(combo->currentIndex(), 1) << kind.name << ": a plain Up moves the selection";
        EXPECT_FALSE(list->isVisible()) << kind.name;
    }
}

}  // namespace
