#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "CliCommands.h"
#include "CliOutput.h"
#include "CommandLine.h"
#include "data/Data.h"
#include "sending/SendResults.h"

namespace {
// The batch of the folder read through the results, or the exit status of why not.
bool readResults(const QString &folder, QList<BatchResult> &rows, int &status) {
  if (!QFileInfo::exists(PayslipDatabasePath(folder))) {
    status = Fail(QStringLiteral("no payslip.mdb in ") + folder);
    return false;
  }
  DbConnection connection;
  QString error;
  if (!OpenPayslipDatabase(connection, folder, error) ||
      !SendResults(connection).read(rows, error)) {
    status = Fail(QStringLiteral("打开数据库错误：") + error);
    return false;
  }
  return true;
}
}  // namespace

// korvane-cli status --folder DIR: every row of the batch with what became of its mail, for
// scripts and support.
int RunStatusCommand(const QStringList &args) {
  CommandLine line(QStringLiteral("status"));
  QList<BatchResult> rows;
  QString folder;
  int status = 0;
  if (!line.parse(args, 0, 0, status) || !line.folderValue(folder, status) ||
      !readResults(folder, rows, status))
    return status;
  QJsonArray list;
  for (const BatchResult &row : rows) {
    const SendResultRow &r = row.result;
    list.append(QJsonObject{
        {QStringLiteral("row"), row.row},
        {QStringLiteral("name"), r.name},
        {QStringLiteral("address"), r.address},
        {QStringLiteral("status"), DeliveryStatusName(r.status)},
        {QStringLiteral("reason"), r.reason},
        {QStringLiteral("time"),
         r.time.isValid() ? QJsonValue(r.time.toString(Qt::ISODate)) : QJsonValue()},
    });
  }
  WriteOut(QJsonDocument(QJsonObject{{QStringLiteral("summary"), SendResults::summary(rows)},
                                     {QStringLiteral("rows"), list}})
               .toJson(QJsonDocument::Indented));
  return 0;
}

// korvane-cli export --folder DIR --out FILE.xlsx [--only failed|bounced|unconfirmed]: the
// results as a workbook; the failed ones, corrected, import again as a new batch.
int RunExportCommand(const QStringList &args) {
  CommandLine line(QStringLiteral("export"));
  QString folder;
  int status = 0;
  if (!line.parse(args, 0, 0, status) || !line.folderValue(folder, status)) return status;
  const QString out = line.value(QStringLiteral("out"));
  if (out.isEmpty()) return line.usageError(QStringLiteral("missing --out FILE.xlsx"));
  SendResultsFilter filter = SendResultsFilter::All;
  if (line.isSet(QStringLiteral("only")) &&
      !SendResultsFilterFromName(line.value(QStringLiteral("only")), filter))
    return line.usageError(QStringLiteral("--only takes failed, bounced or unconfirmed"));
  QList<BatchResult> rows;
  if (!readResults(folder, rows, status)) return status;
  const QList<SendResultRow> kept = FilterSendResults(SendResults::resultRows(rows), filter);
  QString error;
  if (!WriteSendResultsWorkbook(out, kept, error)) return Fail(error);
  WriteOut(QString::number(kept.size()) + QLatin1Char('\n'));
  return 0;
}
