#include <QFileInfo>

#include "CliCommands.h"
#include "CliOutput.h"
#include "CommandLine.h"
#include "data/Data.h"
#include "sending/BatchCheckStore.h"

// korvane-cli check --folder DIR: the check before sending over the stored batch, the same
// findings the conversion showed.
int RunCheckCommand(const QStringList &args) {
  CommandLine line(QStringLiteral("check"), QString(),
                   QStringLiteral("Lists what the check before sending finds in the batch of "
                                  "DIR/payslip.mdb, one line each: row (- for the worksheet), "
                                  "name and finding, separated by tabs. Exit status 0 when it "
                                  "finds nothing, 1 when it finds something, 2 on a usage or "
                                  "set-up error."));
  line.addFolder(QStringLiteral("program folder (default: the program's own)"));
  int status = 0;
  if (!line.parse(args, 0, 0, status)) return status;
  QString folder;
  if (!line.folderValue(folder, status)) return status;
  if (!QFileInfo::exists(PayslipDatabasePath(folder)))
    return Fail(QStringLiteral("no payslip.mdb in ") + folder);

  DbConnection connection;
  QString error;
  QList<BatchFinding> findings;
  if (!OpenPayslipDatabase(connection, folder, error) ||
      !CheckStoredBatch(connection, findings, error))
    return Fail(QStringLiteral("打开数据库错误：") + error);
  for (const BatchFinding &f : findings) WriteOut(FindingTabLine(f) + QLatin1Char('\n'));
  return findings.isEmpty() ? 0 : 1;
}
