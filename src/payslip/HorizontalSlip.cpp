#include <algorithm>

#include "PayslipBuilder.h"
#include "SlipPieces.h"
#include "workbook/SpreadsheetInstance.h"

QString BuildHorizontalSlip(const SpreadsheetInstance &excel, int firstDataRowNumber, int row,
                            const QStringList &footerLines, int emailColumnNumber, bool showEmail,
                            const QString &adText) {
  const Worksheet &sheet = excel.activeSheet();
  const int columns = excel.usedLastColumn();
  const int headerRows = std::max(0, firstDataRowNumber - 1);
  auto shown = [&](int c) { return showEmail || c != emailColumnNumber; };

  QString out;
  out.reserve(slip::EstimatedSize(qsizetype{headerRows + 1} * columns, footerLines, adText));
  out +=
      u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>工资条</title></head>"
      u"<body><table border=\"1\">";
  for (int r = 1; r <= headerRows; ++r) {
    out += u"\r<tr>";
    slip::ForEachCellOfRow(sheet, r, columns, [&](int c, const slip::Cell &cell) {
      if (shown(c)) slip::AppendHeaderCell(out, cell, cell.area.columns, cell.area.rows, false);
    });
    out += u"\r</tr>";
  }
  out += u"<tr>";
  slip::ForEachCellOfRow(sheet, row, columns, [&](int c, const slip::Cell &cell) {
    if (shown(c)) slip::AppendEmployeeCell(out, cell, cell.area.columns, cell.area.rows);
  });
  out += u"</tr></table><br><hr/>";
  slip::AppendTail(out, footerLines, adText);
  return out;
}
