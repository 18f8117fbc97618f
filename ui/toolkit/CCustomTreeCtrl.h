#pragma once
// The two-level tree of the main window: groups drawn as skinned bars with an expand mark,
// entries as tinted rows, each item with its own height. It paints every row itself (each
// through an off-screen image), highlights the row under the pointer, keeps a mark flag per
// item in bit 0 of the item's parameter (the owner's value in the 31 bits above), expands or
// collapses a group with a single click and shows the full text of entries longer than 30
// characters as a tip. A click selects even the selected item again (selectionChanged comes
// each time) and never starts anything else. Construct, use and destroy on the GUI thread.
#include <QAbstractScrollArea>
#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/paint/ColorRef.h"
#include "platform/paint/LogFont.h"
#include "platform/paint/Rect.h"

class Dc;

// An item of the tree; owners hold it only as a handle (HTREEITEM) and go through the tree.
struct CCustomTreeItem {
    QString text;
    uint32_t param = 0;
    int height = 21;
    bool expanded = false;
    int paintCount = 0;
    CCustomTreeItem* parent = nullptr;
    std::vector<std::unique_ptr<CCustomTreeItem>> children;
};
using HTREEITEM = CCustomTreeItem*;

// Hit-test flags.
constexpr unsigned TVHT_NOWHERE = 0x1;
constexpr unsigned TVHT_ONITEMLABEL = 0x4;
constexpr unsigned TVHT_ABOVE = 0x100;
constexpr unsigned TVHT_BELOW = 0x200;
constexpr unsigned TVHT_TORIGHT = 0x400;
constexpr unsigned TVHT_TOLEFT = 0x800;
// Expand codes.
constexpr int TVE_COLLAPSE = 1;
constexpr int TVE_EXPAND = 2;
constexpr int TVE_TOGGLE = 3;

class CCustomTreeCtrl : public QAbstractScrollArea {
    Q_OBJECT

public:
    static constexpr COLORREF kGroupLabel = 0x007F38;
    static constexpr COLORREF kEntryText = 0xCC8629;
    static constexpr COLORREF kEntryBackground = 0xFFFAF3;
    static constexpr COLORREF kEntryHighlight = 0xFFECD1;
    static constexpr COLORREF kEntryFrame = 0xFAD8A7;
    static constexpr int kInfoTipMinimum = 31;  // characters an entry needs for a tip

    explicit CCustomTreeCtrl(QWidget* parent = nullptr);
    ~CCustomTreeCtrl() override;

    // The ten group pictures of "<images folder><skinFolder>/" and the fonts.
    void LoadSkin(const std::string& skinFolder);

    // --- items; a null parent is the root. Inserted at the end, `height` pixels high.
    HTREEITEM InsertItem(const QString& text, HTREEITEM parent = nullptr, int height = 21, uint32_t param = 0);
    void DeleteItem(HTREEITEM item);
    // Selects nothing first, then deletes every item.
    void DeleteAllItems();
    HTREEITEM GetRootItem() const;
    HTREEITEM GetChildItem(HTREEITEM item) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    HTREEITEM GetParentItem(HTREEITEM item) const;
    QString GetItemText(HTREEITEM item) const;
    void SetItemText(HTREEITEM item, const QString& text);
    bool ItemHasChildren(HTREEITEM item) const;
    bool IsExpanded(HTREEITEM item) const;
    void Expand(HTREEITEM item, int code);
    // Selects the item (null: none), expanding its collapsed parents and scrolling it into
    // view; selectionChanged tells the owner.
    void SelectItem(HTREEITEM item);
    HTREEITEM GetSelectedItem() const { return selected_; }
    HTREEITEM GetHoveredItem() const { return hovered_; }
    void EnsureVisible(HTREEITEM item);

    // --- the owner's value (31 bits) and the mark (bit 0) of the item's parameter
    void SetItemData(HTREEITEM item, uint32_t value);
    uint32_t GetItemData(HTREEITEM item) const;
    uint32_t GetItemParam(HTREEITEM item) const;
    bool IsItemMarked(HTREEITEM item) const;
    void SetItemMarked(HTREEITEM item, bool marked);
    // Clears the marks of the root items and their children.
    void UnmarkAll();

    // The item whose full row holds the point, with TVHT_* flags.
    HTREEITEM HitTest(QPoint point, unsigned* flags) const;
    // The full-row rectangle of a shown item (empty when it is not shown).
    Rect GetItemRect(HTREEITEM item) const;
    // The info tip of the item at a point: its text when longer than 30 characters.
    QString tooltipAt(QPoint point) const;
    // How often each shown row was painted since the last reset, in row order.
    int PaintCount(HTREEITEM item) const;
    void ResetPaintCounts();

signals:
    void selectionChanged(HTREEITEM oldItem, HTREEITEM newItem);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Row {
        HTREEITEM item;
        int level;
        Rect rect;
    };
    std::vector<Row> ShownRows() const;
    void PaintRow(Dc& dc, const Row& row);
    void PaintGroupRow(Dc& dc, const Row& row, bool highlighted);
    void PaintEntryRow(Dc& dc, const Row& row, bool highlighted, bool focused);
    void OnClick(QPoint point);
    void OnMouseMove(QPoint point);
    void InvalidateItem(HTREEITEM item);
    void UpdateScrollRange();
    std::vector<std::unique_ptr<CCustomTreeItem>>& SiblingsOf(HTREEITEM parent);

    std::vector<std::unique_ptr<CCustomTreeItem>> roots_;
    std::array<QImage, 10> groupImages_;
    LogFont groupFont_;
    LogFont entryFont_;
    HTREEITEM selected_ = nullptr;
    HTREEITEM hovered_ = nullptr;
};
