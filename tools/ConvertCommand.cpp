/*
 * Converts one worksheet into a program folder's payslip database from the command line. Options
 * are parsed into ConvertOptions, the workbook is opened, and a sheet is chosen through
 * PayrollConversion. Each row and column the user gave is then checked against the sheet before a
 * conversion is prepared. The size guard and the batch check can refuse the run before anything is
 * stored; only after them does convert replace the batch and storeSubject write the subject.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

#include "CliCommands.h"
#include "CliInput.h"
#include "CliOutput.h"
#include "CommandLine.h"
#include "SlipOptionArgs.h"
#include "data/Data.h"
#include "payslip/FooterFile.h"
#include "payslip/LayoutBounds.h"
#include "payslip/MailText.h"
#include "payslip/PayrollConversion.h"
#include "workbook/RowAddress.h"
#include "workbook/SheetLayout.h"
#include "workbook/WorkbookAccess.h"
#include "workbook/WorkbookImport.h"

namespace {
// A zero number here means the option was not given, since intValue keeps the default and accepts
// only 1 or more.
struct ConvertOptions {
  QString file;
  QString folder;  // ends with '/'
  int sheet = 0;   // 0: the first that holds an address
  int firstDataRow = 0;
  int nameColumn = 0;
  int emailColumn = 0;  // 0: as detected
  bool acceptWarnings = false;
  bool vertical = false;
  bool showEmail = false;
  QString footerFile;
  // subjectSet tells an explicit, possibly empty --subject apart from no option at all, which
  // falls back to the sheet's title.
  bool subjectSet = false;
  QString subject;
  bool allowLarge = false;
  bool timings = false;
  SlipOptions slip;
};

bool parseOptions(const QStringList &args, ConvertOptions &options, int &status) {
  CommandLine line(QStringLiteral("convert"));
  // Exactly one positional argument, the workbook file. The chain below stops at the first failing
  // option and keeps its status.
  if (!line.parse(args, 1, 1, status)) return false;
  if (!line.intValue(QStringLiteral("sheet"), 1, options.sheet, status) ||
      !line.intValue(QStringLiteral("first-data-row"), 1, options.firstDataRow, status) ||
      !line.intValue(QStringLiteral("name-col"), 1, options.nameColumn, status) ||
      !line.intValue(QStringLiteral("email-col"), 1, options.emailColumn, status) ||
      !line.folderValue(options.folder, status))
    return false;
  options.file = line.positional().first();
  options.vertical = line.isSet(QStringLiteral("vertical"));
  options.showEmail = line.isSet(QStringLiteral("show-email"));
  options.footerFile = line.value(QStringLiteral("footer"));
  options.subjectSet = line.isSet(QStringLiteral("subject"));
  options.subject = line.value(QStringLiteral("subject"));
  options.allowLarge = line.isSet(QStringLiteral("allow-large"));
  options.acceptWarnings = line.isSet(QStringLiteral("accept-warnings"));
  options.timings = line.isSet(QStringLiteral("timings"));
  return ReadSlipOptionArgs(line, options.slip, status);
}

bool readFooter(const ConvertOptions &options, QStringList &lines, QString &errorText) {
  // Without --footer the lines come from the program folder's own footer file, and this path
  // reports no failure.
  if (options.footerFile.isEmpty()) {
    lines = ReadFooterFile(options.folder);
    return true;
  }
  return ReadFooterArgument(options.footerFile, lines, errorText);
}

// Converts nanoseconds to milliseconds: 2500000 ns gives 2.5.
double ms(qint64 ns) { return static_cast<double>(ns) / 1e6; }

QString findingsText(const QList<BatchFinding> &findings) {
  QString text;
  for (const BatchFinding &f : findings) text += FindingTabLine(f) + QLatin1Char('\n');
  return text;
}
}  // namespace

// korvane-cli convert FILE --folder DIR ...: the conversion window's command without the window.
int RunConvertCommand(const QStringList &args) {
  ConvertOptions options;
  int status = 0;
  if (!parseOptions(args, options, status)) return status;
  QString errorText;
  QStringList footer;
  if (!readFooter(options, footer, errorText)) return Fail(errorText);
  // mkpath also succeeds for a folder that already exists, so only a folder that cannot be created
  // stops the run here.
  if (!QDir().mkpath(options.folder))
    return Fail(QStringLiteral("cannot create the folder ") + options.folder);

  QElapsedTimer clock;
  clock.start();
  std::unique_ptr<SpreadsheetInstance> excel;
  if (!OpenWorkbook(options.file, excel, errorText)) return Fail(errorText);
  const qint64 readNs = clock.nsecsElapsed();

  // One clock is restarted for each stage, so readNs covers only opening the workbook and
  // analysisNs only choosing the sheet.
  clock.start();
  // Sheet numbers start at 1. A value of 0 never fails this test and means the first sheet that
  // holds an address.
  if (options.sheet > excel->worksheetCount())
    return Fail(QStringLiteral("the workbook has %1 worksheets").arg(excel->worksheetCount()));
  DbConnection connection;
  PayrollConversion payroll(connection, options.folder, *excel);
  const QString salaryFileName = SalaryFileBaseName(options.file);
  if (options.sheet > 0) {
    if (!payroll.selectSheet(options.sheet, salaryFileName))
      return Fail(QStringLiteral("worksheet %1 holds no e-mail address").arg(options.sheet));
  } else if (payroll.selectFirstAddressSheet(salaryFileName) == 0) {
    return Fail(
        QStringLiteral("没有发现打开的电子表格内含有具有电子邮箱地址的工资表格，无法继续。"));
  }
  const SheetLayout &layout = payroll.layout();
  const qint64 analysisNs = clock.nsecsElapsed();

  // A row or column outside the used range would convert nothing (or read nothing) silently.
  if (options.firstDataRow > 0) {
    // The row is checked against the layout's last row, the name column against the workbook's
    // used last column; a non-empty text is the reason.
    const QString outside = FirstDataRowOutOfRange(options.firstDataRow, layout.MaxRowNumber);
    if (!outside.isEmpty()) return Fail(QStringLiteral("--first-data-row: ") + outside);
  }
  if (options.nameColumn > 0) {
    const QString outside = NameColumnOutOfRange(options.nameColumn, excel->usedLastColumn());
    if (!outside.isEmpty()) return Fail(QStringLiteral("--name-col: ") + outside);
  }

  ConversionOptions conversionOptions =
      payroll.layoutOptions(options.firstDataRow, options.nameColumn, options.emailColumn);
  // Only an explicit --email-col marks the column as chosen, while the problem check that follows
  // applies to whichever column the options hold.
  conversionOptions.emailColumnChosen = options.emailColumn > 0;
  const QString columnProblem = EmailColumnProblem(*excel, conversionOptions.EmailColumnNumber);
  if (!columnProblem.isEmpty()) return Fail(QStringLiteral("--email-col: ") + columnProblem);
  conversionOptions.vertical = options.vertical;
  conversionOptions.showEmail = options.showEmail;
  conversionOptions.footerLines = footer;
  const QString slipProblem = SlipOptionColumnProblem(options.slip, excel->usedLastColumn());
  if (!slipProblem.isEmpty()) return Fail(slipProblem);
  conversionOptions.slip = options.slip;
  // Template fields missing from the header only produce a warning on stderr; the conversion goes
  // on.
  if (!options.slip.mailText.isEmpty()) {
    const QStringList unknown =
        MailTextTemplate(options.slip.mailText, *excel, conversionOptions.FirstDataRowNumber)
            .unknownFields();
    if (!unknown.isEmpty())
      std::fprintf(stderr, "%s\n",
                   qPrintable(QStringLiteral("邮件正文中的字段在表头中找不到，将原样保留：") +
                              unknown.join(QStringLiteral("、"))));
  }

  clock.start();
  // The database opens only here, after every check that needs nothing but the workbook.
  if (!OpenPayslipDatabase(connection, options.folder, errorText))
    return Fail(QStringLiteral("打开数据库错误：") + errorText);
  SheetConversion &conversion = payroll.prepare(conversionOptions);
  // Only the first payslip's size is compared with kLargePayslipBytes; the question's '\r' breaks
  // become '\n' for a terminal.
  if (!options.allowLarge) {
    const qsizetype bytes = conversion.firstPayslipBytes();
    if (bytes > kLargePayslipBytes)
      return Fail(LargePayslipQuestion(*excel, conversionOptions.FirstDataRowNumber, bytes)
                      .replace(QLatin1Char('\r'), QLatin1Char('\n')) +
                  QStringLiteral("\n(--allow-large converts anyway)"));
  }
  // The check comes before the batch is touched: a refused conversion leaves it as it was.
  QList<BatchFinding> findings;
  if (!conversion.check(findings, errorText))
    return Fail(QStringLiteral("打开数据库错误：") + errorText);
  const qint64 checkNs = clock.nsecsElapsed();
  // Findings that need confirmation refuse the run unless --accept-warnings is given; the other
  // findings are still printed after success.
  if (NeedsConfirmation(findings) && !options.acceptWarnings) {
    return Fail(QStringLiteral("发送前检查发现以下问题，未转换：\n") + findingsText(findings) +
                QStringLiteral("(--accept-warnings converts anyway)"));
  }
  // The old batch goes in the transaction that stores the new one: a failure keeps it whole.
  ConversionResult result;
  if (!payroll.convert(nullptr, result)) {
    // A refusal passes its own text unchanged; a failure to empty the old batch and any other
    // store failure each get their own prefix.
    if (result.refused) return Fail(result.errorText);
    if (result.emptyingFailed) return Fail(QStringLiteral("清空数据库错误：") + result.errorText);
    return Fail(QStringLiteral("发生系统错误！无法写入发送数据库,无法发送邮件！") +
                result.errorText);
  }
  // A given --subject wins even when empty, over the title the layout found.
  const QString subject = options.subjectSet ? options.subject : layout.MailTitle;
  if (!payroll.storeSubject(subject, options.slip, errorText))
    return Fail(QStringLiteral("cannot write Mass.ini: ") + errorText);
  CloseWorkbook(excel.get());
  QuitWorkbookApp(excel);

  WriteOut(ConversionSummaryText(result.rowCount, result.rowsWithoutAddress, result.invalidRows) +
           PdfPasswordSummaryText(result.rowsWithoutPassword) + QLatin1Char('\n'));
  WriteOut(findingsText(findings));
  // Timings go to stderr, apart from the summary on stdout; the build and store times come from
  // the conversion result.
  if (options.timings) {
    std::fprintf(stderr,
                 "read %.1f ms, analysis %.1f ms, check %.1f ms, build %.1f ms, store %.1f ms\n",
                 ms(readNs), ms(analysisNs), ms(checkNs), ms(result.buildNs), ms(result.storeNs));
  }
  return 0;
}
