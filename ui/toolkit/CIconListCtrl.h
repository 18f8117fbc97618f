#pragma once
// A collection shown as a grid of picture cells, four a row (114-pixel columns, 78-pixel
// rows, cells 107 x 71), each with a label strip under the picture, a "checked" mark at its
// top-left and, for deletable items, a delete button at its top-right. The owner draws the
// pictures and acts on clicks through CIconListCtrlDelegate. The skin folder gives the
// "checked" and "delete" pictures. Construct, use and destroy on the GUI thread.
#include <QImage>
#include <QString>

#include <vector>

#include "platform/paint/LogFont.h"
#include "ui/toolkit/CIconListCtrlDelegate.h"
#include "ui/toolkit/RowListBase.h"

class CIconListCtrl : public RowListBase {
    Q_OBJECT

public:
    static constexpr int kCellsPerRow = 4;
    static constexpr int kColumnWidth = 114;
    static constexpr int kRowHeight = 78;
    static constexpr int kCellHeight = 71;
    // A label wider than its strip is drawn smaller, down to this size, before it is cut short.
    static constexpr int kSmallestLabelPixels = 9;
    static constexpr COLORREF kHoveredStrip = 0xB7FEE4;
    static constexpr COLORREF kCheckedStrip = 0x8CE3F8;
    static constexpr COLORREF kOtherStrip = 0xB7E5C9;
    static constexpr COLORREF kSelectedFocusPen = 0x1ABE69;
    static constexpr COLORREF kSelectedPen = 0xF5BA77;
    static constexpr COLORREF kOtherPen = 0xE5DED1;

    explicit CIconListCtrl(QWidget* parent = nullptr);
    ~CIconListCtrl() override;

    // The columns, the skin's pictures (from "<images folder><skinFolder>/"), the delegate
    // (not owned; may be null); selection 0, nothing hovered.
    void Initialize(const std::string& skinFolder, CIconListCtrlDelegate* delegate);
    // The row height, 78.
    int MeasureItem();

    void AddItem(const QString& label, const QString& tooltip, bool deletable);
    // An index outside the items is ignored.
    void DeleteItem(int index);
    void DeleteAllItems();
    int GetItemCount() const { return static_cast<int>(items_.size()); }
    int GetCurSel() const { return selected_; }
    // -1 selects nothing; other indexes outside the items are ignored.
    void SetCurSel(int index);
    int GetHoveredItem() const { return hovered_; }
    void SetItemChecked(int index, bool checked);
    bool IsItemChecked(int index) const;
    // The indexes of the checked items, ascending.
    std::vector<int> GetCheckedItems() const;
    void SetItemText(int index, const QString& label);
    QString GetItemText(int index) const;
    void RedrawItem(int index);

    Rect GetCellRect(int index) const;
    Rect GetItemLabelRect(int index) const;
    Rect GetDeleteButtonRect(const Rect& cell) const;
    Rect GetPictureRect(int index) const;

    // The hit test and its action: mode 0 a left click, 1 a right click, 2 a move. 0 when a
    // delete button or label took a click, 1 on a cell, 2 no cell for a right click, else -1.
    QString tooltipAt(QPoint point) const override;
    int HitTest(int x, int y, int mode);

protected:
    int PaintUnitCount() const override { return GetItemCount(); }
    Rect PaintUnitRect(int unit) const override { return GetCellRect(unit); }
    void PaintUnit(Dc& dc, int unit, const Rect& rect) override;
    void OnMouseMove(QMouseEvent* event) override;
    void OnMouseLeave() override;
    void OnLeftButtonDown(QMouseEvent* event) override;
    void OnLeftButtonDoubleClick(QMouseEvent*) override {}
    void OnRightButtonDown(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Item {
        bool deletable = false;
        bool checked = false;
        QString label;
        QString tooltip;
    };
    bool IsItem(int index) const { return index >= 0 && index < GetItemCount(); }
    int RowsNeeded() const;

    CIconListCtrlDelegate* delegate_ = nullptr;
    std::vector<Item> items_;
    int selected_ = 0;
    int hovered_ = -1;
    QImage checkedMark_;
    QImage deleteButton_;
    LogFont labelFont_;
};
