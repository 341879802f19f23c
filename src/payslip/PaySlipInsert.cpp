/*
 * Binds one worksheet row's display columns, address and row number to the payslip insert and
 * stores it with the document, given either as a QString or as UTF-8 bytes; both save overloads
 * share bindRow and bind only parameter 5 themselves.
 */
#include "PaySlipInsert.h"

#include "data/TextWidth.h"
#include "workbook/SheetLayout.h"
#include "workbook/SpreadsheetInstance.h"

namespace {
const QString kInsert = QStringLiteral(
    "insert into payslip(f1,f2,f3,email_address,html_str,row_number) values(?,?,?,?,?,?)");

// f1, f2 and f3 are varchar(50) display texts: a long remark is shown cut, not refused, since
// a refused row would stop the whole payroll there.
constexpr int kDisplayWidth = 50;
QString displayText(const QString &text) { return FirstCharacters(text, kDisplayWidth); }
}  // namespace

bool PaySlipInsert::bindRow(const SpreadsheetInstance &sheet, int row, int nameColumn,
                            const QString &address, QString &errorText) {
  // Runs for every row; a failed prepare stops the row before anything is bound.
  if (!statement_.prepare(kInsert, errorText)) return false;  // prepared once
  statement_.bindText(1, displayText(sheet.cellText(row, 1)));
  // A name column below 1 binds an empty text instead of reading the sheet.
  statement_.bindText(2,
                      nameColumn >= 1 ? displayText(sheet.cellText(row, nameColumn)) : QString());
  statement_.bindText(3, displayText(sheet.cellText(row, 3)));
  statement_.bindText(4, address);
  // Parameter 5, the document, is left to the save overloads.
  statement_.bindInt(6, row);
  return true;
}

bool PaySlipInsert::save(const SpreadsheetInstance &sheet, int row, int nameColumn,
                         const QString &address, const QString &document, QString &errorText) {
  if (!bindRow(sheet, row, nameColumn, address, errorText)) return false;
  statement_.bindText(5, document);
  return statement_.exec(errorText);
}

bool PaySlipInsert::save(const SpreadsheetInstance &sheet, int row, int nameColumn,
                         const QString &address, QByteArray documentUtf8, QString &errorText) {
  if (!bindRow(sheet, row, nameColumn, address, errorText)) return false;
  statement_.bindUtf8(5, std::move(documentUtf8));
  return statement_.exec(errorText);
}
