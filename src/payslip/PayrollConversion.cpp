/*
 * Drives one workbook's conversion: a sheet is activated and its layout analysed, options are
 * built from that layout and the user's corrections, and one SheetConversion is prepared and then
 * run into the batch. Batch questions go through a PayslipBatch built on the shared query each
 * time, and the subject is written into the folder's Mass.ini. prepare must precede convert, since
 * convert uses the SheetConversion that prepare created.
 */
#include "PayrollConversion.h"

#include <algorithm>

#include "AdText.h"
#include "MassIniTitle.h"
#include "PayslipBatch.h"
#include "SlipOptionsIni.h"
#include "workbook/SpreadsheetInstance.h"
#include "workbook/WorkbookImport.h"

PayrollConversion::PayrollConversion(DbConnection &connection, QString folder,
                                     SpreadsheetInstance &workbook)
    : connection_(connection),
      folder_(std::move(folder)),
      workbook_(workbook),
      query_(connection) {}

PayrollConversion::~PayrollConversion() = default;

QList<int> PayrollConversion::addressSheets() { return FindAddressSheets(workbook_); }

bool PayrollConversion::selectSheet(int sheet, const QString &salaryFileName) {
  workbook_.activate(sheet);
  int emailColumn = 0;
  const int firstDataRow = FindFirstEmailCell(workbook_, emailColumn);
  // FindFirstEmailCell returns 0 when the sheet has no e-mail cell; the layout taken from an
  // earlier sheet then stays as it was.
  if (firstDataRow == 0) return false;
  takeLayout(firstDataRow, emailColumn, salaryFileName);
  return true;
}

int PayrollConversion::selectFirstAddressSheet(const QString &salaryFileName) {
  // Each sheet tried is activated in turn, so when 0 is returned the last worksheet is left
  // active.
  for (int sheet = 1; sheet <= workbook_.worksheetCount(); ++sheet)
    if (selectSheet(sheet, salaryFileName)) return sheet;
  return 0;
}

void PayrollConversion::takeLayout(int firstDataRow, int emailColumn,
                                   const QString &salaryFileName) {
  layout_ = AnalyseSheetLayout(workbook_, firstDataRow, emailColumn, salaryFileName);
}

int PayrollConversion::nameColumnOrDefault(int chosen) const {
  if (chosen > 0) return chosen;
  return layout_.NameColumnNumber > 0 ? layout_.NameColumnNumber : kDefaultNameColumn;
}

ConversionOptions PayrollConversion::layoutOptions(int firstDataRow, int nameColumn,
                                                   int emailColumn) const {
  ConversionOptions options;
  options.FirstDataRowNumber = firstDataRow > 0 ? firstDataRow : layout_.FirstDataRowNumber;
  options.MaxRowNumber = layout_.MaxRowNumber;
  options.EmailColumnNumber = emailColumn > 0 ? emailColumn : layout_.EmailColumnNumber;
  options.NameColumnNumber = nameColumnOrDefault(nameColumn);
  options.adText = ReadAdText(folder_);
  return options;
}

PayrollConversion::BatchChoice PayrollConversion::batchChoice() {
  PayslipBatch batch(query_);
  QString ignored;
  // A failed total counts as 0. With 10 payslips, 10 unsent gives Replace and 4 unsent gives Ask;
  // an empty table (0 and 0) gives Replace; only a failed unsent count gives Keep.
  const int total = std::max(0, batch.count(ignored));
  const int unsent = batch.unsentCount(ignored);
  if (unsent < 0) return BatchChoice::Keep;
  return unsent < total ? BatchChoice::Ask : BatchChoice::Replace;
}

int PayrollConversion::batchCount(QString &errorText) {
  return PayslipBatch(query_).count(errorText);
}

int PayrollConversion::unsentCount(QString &errorText) {
  return PayslipBatch(query_).unsentCount(errorText);
}

bool PayrollConversion::clearBatch(QString &errorText) {
  return PayslipBatch(query_).clear(errorText);
}

SheetConversion &PayrollConversion::prepare(const ConversionOptions &options) {
  // Resetting first frees the old conversion's statements before the new one prepares its own.
  sheetConversion_.reset();  // its statements go before the next one's
  sheetConversion_ = std::make_unique<SheetConversion>(workbook_, options, connection_);
  return *sheetConversion_;
}

bool PayrollConversion::convert(const ConversionProgress &progress, ConversionResult &result,
                                const BatchGate &gate) {
  return sheetConversion_->replaceBatch(progress, result, gate);
}

bool PayrollConversion::storeSubject(const QString &subject, const SlipOptions &slip,
                                     QString &errorText) {
  // The payslip options are written only when the title was.
  return WriteMassIniTitle(folder_, subject, errorText) &&
         SlipOptionsIni::write(folder_, slip, errorText);
}
