#pragma once
// The base of the self-painted lists: rows of column texts and item data at a fixed height,
// a single selection, vertical scrolling by whole rows, and painting in units (a row, or a
// cell of a row, or any rectangle the list chooses), each drawn into an off-screen image and
// copied at once; only the units inside the invalidated area are painted again, and what
// lies outside every unit is filled with the background colour.
//
// It offers what owners do with a list view (insert and delete rows, texts, widths, item
// data, selection, scrolling into view) and what a list view tells them: a click on a row
// (rowClicked, NM_CLICK) and a double click (rowDoubleClicked, NM_DBLCLK). An owner's editor
// placed on the viewport reports losing the focus (editorFocusLost, EN_KILLFOCUS) after the
// event, as a posted notification would; a menu shown at the cursor reports the chosen
// command id (menuCommand). Derived lists implement the painting, hit tests and hover.
// Construct, use and destroy on the GUI thread.
#include <QAbstractScrollArea>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/paint/ColorRef.h"
#include "platform/paint/Rect.h"

class Dc;
class MemoryDc;
class QMenu;

class RowListBase : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit RowListBase(QWidget* parent = nullptr);
    ~RowListBase() override;

    // --- columns
    int InsertColumn(int column, const QString& heading, int width);
    int GetColumnCount() const { return static_cast<int>(columns_.size()); }
    int GetColumnWidth(int column) const;
    void SetColumnWidth(int column, int width);

    // Rows inserted, changed or deleted while one lives leave the scroll range and the repaint
    // to its end: a list filled with thousands of rows lays its scroll bar out once, not once
    // a row. Scroll positions are not asked for meanwhile.
    class RangeHold {
    public:
        explicit RangeHold(RowListBase& list) : list_(list) { ++list_.rangeHolds_; }
        ~RangeHold() {
            if (--list_.rangeHolds_ > 0) return;
            list_.UpdateScrollRange();
            list_.InvalidateAll();
        }
        RangeHold(const RangeHold&) = delete;
        RangeHold& operator=(const RangeHold&) = delete;

    private:
        RowListBase& list_;
    };

    // --- rows; a row index outside 0..count-1 is ignored (or gives an empty result)
    // Inserts a row with the text of column 0 (at the end when past it); its index or -1.
    int InsertRow(int row, const QString& text);
    bool DeleteRow(int row);
    void DeleteAllRows();
    int GetRowCount() const { return static_cast<int>(rows_.size()); }
    QString GetRowText(int row, int column) const;
    void SetRowText(int row, int column, const QString& text);
    intptr_t GetRowData(int row) const;
    void SetRowData(int row, intptr_t data);
    int RowHeight() const { return rowHeight_; }
    void SetRowHeight(int height);

    // --- selection (one row or -1) and scrolling
    int GetSelectedRow() const { return selected_; }
    void SelectRow(int row);
    int TopIndex() const;
    void EnsureRowVisible(int row);

    // --- geometry in viewport coordinates
    // The row's bounds: all columns wide, one row high (empty for no such row).
    Rect GetRowRect(int row) const;
    // The row at the point, or -1 (nowhere).
    int RowAt(int x, int y) const;
    int TotalColumnWidth() const;
    Rect ClientRect() const;
    // The height of the rows' area (known before the list is first shown).
    int ClientHeight() const;

    // Makes a widget placed on the viewport (an owner's editor) report editorFocusLost.
    void WatchEditor(QWidget* editor);
    // Shows the menu at the cursor; a chosen action's data() reaches menuCommand. The menu
    // is destroyed afterwards.
    void ShowMenuAtCursor(std::unique_ptr<QMenu> menu);
    // Invalidates a rectangle of the viewport.
    void InvalidateRect(const Rect& rect);
    void InvalidateAll();

    // The tooltip text at a point of the viewport ("" for none), after the pointer moved there.
    virtual QString tooltipAt(QPoint) const { return {}; }

    // How often a unit was painted since the last reset (for checking repaints).
    const std::vector<int>& PaintCounts() const { return paintCounts_; }
    void ResetPaintCounts() { paintCounts_.assign(paintCounts_.size(), 0); }

signals:
    void rowClicked(int row, QPoint point);
    void rowDoubleClicked(int row, QPoint point);
    void selectionChanged(int row);
    void editorFocusLost(QWidget* editor);
    void menuCommand(int id);

protected:
    // --- what derived lists paint: the units (rows by default), each through its own image
    virtual int PaintUnitCount() const { return GetRowCount(); }
    virtual Rect PaintUnitRect(int unit) const { return GetRowRect(unit); }
    // Paints the unit whose rectangle is `rect` (viewport coordinates, which the context
    // takes as they are). The image is not cleared first.
    virtual void PaintUnit(Dc& dc, int unit, const Rect& rect) = 0;
    // What lies outside every unit; kNoBackground leaves it to the parent.
    static constexpr COLORREF kNoBackground = 0xFFFFFFFF;
    virtual COLORREF BackgroundColour() const { return 0xFFFFFF; }

    // --- what happens to rows, for lists that adjust to it
    virtual void OnRowInserted(int) {}
    virtual void OnRowDeleting(int) {}

    // --- input; the defaults behave as a list view
    virtual void OnMouseMove(QMouseEvent* event);
    virtual void OnMouseLeave() {}
    virtual void OnLeftButtonDown(QMouseEvent* event);
    virtual void OnLeftButtonUp(QMouseEvent*) {}
    virtual void OnLeftButtonDoubleClick(QMouseEvent* event);
    virtual void OnRightButtonDown(QMouseEvent*) {}
    // A drag that began on a row (the pointer moved far enough with the button down).
    virtual void OnBeginDrag(int, QPoint) {}
    // The mouse grab of a drag was lost (another window took it).
    virtual void OnCaptureLost() {}
    void keyPressEvent(QKeyEvent* event) override;

    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    void UpdateScrollRange();
    int VisibleRowCount() const;

private:
    struct RowData {
        std::vector<QString> texts;
        intptr_t data = 0;
    };
    struct Column {
        QString heading;
        int width = 0;
    };
    MemoryDc& UnitDc(int width, int height);

    std::vector<Column> columns_;
    std::vector<RowData> rows_;
    int rowHeight_ = 16;
    int rangeHolds_ = 0;
    int selected_ = -1;
    int pressRow_ = -1;
    QPoint pressPoint_;
    bool pressed_ = false;
    std::unique_ptr<MemoryDc> unitDc_;
    std::vector<int> paintCounts_;
};
