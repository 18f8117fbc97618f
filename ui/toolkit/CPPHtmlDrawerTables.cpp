// The markup drawer's tables: counting, measuring and drawing of "<table>" with its rows and
// cells, spans, padding, spacing, borders and backgrounds.
#include <algorithm>

#include "platform/paint/Dc.h"
#include "platform/paint/MemoryDc.h"
#include "ui/toolkit/CPPHtmlDrawer.h"
#include "ui/toolkit/PictureFile.h"

namespace {

using ML = MarkupLanguage;

// Tables nested deeper than this are left out (each level is a few frames of recursion).
constexpr int kMaxTableDepth = 32;

int ClampSpan(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, 1, TableLayout::kMaxSpan)); }

// The attribute text of the tag that begins the text.
QString OwnTagAttributes(const QString& text) {
    qsizetype pos = 0;
    QString run, tag, name, attributes;
    ML::ReadToken(text, pos, run, tag);
    ML::SplitTag(tag, name, attributes);
    return attributes;
}

qsizetype AfterOwnTag(const QString& text) {
    qsizetype pos = 0;
    QString run, tag;
    ML::ReadToken(text, pos, run, tag);
    return pos;
}

// Column and row spans of a cell's attribute text.
void ReadSpans(const QString& attributes, int& columnSpan, int& rowSpan) {
    columnSpan = rowSpan = 1;
    qsizetype pos = 0;
    QString name, value;
    while (ML::ReadAttribute(attributes, pos, name, value)) {
        if (name == u"colspan") columnSpan = ClampSpan(ML::ReadLength(value, 1, false, ML::Context{}));
        else if (name == u"rowspan") rowSpan = ClampSpan(ML::ReadLength(value, 1, false, ML::Context{}));
    }
}

}  // namespace

// --- finding ends

namespace {

// The next "<name" tag at or after a position, searched again only when the position passes
// the last match: a loop that moves forward through a text reads it once per tag name.
class TagCursor {
public:
    TagCursor(const QString& text, const QString& name) : text_(text), name_(name) {}
    // The match at or after pos; the text's size when there is none.
    qsizetype Next(qsizetype pos) {
        if (!searched_ || pos < from_ || pos > match_) {
            from_ = pos;
            match_ = pos;
            ML::FindTag(text_, name_, match_);
            searched_ = true;
        }
        return match_;
    }
    qsizetype End() const { return text_.size(); }

private:
    const QString& text_;
    QString name_;
    bool searched_ = false;
    qsizetype from_ = 0;
    qsizetype match_ = 0;
};

// The tag cursors of one text.
struct TableScan {
    explicit TableScan(const QString& text)
        : table(text, QStringLiteral("table")), tableClose(text, QStringLiteral("/table")), row(text, QStringLiteral("tr")),
          rowClose(text, QStringLiteral("/tr")), cell(text, QStringLiteral("td")), cellClose(text, QStringLiteral("/td")) {}
    TagCursor table, tableClose, row, rowClose, cell, cellClose;
};

// The start of the "</table" that closes the table starting at start, nested tables skipped.
// Unclosed: 8 characters before the end of the text, but never at or before its own start.
qsizetype FindTableEnd(TableScan& scan, qsizetype start) {
    const qsizetype length = scan.table.End();
    int level = 0;
    qsizetype open = scan.table.Next(start);
    qsizetype close = scan.tableClose.Next(start);
    while (open < length || close < length) {
        if (open < close) {
            ++level;
            open = scan.table.Next(open + 1);
        } else {
            if (--level == 0) return close;
            close = scan.tableClose.Next(close + 1);
        }
    }
    const qsizetype end = length - 8;
    return end > start ? end : length;
}

// The start of the "</tr" that closes the row starting at start (rows without their own
// "</tr" nest the following ones); the end of the text when there is none.
qsizetype RowEnd(TableScan& scan, qsizetype start) {
    const qsizetype length = scan.row.End();
    int level = 0;
    qsizetype pos = start;
    while (pos < length) {
        const qsizetype row = scan.row.Next(pos);
        const qsizetype close = scan.rowClose.Next(pos);
        const qsizetype table = scan.table.Next(pos);
        if (row >= length && close >= length) break;
        if (table < row && table < close) {
            pos = FindTableEnd(scan, table);
        } else if (row < close) {
            ++level;
            pos = row + 1;
        } else {
            if (--level <= 0) return close;
            pos = close + 1;
        }
    }
    return length;
}

// The start of the next "</td" outside nested tables, at most `limit` (the row's end).
qsizetype CellEnd(TableScan& scan, qsizetype start, qsizetype limit) {
    qsizetype pos = start;
    while (pos < limit) {
        const qsizetype close = scan.cellClose.Next(pos);
        const qsizetype table = scan.table.Next(pos);
        if (table < close && table < limit) {
            pos = FindTableEnd(scan, table);
            continue;
        }
        return std::min(close, limit);
    }
    return limit;
}

}  // namespace

qsizetype CPPHtmlDrawer::TableEnd(const QString& text, qsizetype start) {
    TableScan scan(text);
    return ::FindTableEnd(scan, start);
}

// --- attributes

void CPPHtmlDrawer::ReadTableAttributes(const QString& attributes, bool tableAttributes, int& columnSpan,
                                        int& rowSpan) {
    columnSpan = rowSpan = 1;
    if (attributes.isEmpty()) return;
    const ML::Context context = ValueContext();
    MarkupStyle& s = style_;
    auto colour = [&](const QString& value, COLORREF current) {
        return language_.ReadEnabledColour(value, current, context);
    };
    qsizetype pos = 0;
    QString name, value;
    while (ML::ReadAttribute(attributes, pos, name, value)) {
        if (tableAttributes && name == u"cellpadding") s.cellPadding = ML::ClampPixels(ML::ReadLength(value, s.cellPadding, false, context));
        else if (tableAttributes && name == u"cellspacing") s.cellSpacing = ML::ClampPixels(ML::ReadLength(value, s.cellSpacing, false, context));
        else if (tableAttributes && name == u"background") s.backgroundImage = value;
        else if (name == u"rowspan") rowSpan = ClampSpan(ML::ReadLength(value, 1, false, context));
        else if (name == u"colspan") columnSpan = ClampSpan(ML::ReadLength(value, 1, false, context));
        else if (name == u"border") {
            s.SetBorderWidth(ML::ClampPixels(ML::ReadLength(value, s.borderWidth, false, context)));
        } else if (name == u"borderstyle") {
            s.SetBorderStyle(ML::ReadBorderStyle(value, s.borderStyle));
        } else if (name == u"bordercolor") {
            s.borderLightColour = colour(value, s.borderLightColour);
            s.borderDarkColour = s.borderLightColour;
        } else if (name == u"bordercolorlight") s.borderLightColour = colour(value, s.borderLightColour);
        else if (name == u"bordercolordark") s.borderDarkColour = colour(value, s.borderDarkColour);
        else if (enabled_ && name == u"bgcolor") {
            s.backgroundColour = language_.ReadColour(value, s.backgroundColour, context);
            if (s.backgroundEffect < 0) s.backgroundEffect = 0;
        } else if (enabled_ && name == u"bgmidcolor") s.backgroundMiddleColour = language_.ReadColour(value, s.backgroundMiddleColour, context);
        else if (enabled_ && name == u"bgendcolor") s.backgroundEndColour = language_.ReadColour(value, s.backgroundEndColour, context);
        else if (enabled_ && name == u"bgeffect")
            s.backgroundEffect = static_cast<int>(std::clamp<int64_t>(ML::ReadBackgroundEffect(value, s.backgroundEffect, context), -1, 255));
        else if (name == u"align") s.horizontalAlignment = ML::ReadHorizontalAlignment(value, s.horizontalAlignment);
        else if (name == u"valign") s.verticalAlignment = ML::ReadVerticalAlignment(value, s.verticalAlignment);
        else if (name == u"width") s.width = ML::ClampPixels(ML::ReadLength(value, s.width, false, context));
        else if (name == u"height") s.height = ML::ClampPixels(ML::ReadLength(value, s.height, false, context));
    }
    if (s.borderStyle == 0 || s.borderWidth == 0) s.borderStyle = s.borderWidth = 0;
    else if (s.borderStyle != 1) s.borderWidth = 1;
    if (!tableAttributes && s.borderWidth != 0) s.borderWidth = 1;
}

void CPPHtmlDrawer::OpenTablePart(const QString& name, const QString& text, bool tableAttributes, int& columnSpan,
                                  int& rowSpan) {
    style_.name = name;
    PushStyle();
    ApplyRule(name, style_);
    // A cell's requested size is its own; a table's and a row's are read and not used.
    if (name == u"td") style_.width = style_.height = 0;
    ReadTableAttributes(OwnTagAttributes(text), tableAttributes, columnSpan, rowSpan);
    PutStyleIntoEffect();
}

void CPPHtmlDrawer::CloseTablePart(const QString& name) {
    style_.name = name;
    if (PopStyle()) PutStyleIntoEffect();
}

// --- counting and measuring

void CPPHtmlDrawer::CountTable(const QString& table, TableLayout& layout) const {
    TableScan scan(table);
    int64_t rows = 0;
    int64_t columns = 0;
    qsizetype pos = scan.row.Next(0);
    while (pos < table.size()) {
        const qsizetype rowEnd = RowEnd(scan, pos);
        ++rows;
        int64_t sum = 0;
        qsizetype cell = scan.cell.Next(pos + 1);
        while (cell < rowEnd) {
            const qsizetype cellEnd = std::max(CellEnd(scan, cell, rowEnd), cell + 1);
            int columnSpan = 1, rowSpan = 1;
            ReadSpans(OwnTagAttributes(table.mid(cell, std::min<qsizetype>(cellEnd - cell, 4096))), columnSpan, rowSpan);
            sum += columnSpan;
            cell = scan.cell.Next(cellEnd);
        }
        columns = std::max(columns, sum);
        if (rows * std::max<int64_t>(columns, 1) > TableLayout::kMaxSlots) break;
        pos = scan.row.Next(std::max(rowEnd, pos + 1));
    }
    if (rows * columns > TableLayout::kMaxSlots) rows = columns = 0;
    layout.Reset(static_cast<int>(rows), static_cast<int>(columns));
}

namespace {

// Widths of the columns (or heights of the rows) from the cells, by growing span: a cell of
// span 1 widens its own column to its full size; a wider cell that finds its columns short
// of its content spreads what its full size lacks over them, the remainder going to the last
// column (to the first row). Cells with a requested width fix every column they span.
void SizeFromCells(TableLayout& layout, bool columns) {
    std::vector<int>& sizes = columns ? layout.columnWidths : layout.rowHeights;
    const int count = static_cast<int>(sizes.size());
    for (int span = 1; span <= count; ++span) {
        for (int r = 0; r < layout.Rows(); ++r) {
            for (int c = 0; c < layout.Columns(); ++c) {
                const CellLayout& cell = layout.cells[r][c];
                if ((columns ? cell.columnSpan : cell.rowSpan) != span) continue;
                const int first = columns ? c : r;
                const int last = std::min(count, first + span);
                const int full = columns ? cell.fullWidth : cell.fullHeight;
                int64_t sum = 0;
                for (int k = first; k < last; ++k) {
                    sum += sizes[k];
                    if (columns && cell.fixed) layout.columnFixed[k] = 1;
                }
                if (span == 1) {
                    sizes[first] = std::max(sizes[first], full);
                    continue;
                }
                if (sum >= (columns ? cell.contentWidth : cell.fullHeight)) continue;
                const int64_t lack = full - sum;
                const int spanned = last - first;
                int& remainderTo = sizes[columns ? last - 1 : first];
                remainderTo = ML::ClampCoordinate(remainderTo + lack % spanned);
                for (int k = first; k < last; ++k) sizes[k] = ML::ClampCoordinate(sizes[k] + lack / spanned);
            }
        }
    }
}

}  // namespace

void CPPHtmlDrawer::MeasureColumnsAndRows(TableLayout& layout) const {
    SizeFromCells(layout, true);
    SizeFromCells(layout, false);
}

namespace {

// Spacing around every column (or row) and one pixel between neighbours; a table without
// columns has no neighbours, so nothing comes to less than nothing.
int64_t Span(const std::vector<int>& sizes, int spacing) {
    int64_t total = spacing + std::max<int64_t>(static_cast<int64_t>(sizes.size()) - 1, 0);
    for (int size : sizes) total += int64_t(size) + spacing;
    return total;
}

}  // namespace

// --- layout

Size CPPHtmlDrawer::TableLayoutPass(const QString& table, const Rect& rect) {
    if (tableDepth_ >= kMaxTableDepth || stopped_) return Size{};
    ++tableCounter_;
    if (mode_ == Mode::Measuring) {
        TableLayout counted;
        CountTable(table, counted);
        tables_.push_back(std::move(counted));
    }
    if (tableCounter_ < 0 || static_cast<size_t>(tableCounter_) >= tables_.size()) {
        stopped_ = true;  // a table the measuring pass did not see
        return Size{};
    }
    ++tableDepth_;
    const int index = tableCounter_;
    TableLayout layout = tables_[static_cast<size_t>(index)];
    const int columns = layout.Columns();
    const int rows = layout.Rows();

    int columnSpan = 1, rowSpan = 1;
    OpenTablePart(QStringLiteral("table"), table, true, columnSpan, rowSpan);
    const int spacing = style_.cellSpacing;
    const int borderWidth = style_.borderWidth;
    const bool doubleBorder = style_.borderStyle == 6;

    Rect box;
    if (mode_ == Mode::Drawing) {
        const int64_t border = doubleBorder ? 6 : 2 * int64_t(borderWidth);
        int64_t width = Span(layout.columnWidths, spacing) + border;
        const int64_t height = Span(layout.rowHeights, spacing) + border;
        const int available = rect.right - rect.left;
        if (width < available) {
            int loose = 0;
            for (int fixed : layout.columnFixed) loose += fixed ? 0 : 1;
            int64_t difference = available - width;
            for (int c = 0; c < columns && loose > 0; ++c) {
                if (layout.columnFixed[c]) continue;
                const int64_t share = difference / loose--;
                layout.columnWidths[c] = ML::ClampCoordinate(layout.columnWidths[c] + share);
                difference -= share;
                width += share;
            }
        }
        int left = rect.left;
        if (width < available) {
            if (style_.horizontalAlignment == 1) left = ML::ClampCoordinate(left + (available - width) / 2);
            else if (style_.horizontalAlignment == 2) left = ML::ClampCoordinate(rect.right - width);
        }
        box = Rect(left, rect.top, ML::ClampCoordinate(left + width), ML::ClampCoordinate(rect.top + height));
        if (style_.backgroundEffect >= 0)
            drawManager_.PaintBackground(*dc_, style_.backgroundEffect, box, style_.backgroundColour,
                                         style_.backgroundMiddleColour, style_.backgroundEndColour, 5, 0);
        else
            PaintTableBackground(box);
        if (borderWidth > 0)
            drawManager_.PaintFrameLines(*dc_, box, enabled_ ? style_.borderLightColour : disabledColour_,
                                         enabled_ ? style_.borderDarkColour : disabledColour_, style_.borderStyle,
                                         borderWidth);
    }
    Rect inner = box;
    if (mode_ == Mode::Drawing) inner.Deflate(doubleBorder ? 3 : borderWidth, doubleBorder ? 3 : borderWidth);

    if (columns > 0 && rows > 0) {
        TableScan scan(table);
        qsizetype pos = 0;
        for (int i = 0; i < rows && !stopped_; ++i) {
            pos = scan.row.Next(pos);
            if (pos >= table.size()) break;
            const qsizetype end = RowEnd(scan, pos);
            RowLayout(table.mid(pos, end - pos), inner, layout, i);
            pos = std::min(end + 5, table.size());
        }
    }

    Size size;
    if (mode_ == Mode::Measuring) {
        MeasureColumnsAndRows(layout);
        const int64_t border = doubleBorder ? 6 * int64_t(borderWidth) : 2 * int64_t(borderWidth);
        size = Size{ML::ClampCoordinate(Span(layout.columnWidths, spacing) + border),
                    ML::ClampCoordinate(Span(layout.rowHeights, spacing) + border)};
    } else {
        size = box.GetSize();
    }
    if (static_cast<size_t>(index) < tables_.size()) tables_[static_cast<size_t>(index)] = std::move(layout);

    CloseTablePart(QStringLiteral("table"));
    --tableDepth_;
    return size;
}

void CPPHtmlDrawer::RowLayout(const QString& row, const Rect& inner, TableLayout& layout, int rowIndex) {
    int columnSpan = 1, rowSpan = 1;
    OpenTablePart(QStringLiteral("tr"), row, false, columnSpan, rowSpan);
    const int spacing = style_.cellSpacing;
    const int columns = layout.Columns();
    const int rows = layout.Rows();

    TableScan scan(row);
    int column = 0;
    qsizetype pos = AfterOwnTag(row);
    while (pos < row.size() && !stopped_) {
        const qsizetype close = scan.rowClose.Next(pos);
        const qsizetype cellStart = scan.cell.Next(pos);
        if (cellStart >= close) break;
        while (column < columns && layout.cells[rowIndex][column].columnSpan < 0) ++column;
        const qsizetype cellEnd = std::max(CellEnd(scan, cellStart, row.size()), cellStart + 1);
        if (column >= columns) {  // cells past the last column are left out
            pos = cellEnd;
            continue;
        }
        CellLayout& cell = layout.cells[rowIndex][column];
        Rect box;
        if (mode_ == Mode::Drawing) {
            const int lastColumn = std::min(columns, column + std::max(cell.columnSpan, 1));
            const int lastRow = std::min(rows, rowIndex + std::max(cell.rowSpan, 1));
            int64_t left = int64_t(inner.left) + spacing;
            for (int c = 0; c < column; ++c) left += int64_t(layout.columnWidths[c]) + spacing + 1;
            int64_t right = left + int64_t(lastColumn - column - 1) * (spacing + 1);
            for (int c = column; c < lastColumn; ++c) right += layout.columnWidths[c];
            int64_t top = int64_t(inner.top) + spacing;
            for (int r = 0; r < rowIndex; ++r) top += int64_t(layout.rowHeights[r]) + spacing + 1;
            int64_t bottom = top + int64_t(lastRow - rowIndex - 1) * (spacing + 1);
            for (int r = rowIndex; r < lastRow; ++r) bottom += layout.rowHeights[r];
            box = Rect(ML::ClampCoordinate(left), ML::ClampCoordinate(top), ML::ClampCoordinate(right),
                       ML::ClampCoordinate(bottom));
        }
        CellLayoutPass(row.mid(cellStart, cellEnd - cellStart), box, cell);
        const int cellColumns = std::max(cell.columnSpan, 1);
        if (mode_ == Mode::Measuring) {
            // The whole rectangle a span covers is marked, to its right and below.
            const int lastColumn = std::min(columns, column + cellColumns);
            const int lastRow = std::min(rows, rowIndex + std::max(cell.rowSpan, 1));
            for (int r = rowIndex; r < lastRow; ++r)
                for (int c = column; c < lastColumn; ++c)
                    if (r != rowIndex || c != column) layout.cells[r][c] = CellLayout{-1, -1};
        }
        column += cellColumns;
        pos = cellEnd;
    }
    CloseTablePart(QStringLiteral("tr"));
}

void CPPHtmlDrawer::CellLayoutPass(const QString& text, const Rect& box, CellLayout& cell) {
    const bool measuring = mode_ == Mode::Measuring;
    int columnSpan = 1, rowSpan = 1;
    OpenTablePart(QStringLiteral("td"), text, false, columnSpan, rowSpan);

    Rect content;
    if (measuring) {
        cell.columnSpan = columnSpan;
        cell.rowSpan = rowSpan;
        cell.contentWidth = std::max(style_.width, 0);
        cell.contentHeight = 0;
        cell.fixed = style_.width > 0 ? 1 : 0;
        content = Rect(box.left, box.top, box.left + cell.contentWidth, box.top);
    } else {
        if (style_.backgroundEffect >= 0)
            drawManager_.PaintBackground(*dc_, style_.backgroundEffect, box, style_.backgroundColour,
                                         style_.backgroundMiddleColour, style_.backgroundEndColour, 5, 0);
        if (style_.borderStyle != 0)
            drawManager_.PaintFrameLines(*dc_, box, enabled_ ? style_.borderDarkColour : disabledColour_,
                                         enabled_ ? style_.borderLightColour : disabledColour_, style_.borderStyle, 1);
        content = box;
        const int inset = ML::ClampCoordinate(int64_t(style_.cellPadding) + style_.borderWidth);
        content.Deflate(inset, inset);
        if (style_.verticalAlignment == 1) content.top = content.top + (content.bottom - content.top - cell.contentHeight) / 2;
        else if (style_.verticalAlignment == 2) content.top = content.bottom - cell.contentHeight;
    }

    TableScan scan(text);
    qsizetype pos = AfterOwnTag(text);
    while (pos < text.size() && !stopped_) {
        const qsizetype close = scan.cellClose.Next(pos);
        const qsizetype table = scan.table.Next(pos);
        const qsizetype end = std::min(close, table);
        Size part;
        if (end > pos) {
            part = RunLayout(text.mid(pos, end - pos), content);
            pos = end;
        } else if (table < close) {
            const qsizetype tableEnd = FindTableEnd(scan, table);
            part = TableLayoutPass(text.mid(table, tableEnd - table), content);
            pos = tableEnd;
        } else {
            break;
        }
        if (measuring) {
            cell.contentWidth = std::max(cell.contentWidth, part.cx);
            cell.contentHeight = ML::ClampCoordinate(int64_t(cell.contentHeight) + part.cy);
        }
        content.top = ML::ClampCoordinate(int64_t(content.top) + part.cy);
    }
    if (measuring) {
        const int64_t frame = 2 * (int64_t(style_.cellPadding) + style_.borderWidth);
        cell.fullWidth = ML::ClampCoordinate(std::max(cell.contentWidth, style_.width) + frame);
        cell.fullHeight = ML::ClampCoordinate(std::max(cell.contentHeight, style_.height) + frame);
    }
    CloseTablePart(QStringLiteral("td"));
}

// --- background pictures

void CPPHtmlDrawer::PaintTableBackground(const Rect& box) {
    const QString& text = style_.backgroundImage;
    if (!enabled_ || text.size() <= 5 || box.IsEmpty()) return;
    qsizetype pos = 0;
    while (pos < text.size() && !(text[pos].isLetterOrNumber() && text[pos].unicode() < 128) && text[pos] != u'.') ++pos;
    qsizetype keyEnd = pos;
    while (keyEnd < text.size() && text[keyEnd] != u' ' && text[keyEnd] != u':') ++keyEnd;
    const QString key = text.mid(pos, keyEnd - pos);
    qsizetype valueStart = text.indexOf(u':', keyEnd);
    if (valueStart < 0) return;
    ++valueStart;
    while (valueStart < text.size() && (text[valueStart] == u' ' || text[valueStart] == u';')) ++valueStart;
    qsizetype valueEnd = text.indexOf(u';', valueStart);
    if (valueEnd < 0) valueEnd = text.size();
    const QString value = text.mid(valueStart, valueEnd - valueStart);
    QImage picture;
    if (key == u"idres") {
        const auto found = images_.find(ML::ReadLength(value, 0, false, ValueContext()));
        if (found != images_.end()) picture = found->second;
    } else if (key == u"file") {
        picture = PictureFile::Read(value);
    }
    // "iddll" would name a library's picture: nothing is painted.
    if (picture.isNull()) return;
    MemoryDc source(picture);
    drawManager_.TileImage(*dc_, box.left, box.top, box.Width(), box.Height(), source, picture.width(),
                           picture.height());
}
