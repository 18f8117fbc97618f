// Every text of the panes and the snapshot wizard shows whole in the fonts of this machine: a
// label, check box or radio button is as wide as its text needs, and that text runs into no
// control beside it (a frame drawn round it, such as a group box, does not count).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

#include "app/model/PelzoraModel.h"
#include "tests/ui/main/ShellFixture.h"
#include "ui/dialogs/CSnapshotDlg.h"

namespace {

// Where a check box's or radio button's text ends, from its left edge: the style's text place
// (after the indicator) and the text's advance.
int TextEnd(const QAbstractButton& button) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    const bool check = qobject_cast<const QCheckBox*>(&button);
    const QRect contents = button.style()->subElementRect(
        check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, &button);
    return contents.left() + button.fontMetrics().horizontalAdvance(button.text());
}

// The part of the widget its text covers, in its parent's coordinates; empty for widgets
// without a one-line text.
QRect TextArea(const QWidget& widget) {
    const auto* label = qobject_cast<const QLabel*>(&widget);
    const bool box = qobject_cast<const QCheckBox*>(&widget) || qobject_cast<const QRadioButton*>(&widget);
    if ((!label && !box) || (label && (label->wordWrap() || label->text().isEmpty() || !label->pixmap().isNull())))
        return {};
    if (box && static_cast<const QAbstractButton&>(widget).text().isEmpty()) return {};
    const int needed = label ? label->sizeHint().width() : TextEnd(static_cast<const QAbstractButton&>(widget));
    const bool right = label && (label->alignment() & Qt::AlignRight);
    const QRect place = widget.geometry();
    return right ? QRect(place.right() + 1 - needed, place.top(), needed, place.height())
                 : QRect(place.left(), place.top(), needed, place.height());
}

QString Describe(const QWidget& widget) {
    const auto* label = qobject_cast<const QLabel*>(&widget);
    const auto* button = qobject_cast<const QAbstractButton*>(&widget);
    return QString("%1 \"%2\"").arg(widget.metaObject()->className(), label ? label->text() : button ? button->text() : "");
}

// Pixels a text keeps from a control after it: a slider's handle or an indicator drawn up to
// the last pixel of a text covers its edge.
constexpr int kGap = 2;

// One line for each text that is cut or runs into a sibling.
QStringList CutTexts(const QWidget& parent) {
    QStringList faults;
    const QList<QWidget*> children = parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (const QWidget* widget : children) {
        if (widget->isHidden()) continue;
        const QRect text = TextArea(*widget);
        if (text.isEmpty()) continue;
        if (text.width() > widget->width())
            faults << QString("%1 needs %2 pixels, has %3").arg(Describe(*widget)).arg(text.width()).arg(widget->width());
        for (const QWidget* other : children)
            if (other != widget && !other->isHidden() && other->geometry().intersects(text.adjusted(0, 0, kGap, 0)) &&
                !other->geometry().contains(text))
                faults << Describe(*widget) + " runs into " + Describe(*other);
    }
    return faults;
}

struct TextFitTest : shelltest::ShellFixture {};

TEST_F(TextFitTest, EveryPaneShowsItsTextsWhole) {
    StartShell();
    for (int index = 0; index < kPaneCount; ++index) {
        const QWidget* pane = window_->GetPane(static_cast<PaneId>(index));
        ASSERT_NE(pane, nullptr) << index;
        EXPECT_EQ(CutTexts(*pane).join("\n").toStdString(), "") << "pane " << index;
    }
}

TEST_F(TextFitTest, TheSnapshotWizardsLinkFollowsItsSentence) {
    StartShell();
    CSnapshotDlg wizard(real_->GetVideoProcessor(), window_.get());
    EXPECT_EQ(CutTexts(wizard).join("\n").toStdString(), "");
    // The sentence the link ends is painted, not a control: it ends where the link begins.
    QFont sentence("Tahoma");
    sentence.setPixelSize(12);
    const auto* link = wizard.findChild<QLabel*>();
    ASSERT_NE(link, nullptr);
    EXPECT_GE(link->x(), 20 + QFontMetrics(sentence).horizontalAdvance("For best performance please follow"));
    EXPECT_LE(link->geometry().right(), wizard.width());
}

}  // namespace
