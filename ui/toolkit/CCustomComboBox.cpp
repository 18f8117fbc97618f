#include "ui/toolkit/CCustomComboBox.h"

#include <QAbstractItemView>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTimerEvent>

#include "platform/paint/Dc.h"
#include "platform/paint/LogFont.h"
#include "platform/paint/ScopedTextMeasurer.h"
#include "platform/paint/TextMeasurer.h"
#include "ui/toolkit/OwnerDrawItemDelegate.h"
#include "ui/toolkit/SysColors.h"

namespace {

QString ColourName(COLORREF colour) { return ColorRefToQColor(colour).name(); }

}  // namespace

CCustomComboBox::CCustomComboBox(QWidget* parent) : DropDownList(parent) {
    setItemDelegate(new OwnerDrawItemDelegate(
        *this, [this](Dc& dc, int index, const Rect& rect, unsigned state) { DrawItem(dc, index, rect, state); }));
    setMouseTracking(true);
    ConvertFont();
}

CCustomComboBox::~CCustomComboBox() = default;

void CCustomComboBox::ConvertFont() {
    itemLogFont_ = QFontToLogFont(font());
    itemFont_ = LogFontToQFont(itemLogFont_);
}

void CCustomComboBox::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) ConvertFont();
    QComboBox::changeEvent(event);
}

void CCustomComboBox::Initialize() {
    setEnabled(false);
    tip_ = std::make_unique<QLabel>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    tip_->setAttribute(Qt::WA_TransparentForMouseEvents);
    tip_->setContentsMargins(0, -1, 0, -1);
    if (!listLinked_) {
        // Installed after the popup's own filter, so it sees the list's events first.
        view()->viewport()->installEventFilter(this);
        view()->viewport()->setMouseTracking(true);
        listLinked_ = true;
    }
}

int CCustomComboBox::Flags(int index) const { return itemData(index).toInt(); }

// A disabled item is also one the model does not enable, so that the open list's keys and
// the wheel over the closed box pass it by as they pass by any disabled item.
void CCustomComboBox::SetFlags(int index, int flags) {
    if (index < 0 || index >= count()) return;
    setItemData(index, flags);
    if (auto* items = qobject_cast<QStandardItemModel*>(model()))
        items->item(index)->setEnabled((flags & kDisabled) == 0);
}

void CCustomComboBox::EnableItem(int index) { SetFlags(index, Flags(index) & ~kDisabled); }

void CCustomComboBox::EnableAllItems() {
    for (int index = 0; index < count(); ++index) EnableItem(index);
}

void CCustomComboBox::DisableItem(int index) {
    SetFlags(index, Flags(index) | kDisabled);
    if (index == currentIndex()) SetCurSel(index);
}

void CCustomComboBox::SetItemSelectable(int index, bool selectable) {
    SetFlags(index, selectable ? Flags(index) & ~kNotSelectable : Flags(index) | kNotSelectable);
}

bool CCustomComboBox::IsItemEnabled(int index) const { return (Flags(index) & kDisabled) == 0; }

bool CCustomComboBox::IsItemSelectable(int index) const { return (Flags(index) & kNotSelectable) == 0; }

int CCustomComboBox::FindSelectableItem(int index) const {
    auto usable = [&](int i) { return IsItemEnabled(i) && IsItemSelectable(i); };
    if (index >= 0 && index < count() && usable(index)) return index;
    for (int i = std::max(index + 1, 0); i < count(); ++i)
        if (usable(i)) return i;
    for (int i = std::min(index - 1, count() - 1); i >= 0; --i)
        if (usable(i)) return i;
    return -1;
}

int CCustomComboBox::SetCurSel(int index) {
    setCurrentIndex(FindSelectableItem(index));
    return currentIndex();
}

int CCustomComboBox::ItemFromPoint(QPoint point) const {
    const QModelIndex first = view()->indexAt(QPoint(0, 0));
    int y = 0;
    for (int i = first.isValid() ? first.row() : 0; i < count(); ++i) {
        y += view()->sizeHintForRow(i);
        if (y > point.y()) return i;
    }
    return -1;
}

void CCustomComboBox::keyPressEvent(QKeyEvent* event) {
    // Alt with either vertical arrow and F4 open the list: the list is where the keyboard
    // reaches an item the arrows skip (such as "New category..."). Other keys with Alt keep
    // the base box's meaning.
    if (OpensTheList(*event) || (event->modifiers() & Qt::AltModifier)) {
        DropDownList::keyPressEvent(event);
        return;
    }
    const int c = currentIndex();
    const int n = count();
    auto usable = [&](int i) { return IsItemEnabled(i) && IsItemSelectable(i); };
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            if (c <= 0) return;
            if (usable(c - 1)) {
                setCurrentIndex(c - 1);
                return;
            }
            for (int i = c - 2; i >= 0; --i)
                if (IsItemEnabled(i)) {
                    setCurrentIndex(i);
                    break;
                }
            return;
        case Qt::Key_Right:
        case Qt::Key_Down:
            if (c + 1 >= n) return;
            if (usable(c + 1)) {
                setCurrentIndex(c + 1);
                return;
            }
            for (int i = c + 2; i < n; ++i)
                if (IsItemEnabled(i)) {
                    setCurrentIndex(i);
                    break;
                }
            return;
        default:
            DropDownList::keyPressEvent(event);
    }
}

Rect CCustomComboBox::TextArea() const {
    return Rect(0, 0, width() - (SysColors::GetSystemMetrics(SM_CXHTHUMB) + 2), height());
}

// Measured as a fresh memory context with the item font would measure it.
int CCustomComboBox::TextWidth(const QString& text) const { return DefaultTextMeasurer().Width(itemFont_, text); }

void CCustomComboBox::ShowTip(const QString& text, QPoint globalTopLeft, bool highlighted) {
    if (!tip_) return;
    const COLORREF back = GetSysColor(highlighted ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    const COLORREF fore = GetSysColor(highlighted ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    tip_->setStyleSheet(QString("QLabel { background: %1; color: %2; }").arg(ColourName(back), ColourName(fore)));
    tip_->setFont(font());
    tip_->setText(text);
    tip_->adjustSize();
    tip_->move(globalTopLeft);
    tip_->show();
}

void CCustomComboBox::HideTip() {
    if (tip_) tip_->hide();
}

const QLabel* CCustomComboBox::VisibleTip() const { return tip_ && tip_->isVisible() ? tip_.get() : nullptr; }

void CCustomComboBox::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pointer = event->position().toPoint();
    const Rect area = TextArea();
    const int selected = currentIndex();
    if (area.Contains(Point{pointer.x(), pointer.y()}) && selected >= 0) {
        const QString text = itemText(selected).left(1023);
        if (TextWidth(text) > area.Width() - 6) {
            ShowTip(text, mapToGlobal(QPoint(area.left + 1, area.top + 3)), hasFocus());
            comboTimer_.start(kTipMilliseconds, this);
            QComboBox::mouseMoveEvent(event);
            return;
        }
    }
    HideTip();
    QComboBox::mouseMoveEvent(event);
}

void CCustomComboBox::timerEvent(QTimerEvent* event) {
    if (event->timerId() == comboTimer_.timerId()) {
        const QPoint pointer = mapFromGlobal(QCursor::pos());
        if (!TextArea().Contains(Point{pointer.x(), pointer.y()})) {
            comboTimer_.stop();
            HideTip();
        }
        return;
    }
    if (event->timerId() == listTimer_.timerId()) {
        QWidget* list = view()->viewport();
        if (!list->isVisible() || !list->rect().contains(list->mapFromGlobal(QCursor::pos()))) {
            listTimer_.stop();
            HideTip();
        }
        return;
    }
    QComboBox::timerEvent(event);
}

bool CCustomComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (listLinked_ && watched == view()->viewport() && FilterListEvent(event)) return true;
    return QComboBox::eventFilter(watched, event);
}

// The open list: no highlight, press or release on a disabled item, no double clicks, and
// a tip for an item cut by its rectangle. True when the event is swallowed.
bool CCustomComboBox::FilterListEvent(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonDblClick) return true;
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
        return false;
    const QPoint point = static_cast<QMouseEvent*>(event)->position().toPoint();
    const QModelIndex index = view()->indexAt(point);
    const bool disabled = index.isValid() && !IsItemEnabled(index.row());
    if (type != QEvent::MouseMove) return disabled;
    if (disabled) return true;
    if (!index.isValid()) {
        HideTip();
        return false;
    }
    const QRect rect = view()->visualRect(index);
    const QString text = itemText(index.row()).left(1023);
    if (TextWidth(text) > rect.width() - 3) {
        ShowTip(text, view()->viewport()->mapToGlobal(rect.topLeft()), true);
        listTimer_.start(kTipMilliseconds, this);
    } else {
        HideTip();
    }
    return false;
}

void CCustomComboBox::DrawItem(Dc& dc, int index, const Rect& r, unsigned state) const {
    if (index < 0) {
        if (state & ODS_FOCUS) dc.DrawFocusRect(r);
        return;
    }
    const bool enabled = IsItemEnabled(index);
    const bool highlighted = (state & ODS_SELECTED) && enabled;
    const COLORREF background = highlighted ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_WINDOW);
    COLORREF text = highlighted ? (~GetSysColor(COLOR_WINDOWTEXT) & 0xFFFFFF) : GetSysColor(COLOR_WINDOWTEXT);
    dc.FillSolidRect(r, background);
    if (state & ODS_FOCUS) dc.DrawFocusRect(r);
    if (!enabled || (state & ODS_DISABLED)) text = GetSysColor(COLOR_GRAYTEXT);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(text);
    dc.SelectFont(itemLogFont_, itemFont_);
    dc.TextOut(r.left + 2, r.top, itemText(index).left(1023));
}

void CCustomComboBox::paintEvent(QPaintEvent*) {
    Dc dc(this);
    const Rect area = TextArea();
    unsigned state = hasFocus() ? ODS_SELECTED | ODS_FOCUS : 0;
    if (!isEnabled()) state |= ODS_DISABLED;
    dc.FillSolidRect(Rect(0, 0, width(), height()), GetSysColor(COLOR_WINDOW));
    Rect item = area;
    item.Deflate(2, 2);
    DrawItem(dc, currentIndex(), item, state);
    dc.FillSolidRect(Rect(area.right, 0, width(), height()), GetSysColor(COLOR_BTNFACE));
    dc.FrameRect(Rect(0, 0, width(), height()), GetSysColor(COLOR_BTNSHADOW));
    const int cx = (area.right + width()) / 2;
    const int cy = height() / 2 - 1;
    for (int i = 0; i < 4; ++i) dc.FillSolidRect(Rect(cx - 3 + i, cy + i, cx + 4 - i, cy + i + 1), GetSysColor(COLOR_BTNTEXT));
}
