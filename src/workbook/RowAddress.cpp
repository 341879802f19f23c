/*
 * Scans one row of the active sheet for cells holding an address, and checks a chosen e-mail
 * column against the sheet's used columns.
 */
#include "RowAddress.h"

#include "CellText.h"
#include "EmailAddress.h"
#include "SpreadsheetInstance.h"
#include "TrimmedText.h"

RowAddress FindRowAddress(const SpreadsheetInstance &sheet, int row, int emailColumn) {
  RowAddress found;
  const Worksheet &ws = sheet.activeSheet();
  for (const Worksheet::Entry &e : ws.rowCells(row)) {
    if (e.value.type != CellValue::Type::Text) continue;
    const QString text = TrimmedText(CellValueText(ws, e.value));
    if (!HasEmailAddress(text)) continue;
    found.addressColumns << e.column;
    // The first address found is taken, and only the one in emailColumn replaces it. With
    // addresses in columns 2 and 5 and emailColumn 5, column 5 is taken; with emailColumn 3,
    // column 2 is.
    if (found.column == 0 || e.column == emailColumn) {
      found.text = text;
      found.column = e.column;
    }
  }
  return found;
}

QString EmailColumnProblem(const SpreadsheetInstance &sheet, int column) {
  const int last = sheet.usedLastColumn();
  if (column >= 1 && column <= last) return {};
  return QStringLiteral("电子邮件所在列必须在1到") + QString::number(last) +
         QStringLiteral("之间（工作表共") + QString::number(last) + QStringLiteral("列）");
}
