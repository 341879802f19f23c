#include <algorithm>
#include <vector>

#include "PayslipBuilder.h"
#include "SlipPieces.h"
#include "workbook/SpreadsheetInstance.h"

namespace {
// The header cells of each column's table row (index column - 1), the same for every row of
// the sheet.
const std::vector<QString> &columnHeads(const Worksheet &sheet, const slip::HeaderKey &key) {
  thread_local slip::HeaderKey keptKey;
  thread_local std::vector<QString> kept;
  if (key == keptKey && key.sheet != 0) return kept;
  const slip::StoredRowsByColumn stored(sheet, key.headerRows, key.columns);
  std::vector<QString> heads(static_cast<size_t>(key.columns));
  for (int c = 1; c <= key.columns; ++c) {
    if (!key.showEmail && c == key.emailColumn) continue;
    QString &out = heads[static_cast<size_t>(c - 1)];
    // Rows and columns swap: a block's height becomes its colspan, its width its rowspan.
    slip::ForEachCellOfColumn(sheet, stored, c, key.headerRows, [&](int, const slip::Cell &cell) {
      // A header spanning several table rows is set one character per line.
      slip::AppendHeaderCell(out, cell, cell.area.rows, cell.area.columns, cell.area.columns > 1);
    });
  }
  kept = std::move(heads);
  keptKey = key;
  return kept;
}
}  // namespace

QString BuildVerticalSlip(const SpreadsheetInstance &excel, int firstDataRowNumber, int row,
                          const QStringList &footerLines, int emailColumnNumber, bool showEmail,
                          const QString &adText) {
  const Worksheet &sheet = excel.activeSheet();
  const int columns = excel.usedLastColumn();
  const int headerRows = std::max(0, firstDataRowNumber - 1);
  const std::vector<QString> &heads = columnHeads(
      sheet, slip::MakeHeaderKey(sheet, headerRows, columns, emailColumnNumber, showEmail));

  qsizetype headSize = 0;
  for (const QString &h : heads) headSize += h.size();
  QString out;
  out.reserve(headSize + slip::EstimatedSize(columns, footerLines, adText));
  out +=
      u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>工资条</title>"
      u"<style>.shuli{ margin:0 auto;width:20px;line-height:24px;border:0px solid #333}"
      u"</style></head><body><table border=\"1\">";
  for (int c = 1; c <= columns; ++c) {
    if (!showEmail && c == emailColumnNumber) continue;
    out += u"<tr>";
    out += heads[static_cast<size_t>(c - 1)];
    const slip::Cell cell = slip::ReadCell(sheet, row, c);
    // A left-out employee cell leaves the row open: the next <tr> closes it.
    if (cell.leftOut()) continue;
    slip::AppendEmployeeCell(out, cell, cell.area.rows, cell.area.columns);
    out += u"\r</tr>";
  }
  out += u"\r</table><br><hr/>";
  slip::AppendTail(out, footerLines, adText);
  return out;
}
