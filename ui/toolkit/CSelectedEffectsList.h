#pragma once
// The effects of the current stack as one column of skinned 22-pixel rows: a delete button
// at the left (the owner asks IsPointOnDeleteButton on its click), the effect's name, a
// tooltip per row, and reordering by dragging a row onto another inside the list (the drag
// image follows the pointer with its hot spot at 10, 15). The owner inserts, deletes and
// selects rows with the list's row operations. Construct, use and destroy on the GUI thread.
#include <QImage>

#include <array>
#include <memory>
#include <string>

#include "platform/paint/LogFont.h"
#include "ui/toolkit/CSelectedEffectsListDelegate.h"
#include "ui/toolkit/RowListBase.h"

class QLabel;

class CSelectedEffectsList : public RowListBase {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 22;
    static constexpr COLORREF kTextColour = 0x002873;
    static constexpr QPoint kDragHotSpot{10, 15};

    explicit CSelectedEffectsList(QWidget* parent = nullptr);
    ~CSelectedEffectsList() override;

    // One column (widened when rows come), the skin's five pictures, the delegate (not
    // owned; may be null).
    void Initialize(const std::string& skinFolder, CSelectedEffectsListDelegate* delegate);
    int MeasureItem();
    Rect GetDeleteButtonRect(int row) const;
    bool IsPointOnDeleteButton(int x, int y) const;
    // Selects the row and, when it was selected, scrolls it into view.
    void SelectAndShowItem(int row);
    QString tooltipAt(QPoint point) const override;

    int GetHoveredRow() const { return hovered_; }
    bool IsDragging() const { return dragging_; }
    int GetDraggedRow() const { return draggedRow_; }
    // The window showing the drag image while a drag runs (null otherwise).
    QWidget* DragImageWindow() const;

protected:
    void PaintUnit(Dc& dc, int row, const Rect& rect) override;
    void OnRowInserted(int row) override;
    void OnRowDeleting(int row) override;
    void OnBeginDrag(int row, QPoint point) override;
    void OnMouseMove(QMouseEvent* event) override;
    void OnMouseLeave() override;
    void OnLeftButtonUp(QMouseEvent* event) override;
    void OnCaptureLost() override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    enum Image { kDeleteNormal, kDeleteOver, kBackgroundCenter, kBackgroundLeft, kBackgroundRight, kImageCount };
    int ClientWidth() const;
    QImage DragImage(int row) const;
    void EndDrag();
    bool GrabLost() const;

    CSelectedEffectsListDelegate* delegate_ = nullptr;
    std::array<QImage, kImageCount> images_;
    LogFont font_;
    int hovered_ = -1;
    bool dragging_ = false;
    int draggedRow_ = -1;
    std::unique_ptr<QLabel> dragImage_;
};
