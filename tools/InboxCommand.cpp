/*
 * Runs the inbox check over the accounts in a program folder's database and prints the outcome of
 * each account, with totals, as indented JSON. The exit status is 0 only when summary.allRead()
 * holds and 1 otherwise. A usage error, a missing database, a failed run or a run with no accounts
 * gives the failure status instead.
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
#include "sending/InboxCheck.h"

// korvane-cli inbox --folder DIR [--since DAYS]: the check of the sending accounts' inboxes the
// send window runs, its outcome as JSON.
int RunInboxCommand(const QStringList &args) {
  CommandLine line(QStringLiteral("inbox"));
  int status = 0;
  QString folder;
  if (!line.parse(args, 0, 0, status) || !line.folderValue(folder, status)) return status;
  // sinceDays stays 0 when --since is absent; a value that is given must be at least 1.
  int sinceDays = 0;
  if (line.isSet(QStringLiteral("since")) &&
      !line.intValue(QStringLiteral("since"), 1, sinceDays, status))
    return status;
  if (!QFileInfo::exists(PayslipDatabasePath(folder)))
    return Fail(QStringLiteral("no payslip.mdb in ") + folder);

  DbConnection connection;
  QString error;
  if (!OpenPayslipDatabase(connection, folder, error))
    return Fail(QStringLiteral("打开数据库错误：") + error);
  InboxCheck check(connection, Clock::instance());
  check.setSinceDays(sinceDays);
  InboxCheckSummary summary;
  if (!check.run(summary, error)) return Fail(error);
  // With no accounts there is nothing to list, so the summary text alone is reported as the
  // failure.
  if (summary.accounts.isEmpty()) return Fail(summary.text());

  // QJsonObject sorts its keys, so each account's members come out in alphabetical order, not in
  // the order written here.
  QJsonArray accounts;
  for (const InboxAccountOutcome &a : summary.accounts) {
    accounts.append(QJsonObject{{QStringLiteral("server_id"), a.serverId},
                                {QStringLiteral("account"), a.accountName},
                                {QStringLiteral("address"), a.address},
                                {QStringLiteral("ok"), a.ok},
                                {QStringLiteral("error"), a.errorText},
                                {QStringLiteral("messages_read"), a.messagesRead},
                                {QStringLiteral("bounced"), a.bounced},
                                {QStringLiteral("deferred"), a.deferred},
                                {QStringLiteral("confirmed"), a.confirmed},
                                {QStringLiteral("notes"), QJsonArray::fromStringList(a.notes)}});
  }
  const QJsonObject out{{QStringLiteral("accounts"), accounts},
                        {QStringLiteral("messages_read"), summary.messagesRead()},
                        {QStringLiteral("bounced"), summary.bounced()},
                        {QStringLiteral("deferred"), summary.deferred()},
                        {QStringLiteral("confirmed"), summary.confirmed()},
                        {QStringLiteral("summary"), summary.text()}};
  // The top level holds the per-account array beside the totals and text taken from summary.
  WriteOut(QJsonDocument(out).toJson(QJsonDocument::Indented));
  return summary.allRead() ? 0 : 1;
}
