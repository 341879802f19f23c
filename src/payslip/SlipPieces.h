#pragma once

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "workbook/Worksheet.h"

// The pieces both payslip builders are made of, written straight into one output string.
namespace slip {

// A cell as the builders see it: trimmed text and merged block.
struct Cell {
  QString text;  // the value as text, not yet trimmed
  MergeArea area;
  QStringView trimmed() const;
  // A merged cell without text (the covered part of a block) produces no table cell.
  bool leftOut() const { return area.merged() && trimmed().isEmpty(); }
};
Cell ReadCell(const Worksheet &sheet, int row, int column);

// The header walks. A position outside a merged block always makes a table cell; inside one
// only a position with text of its own does. So a block is passed over at once, at the cost of
// the cells stored in it: a block across the whole sheet costs no more than a small one.

// visit(column, cell) for the cells of row in columns 1..lastColumn, left to right.
template <typename Visit>
void ForEachCellOfRow(const Worksheet &sheet, int row, int lastColumn, Visit visit) {
  const auto stored = sheet.rowCells(row);
  for (int c = 1; c <= lastColumn;) {
    const MergeArea area = sheet.mergeArea(row, c);
    if (!area.merged()) {
      visit(c, ReadCell(sheet, row, c));
      ++c;
      continue;
    }
    const int end = std::min(area.right(), lastColumn);
    auto e =
        std::lower_bound(stored.begin(), stored.end(), c,
                         [](const Worksheet::Entry &x, int column) { return x.column < column; });
    for (; e != stored.end() && e->column <= end; ++e) {
      const Cell cell = ReadCell(sheet, row, e->column);
      if (!cell.leftOut()) visit(e->column, cell);
    }
    c = end + 1;
  }
}

// The rows of the cells stored in rows 1..lastRow, per column, for walks down a column; made on
// the first question, which only a merged block asks.
class StoredRowsByColumn {
 public:
  StoredRowsByColumn(const Worksheet &sheet, int lastRow, int lastColumn)
      : sheet_(sheet), lastRow_(lastRow), lastColumn_(lastColumn) {}
  const std::vector<int> &rows(int column) const;

 private:
  const Worksheet &sheet_;
  int lastRow_;
  int lastColumn_;
  mutable std::vector<std::vector<int>> rows_;
};

// visit(row, cell) for the cells of column in rows 1..lastRow, top to bottom.
template <typename Visit>
void ForEachCellOfColumn(const Worksheet &sheet, const StoredRowsByColumn &stored, int column,
                         int lastRow, Visit visit) {
  for (int r = 1; r <= lastRow;) {
    const MergeArea area = sheet.mergeArea(r, column);
    if (!area.merged()) {
      visit(r, ReadCell(sheet, r, column));
      ++r;
      continue;
    }
    const int end = std::min(area.bottom(), lastRow);
    const std::vector<int> &rows = stored.rows(column);
    for (auto it = std::lower_bound(rows.begin(), rows.end(), r); it != rows.end() && *it <= end;
         ++it) {
      const Cell cell = ReadCell(sheet, *it, column);
      if (!cell.leftOut()) visit(*it, cell);
    }
    r = end + 1;
  }
}

// What a payslip's header markup depends on besides the employee row. Every row of a sheet
// shares it, so the builders render it for the first row and keep it (per thread) while the
// rows that follow ask for the same.
struct HeaderKey {
  std::uint64_t sheet = 0;  // Worksheet::identity()
  int headerRows = -1;
  int columns = 0;
  int emailColumn = 0;
  bool showEmail = false;
  QString locale;  // numbers and dates are shown in it
  bool operator==(const HeaderKey &) const = default;
};
HeaderKey MakeHeaderKey(const Worksheet &sheet, int headerRows, int columns, int emailColumn,
                        bool showEmail);

// Room for the whole document, so that it is written without reallocation in the usual case.
qsizetype EstimatedSize(qsizetype cellCount, const QStringList &footerLines, const QString &adText);

// " colspan="a" rowspan="b"" for a merged cell, nothing otherwise.
void AppendSpans(QString &out, bool merged, int colspan, int rowspan);
// The cell's text goes in HTML-escaped (& < > "). upright: the text set one character per
// line, in the block of the vertical document's style class "shuli" (the document's own name
// for it, kept byte for byte).
void AppendHeaderCell(QString &out, const Cell &cell, int colspan, int rowspan, bool upright);
void AppendEmployeeCell(QString &out, const Cell &cell, int colspan, int rowspan);
// The footer lines as anchors, the advertisement block and the closing tags.
void AppendTail(QString &out, const QStringList &footerLines, const QString &adText);

}  // namespace slip
