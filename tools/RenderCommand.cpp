/*
 * Renders one worksheet row's payslip to stdout. It reads the options and an optional footer file,
 * opens the workbook, and activates the chosen sheet. FindFirstEmailCell then yields both the
 * detected first data row and the e-mail column that the builders need. Sheet, first data row and
 * row are each checked against the workbook before anything is built. The vertical or horizontal
 * builder is then given the folder's ad text, and the workbook is closed before the document is
 * written as UTF-8.
 */
#include <QFile>

#include "CliCommands.h"
#include "CliInput.h"
#include "CliOutput.h"
#include "CommandLine.h"
#include "data/ProgramFolder.h"
#include "payslip/AdText.h"
#include "payslip/LayoutBounds.h"
#include "payslip/PayslipBuilder.h"
#include "workbook/SheetLayout.h"
#include "workbook/WorkbookAccess.h"

namespace {
// Sheet and row are 1-based, because parseOptions reads them with a minimum of 1.
struct RenderOptions {
  QString file;
  int sheet = 0;
  int row = 0;
  int firstDataRow = 0;  // 0: as detected
  bool vertical = false;
  bool showEmail = false;
  QString footerFile;
  QString folder;  // ends with '/'
};

bool parseOptions(const QStringList &args, RenderOptions &options, int &status) {
  CommandLine line(QStringLiteral("render"));
  if (!line.parse(args, 1, 1, status)) return false;
  // intValue alone would not force these two, so their presence is checked first.
  if (!line.isSet(QStringLiteral("sheet")) || !line.isSet(QStringLiteral("row"))) {
    status = line.usageError(QStringLiteral("--sheet and --row are required"));
    return false;
  }
  if (!line.intValue(QStringLiteral("sheet"), 1, options.sheet, status) ||
      !line.intValue(QStringLiteral("row"), 1, options.row, status) ||
      !line.intValue(QStringLiteral("first-data-row"), 1, options.firstDataRow, status) ||
      !line.folderValue(options.folder, status))
    return false;
  // parse was given 1 and 1 as bounds, so exactly one positional argument, the workbook file, is
  // present here.
  options.file = line.positional().first();
  options.vertical = line.isSet(QStringLiteral("vertical"));
  options.showEmail = line.isSet(QStringLiteral("show-email"));
  options.footerFile = line.value(QStringLiteral("footer"));
  return true;
}

}  // namespace

// korvane-cli render FILE --sheet N --row R ...: the payslip document of one row on stdout.
int RunRenderCommand(const QStringList &args) {
  RenderOptions options;
  int status = 0;
  if (!parseOptions(args, options, status)) return status;
  QString errorText;
  QStringList footer;
  if (!options.footerFile.isEmpty() && !ReadFooterArgument(options.footerFile, footer, errorText))
    return Fail(errorText);

  std::unique_ptr<SpreadsheetInstance> excel;
  if (!OpenWorkbook(options.file, excel, errorText)) return Fail(errorText);
  // Only the upper bound needs checking here, because intValue already rejected values below 1.
  if (options.sheet > excel->worksheetCount())
    return Fail(QStringLiteral("the workbook has %1 worksheets").arg(excel->worksheetCount()));
  excel->activate(options.sheet);
  int emailColumn = 0;
  // Also fills emailColumn; a return of 0 means no address was found on the sheet.
  const int detectedFirstRow = FindFirstEmailCell(*excel, emailColumn);
  if (detectedFirstRow == 0)
    return Fail(QStringLiteral("worksheet %1 holds no e-mail address").arg(options.sheet));
  // An explicit --first-data-row wins. For example, --first-data-row 5 uses 5 even when the first
  // address sits in row 3.
  const int firstDataRow = options.firstDataRow > 0 ? options.firstDataRow : detectedFirstRow;
  // Every row above the first data row is a header row: a row past the sheet would build
  // millions of empty ones.
  const QString outside = FirstDataRowOutOfRange(firstDataRow, excel->usedLastRow());
  if (!outside.isEmpty()) return Fail(QStringLiteral("--first-data-row: ") + outside);
  // A row outside the sheet's rows, or one without an address, is no employee's payslip.
  if (options.row > excel->usedLastRow())
    return Fail(QStringLiteral("row %1 lies below the last used row %2 of worksheet %3")
                    .arg(options.row)
                    .arg(excel->usedLastRow())
                    .arg(options.sheet));
  QString address;
  // The row must hold an address of its own, not merely lie inside the used range.
  if (!GetRowEmail(*excel, options.row, address))
    return Fail(QStringLiteral("row %1 of worksheet %2 holds no e-mail address")
                    .arg(options.row)
                    .arg(options.sheet));

  const QString adText = ReadAdText(options.folder);
  const QString document = options.vertical
                               ? BuildVerticalSlip(*excel, firstDataRow, options.row, footer,
                                                   emailColumn, options.showEmail, adText)
                               : BuildHorizontalSlip(*excel, firstDataRow, options.row, footer,
                                                     emailColumn, options.showEmail, adText);
  // The workbook is released before the document goes to stdout, so the output appears only after
  // the spreadsheet is closed.
  CloseWorkbook(excel.get());
  QuitWorkbookApp(excel);
  WriteOut(document.toUtf8());
  return 0;
}
