#include "SlipProjection.h"

#include <algorithm>
#include <vector>

#include "SlipContent.h"
#include "workbook/CellText.h"
#include "workbook/SpreadsheetInstance.h"
#include "workbook/TrimmedText.h"

namespace {
// Copies a value into another sheet: texts and error codes move into its string pool.
void copyValue(const Worksheet &from, const CellValue &value, Worksheet &to, int row, int column) {
  switch (value.type) {
    case CellValue::Type::Text:
      to.setText(row, column, from.string(value.text));
      break;
    case CellValue::Type::Error:
      to.setError(row, column, from.string(value.text));
      break;
    default:
      to.setCell(row, column, value);
      break;
  }
}
}  // namespace

ProjectedSlip ProjectSlip(const SpreadsheetInstance &excel, int firstDataRowNumber, int row,
                          int emailColumnNumber, const SlipContentOptions &content) {
  const Worksheet &sheet = excel.activeSheet();
  const int columns = excel.usedLastColumn();
  const int headerRows = std::max(0, firstDataRowNumber - 1);
  const int employeeRow = headerRows + 1;

  // newColumn[c]: the column c becomes, 0 when it is left out.
  std::vector<int> newColumn(static_cast<size_t>(columns) + 1, 0);
  int shown = 0;
  for (int c = 1; c <= columns; ++c) {
    if (content.hideEmpty && IsEmptyOrZero(sheet, sheet.value(row, c))) continue;
    newColumn[static_cast<size_t>(c)] = ++shown;
  }
  // The first and last column kept in [left, right], as new numbers; 0 when none is kept.
  auto keptSpan = [&](int left, int right, int &first, int &last) {
    first = last = 0;
    for (int c = std::max(left, 1); c <= std::min(right, columns); ++c) {
      const int n = newColumn[static_cast<size_t>(c)];
      if (n == 0) continue;
      if (first == 0) first = n;
      last = n;
    }
    return first != 0;
  };

  Worksheet out(sheet.name());
  out.setDate1904(sheet.date1904());
  int lastWritten = 0;  // the rightmost new column that holds a cell or a block
  auto copyEmployeeValue = [&](int column, int to, int newCol) {
    const CellValue value = sheet.value(row, column);
    if (content.masks(column) && !value.isEmpty())
      out.setText(to, newCol, MaskedText(TrimmedView(CellValueText(sheet, value))));
    else
      copyValue(sheet, value, out, to, newCol);
  };

  // Merged blocks: the part in the header rows, and the part in the employee row. The value of
  // a block sits in its top-left cell, which moves to the first column kept.
  for (const MergeArea &m : sheet.merges()) {
    int first = 0, last = 0;
    if (!keptSpan(m.left, m.right(), first, last)) continue;
    if (m.top <= headerRows) {
      const int bottom = std::min(m.bottom(), headerRows);
      out.addMerge(m.top, first, bottom, last);
      copyValue(sheet, sheet.value(m.top, m.left), out, m.top, first);
      lastWritten = std::max(lastWritten, last);
    }
    if (m.top <= row && row <= m.bottom()) {
      out.addMerge(employeeRow, first, employeeRow, last);
      if (m.top == row) copyEmployeeValue(m.left, employeeRow, first);
      lastWritten = std::max(lastWritten, last);
    }
  }

  auto copyRow = [&](int from, int to, bool employee) {
    for (const Worksheet::Entry &e : sheet.rowCells(from)) {
      if (e.column > columns) break;
      const int c = newColumn[static_cast<size_t>(e.column)];
      if (c == 0 || sheet.isMerged(from, e.column)) continue;
      if (employee)
        copyEmployeeValue(e.column, to, c);
      else
        copyValue(sheet, e.value, out, to, c);
      lastWritten = std::max(lastWritten, c);
    }
  };
  for (int r = 1; r <= headerRows && r <= excel.usedLastRow(); ++r) copyRow(r, r, false);
  copyRow(row, employeeRow, true);
  // Blank columns at the right edge still count: a blank (not empty) cell keeps the used range.
  if (lastWritten < shown) out.setText(employeeRow, shown, QStringLiteral(" "));
  out.finish();

  ProjectedSlip projected;
  std::vector<Worksheet> sheets;
  sheets.push_back(std::move(out));
  projected.excel = std::make_unique<SpreadsheetInstance>(excel.path(), std::move(sheets));
  projected.firstDataRowNumber = headerRows + 1;
  projected.row = employeeRow;
  if (emailColumnNumber >= 1 && emailColumnNumber <= columns)
    projected.emailColumnNumber = newColumn[static_cast<size_t>(emailColumnNumber)];
  return projected;
}
