#include <QFileInfo>

#include "CliCommands.h"
#include "CliOutput.h"
#include "CommandLine.h"
#include "data/Data.h"
#include "sending/BatchCheckStore.h"

// korvane-cli check --folder DIR: the check before sending over the stored batch, the same
// findings the conversion showed.
int RunCheckCommand(const QStringList &args) {
  CommandLine line(QStringLiteral("check"));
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
