/*
 * Implements the archive subcommand. It checks the options and that the folder holds the payslip
 * database, then opens that database and reads it through one SendArchive. Without
 * --purge-older-than it prints the archived payslips and the recorded mails, both filtered by the
 * same month and name, as one indented JSON object. With it, it prints a report of the entries
 * older than the given number of years, and removes them only when --yes is also set. Every
 * failure returns early, with the status from the option parser or from Fail.
 */
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "CliCommands.h"
#include "CliOutput.h"
#include "CommandLine.h"
#include "data/Clock.h"
#include "data/Data.h"
#include "sending/SendArchive.h"

namespace {
// The report written for a purge run. purged is false when the entries were only counted, so one
// shape serves both the counting run and the removing run.
QJsonObject purgeJson(const ArchivePurge &purge, bool purged) {
  return QJsonObject{{QStringLiteral("before"), purge.before.toString(Qt::ISODate)},
                     {QStringLiteral("payslips"), purge.payslips},
                     {QStringLiteral("mails"), purge.mails},
                     {QStringLiteral("purged"), purged}};
}

// An invalid send time becomes JSON null rather than an empty or malformed date string.
QJsonValue timeJson(const QDateTime &time) {
  return time.isValid() ? QJsonValue(time.toString(Qt::ISODate)) : QJsonValue();
}
}  // namespace

// korvane-cli archive --folder DIR [--month YYYY-MM] [--name NAME]: the sent payslips and the
// record of mails; with --purge-older-than YEARS the entries older than that, removed only
// with --yes.
int RunArchiveCommand(const QStringList &args) {
  CommandLine line(QStringLiteral("archive"));
  QString folder;
  int status = 0;
  // Both parse and folderValue report failure through status, which then becomes the exit code
  // unchanged.
  if (!line.parse(args, 0, 0, status) || !line.folderValue(folder, status)) return status;
  ArchiveFilter filter{line.value(QStringLiteral("month")), line.value(QStringLiteral("name"))};
  // An absent month leaves the filter empty, which means every month; a month that is given must
  // pass IsArchiveMonth.
  if (!filter.month.isEmpty() && !IsArchiveMonth(filter.month))
    return line.usageError(QStringLiteral("--month takes YYYY-MM"));
  const bool purge = line.isSet(QStringLiteral("purge-older-than"));
  int years = SendArchive::kDefaultKeepYears;
  if (purge && !line.intValue(QStringLiteral("purge-older-than"), 1, years, status)) return status;
  if (!QFileInfo::exists(PayslipDatabasePath(folder)))
    return Fail(QStringLiteral("no payslip.mdb in ") + folder);

  DbConnection connection;
  QString error;
  if (!OpenPayslipDatabase(connection, folder, error))
    return Fail(QStringLiteral("打开数据库错误：") + error);
  SendArchive archive(connection);
  if (purge) {
    ArchivePurge counted;
    const QDate today = Clock::instance().today();
    const bool confirmed = line.isSet(QStringLiteral("yes"));
    // Both calls fill counted in the same way, so the printed report differs only in its purged
    // field.
    if (!(confirmed ? archive.purgeOlderThan(years, today, counted, error)
                    : archive.countOlderThan(years, today, counted, error)))
      return Fail(QStringLiteral("打开数据库错误：") + error);
    WriteOut(QJsonDocument(purgeJson(counted, confirmed)).toJson(QJsonDocument::Indented));
    // A count-only run still prints its report, then exits with 1 so a script can tell that
    // nothing was removed.
    if (confirmed) return 0;
    // Nothing is removed without the user's word.
    Fail(QStringLiteral("nothing removed: add --yes to remove these entries"));
    return 1;
  }

  QList<ArchivedPayslip> payslips;
  QList<RecordedMail> mails;
  if (!archive.payslips(filter, payslips, error) || !archive.mails(filter, mails, error))
    return Fail(QStringLiteral("打开数据库错误：") + error);
  QJsonArray payslipList;
  for (const ArchivedPayslip &p : payslips)
    payslipList.append(QJsonObject{{QStringLiteral("date"), p.date},
                                   {QStringLiteral("name"), p.name},
                                   {QStringLiteral("address"), p.address}});
  QJsonArray mailList;
  for (const RecordedMail &m : mails)
    mailList.append(QJsonObject{{QStringLiteral("time"), timeJson(m.sentAt)},
                                {QStringLiteral("name"), m.name},
                                {QStringLiteral("address"), m.recipient},
                                {QStringLiteral("account"), m.account},
                                {QStringLiteral("subject"), m.subject},
                                {QStringLiteral("status"), DeliveryStatusName(m.status)},
                                {QStringLiteral("reason"), m.reason}});
  WriteOut(QJsonDocument(QJsonObject{{QStringLiteral("payslips"), payslipList},
                                     {QStringLiteral("mails"), mailList}})
               .toJson(QJsonDocument::Indented));
  return 0;
}
