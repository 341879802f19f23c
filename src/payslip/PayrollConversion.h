#pragma once

#include <QList>
#include <QString>
#include <memory>

#include "SheetConversion.h"
#include "data/DbQuery.h"
#include "workbook/SheetLayout.h"

class DbConnection;
class SpreadsheetInstance;
struct SlipOptions;

// The conversion of a payroll workbook into the payslip batch, as the conversion window and
// korvane-cli convert both run it: find the worksheets with addresses, take the layout of one
// with its defaults, decide whether the batch in the table is kept or replaced, convert with
// progress and store the subject beside the batch. The faces only ask and report.
class PayrollConversion {
 public:
  // The name column when the sheet has no "姓名" header and the user named none.
  static constexpr int kDefaultNameColumn = 2;

  PayrollConversion(DbConnection &connection, QString folder, SpreadsheetInstance &workbook);
  ~PayrollConversion();

  const QString &folder() const { return folder_; }
  SpreadsheetInstance &workbook() const { return workbook_; }

  // The worksheets that hold an address, in workbook order; the last one stays active.
  QList<int> addressSheets();
  // Activates the worksheet (1-based) and takes its layout; false when it holds no address.
  bool selectSheet(int sheet, const QString &salaryFileName);
  // Selects the first worksheet that holds an address and returns its index; 0 when none does.
  int selectFirstAddressSheet(const QString &salaryFileName);
  // The layout of the active worksheet from an e-mail cell already found (the import's).
  void takeLayout(int firstDataRow, int emailColumn, const QString &salaryFileName);
  const SheetLayout &layout() const { return layout_; }

  // The chosen name column, else the one the layout found, else kDefaultNameColumn.
  int nameColumnOrDefault(int chosen) const;
  // The conversion options of the layout with the user's corrections (0: the layout's value,
  // the name column by nameColumnOrDefault) and the advertisement block of the folder; style,
  // footer and payslip options stay at their defaults for the caller to set.
  ConversionOptions layoutOptions(int firstDataRow = 0, int nameColumn = 0,
                                  int emailColumn = 0) const;

  // What to do with the batch in the table before a new conversion of the same sheet.
  enum class BatchChoice {
    Replace,  // nothing of it was sent, or all of it
    Ask,      // part of it was sent: the user may go on with it
    Keep,     // it cannot be read: leave it as it is
  };
  BatchChoice batchChoice();
  // The payslips of the batch in the table, -1 with the error text.
  int batchCount(QString &errorText);
  int unsentCount(QString &errorText);
  bool clearBatch(QString &errorText);

  // The conversion of the active worksheet with these options, for its first payslip's size
  // and its check before anything is stored; replaces an earlier one.
  SheetConversion &prepare(const ConversionOptions &options);
  // Converts with progress into a new batch in place of the old one (SheetConversion's
  // replaceBatch); prepare comes first.
  bool convert(const ConversionProgress &progress, ConversionResult &result,
               const BatchGate &gate = nullptr);
  // The batch's subject and payslip options into the folder's Mass.ini: a pass continued after
  // a crash must not take an older subject.
  bool storeSubject(const QString &subject, const SlipOptions &slip, QString &errorText);

 private:
  DbConnection &connection_;
  QString folder_;
  SpreadsheetInstance &workbook_;
  DbQuery query_;
  SheetLayout layout_;
  std::unique_ptr<SheetConversion> sheetConversion_;
};
