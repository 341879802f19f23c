#include <algorithm>

#include "PayslipBuilder.h"
#include "SlipPieces.h"
#include "workbook/SpreadsheetInstance.h"

namespace {
// The document up to the employee row: the header rows, the same for every row of the sheet.
const QString &headMarkup(const Worksheet &sheet, const slip::HeaderKey &key) {
  thread_local slip::HeaderKey keptKey;
  thread_local QString kept;
  if (key == keptKey && key.sheet != 0) return kept;
  auto shown = [&](int c) { return key.showEmail || c != key.emailColumn; };
  QString out;
  out.reserve(slip::EstimatedSize(qsizetype{key.headerRows} * key.columns, {}, {}));
  out +=
      u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>工资条</title></head>"
      u"<body><table border=\"1\">";
  for (int r = 1; r <= key.headerRows; ++r) {
    out += u"\r<tr>";
    slip::ForEachCellOfRow(sheet, r, key.columns, [&](int c, const slip::Cell &cell) {
      if (shown(c)) slip::AppendHeaderCell(out, cell, cell.area.columns, cell.area.rows, false);
    });
    out += u"\r</tr>";
  }
  kept = std::move(out);
  keptKey = key;
  return kept;
}
}  // namespace

QString BuildHorizontalSlip(const SpreadsheetInstance &excel, int firstDataRowNumber, int row,
                            const QStringList &footerLines, int emailColumnNumber, bool showEmail,
                            const QString &adText) {
  const Worksheet &sheet = excel.activeSheet();
  const int columns = excel.usedLastColumn();
  const int headerRows = std::max(0, firstDataRowNumber - 1);
  auto shown = [&](int c) { return showEmail || c != emailColumnNumber; };
  const QString &head = headMarkup(
      sheet, slip::MakeHeaderKey(sheet, headerRows, columns, emailColumnNumber, showEmail));

  QString out;
  out.reserve(head.size() + slip::EstimatedSize(columns, footerLines, adText));
  out += head;
  out += u"<tr>";
  slip::ForEachCellOfRow(sheet, row, columns, [&](int c, const slip::Cell &cell) {
    if (shown(c)) slip::AppendEmployeeCell(out, cell, cell.area.columns, cell.area.rows);
  });
  out += u"</tr></table><br><hr/>";
  slip::AppendTail(out, footerLines, adText);
  return out;
}
