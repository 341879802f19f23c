/*
 * Implements "account add" and "account list" over the payslip database of a folder. add checks
 * every option (inbox, CA file, required fields, ports, limits, host) before opening the database.
 * It then inserts the account, takes the new id from last_insert_rowid, and stores limits, options
 * and inbox in side tables only when they hold something, printing the id. list turns the
 * smtp_server rows into JSON objects and merges in each side table's data when that table exists,
 * printing the result as indented JSON.
 */
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "CliCommands.h"
#include "CliInput.h"
#include "CliOutput.h"
#include "CommandLine.h"
#include "data/Clock.h"
#include "data/Data.h"
#include "mailservers/AccountInbox.h"
#include "mailservers/AccountInsert.h"
#include "mailservers/AccountLimits.h"
#include "mailservers/AccountOptions.h"
#include "mailservers/SmtpHostName.h"
#include "sending/MailLedger.h"

namespace {
// --imap-host H [--imap-port P] [--imap-tls | --imap-starttls | --imap-plain] [--imap-user U]:
// the inbox of the account; the port follows the security unless given.
bool readInboxOptions(CommandLine &line, AccountInbox &inbox, int &status) {
  // Counts the security flags so that more than one is refused. Only when exactly one is set does
  // the chosen security survive.
  int securities = 0;
  for (InboxSecurity security :
       {InboxSecurity::Tls, InboxSecurity::StartTls, InboxSecurity::Plain}) {
    if (line.isSet(QStringLiteral("imap-") + InboxSecurityName(security))) {
      inbox.security = security;
      ++securities;
    }
  }
  const bool host = line.isSet(QStringLiteral("imap-host"));
  if (securities > 1) {
    status =
        line.usageError(QStringLiteral("choose one of --imap-tls, --imap-starttls, --imap-plain"));
    return false;
  }
  // A port, user, password-from-stdin or security flag without --imap-host is a usage error; the
  // securities test repeats on each pass with the same result.
  for (const char *other : {"imap-port", "imap-user", "imap-password-stdin"}) {
    if (!host && (line.isSet(QLatin1String(other)) || securities > 0)) {
      status = line.usageError(QStringLiteral("the inbox options need --imap-host"));
      return false;
    }
  }
  if (!host) return true;
  inbox.host = line.value(QStringLiteral("imap-host"));
  if (!IsValidSmtpHost(inbox.host)) {
    status = Fail(InvalidHostText(inbox.host));
    return false;
  }
  // The default port follows the chosen security unless --imap-port replaces it. intValue sets
  // only the lower bound of 1, so a value such as 70000 passes it and is refused by the check
  // below.
  inbox.port = DefaultInboxPort(inbox.security);
  if (line.isSet(QStringLiteral("imap-port")) &&
      !line.intValue(QStringLiteral("imap-port"), 1, inbox.port, status))
    return false;
  if (inbox.port > 65535) {
    status = line.usageError(QStringLiteral("not a port: ") + QString::number(inbox.port));
    return false;
  }
  inbox.user = line.value(QStringLiteral("imap-user"));
  return true;
}
}  // namespace

// Returns the process status: 0 after printing the new server id, otherwise the status from the
// usage error or failure.
int RunAccountAddCommand(const QStringList &args) {
  CommandLine line(QStringLiteral("account add"));
  int status = 0;
  QString folder;
  if (!line.parse(args, 0, 0, status) || !line.folderValue(folder, status)) return status;
  AccountOptions accountOptions;
  accountOptions.relay = line.isSet(QStringLiteral("relay"));
  if (line.isSet(QStringLiteral("ca-file"))) {
    // Stored as an absolute path so that later reads do not depend on the working directory at the
    // time of this call.
    accountOptions.caFile = QFileInfo(line.value(QStringLiteral("ca-file"))).absoluteFilePath();
    if (!QFileInfo(accountOptions.caFile).isReadable())
      return line.usageError(QStringLiteral("cannot read ") + accountOptions.caFile);
  }
  AccountInbox inbox;
  // Inbox options are checked before the required ones, so an inbox error is reported first.
  if (!readInboxOptions(line, inbox, status)) return status;
  for (const char *required : {"name", "host", "port", "from"}) {
    if (!line.isSet(QLatin1String(required)))
      return line.usageError(QStringLiteral("--%1 is required").arg(QLatin1String(required)));
  }
  int port = 0;
  if (!line.intValue(QStringLiteral("port"), 1, port, status)) return status;
  AccountLimits limits;
  if ((line.isSet(QStringLiteral("daily-limit")) &&
       !line.intValue(QStringLiteral("daily-limit"), 0, limits.dailyLimit, status)) ||
      (line.isSet(QStringLiteral("min-interval")) &&
       !line.intValue(QStringLiteral("min-interval"), 0, limits.minIntervalSeconds, status)))
    return status;
  // intValue sets only the lower bound of 1, so the upper port bound is checked here.
  if (port > 65535) return line.usageError(QStringLiteral("not a port: ") + QString::number(port));
  // Refused before the folder gets a database, with the account windows' reason.
  const QString host = line.value(QStringLiteral("host"));
  if (!IsValidSmtpHost(host)) return Fail(InvalidHostText(host));

  AccountFields fields;
  fields.serverName = line.value(QStringLiteral("name"));
  fields.host = host;
  fields.email = line.value(QStringLiteral("from"));
  // Without --user, the login name is the --from address.
  fields.loginName =
      line.isSet(QStringLiteral("user")) ? line.value(QStringLiteral("user")) : fields.email;
  fields.portText = QString::number(port);
  fields.needLogin = !line.isSet(QStringLiteral("no-login"));
  // When both password flags are given, stdin supplies the SMTP password on the first line and the
  // IMAP password on the next.
  if (line.isSet(QStringLiteral("password-stdin"))) {
    const std::optional<QString> password = ReadStdinLine();
    if (!password) return Fail(QStringLiteral("cannot read stdin"));
    fields.password = *password;
  }
  if (line.isSet(QStringLiteral("imap-password-stdin"))) {
    const std::optional<QString> password = ReadStdinLine();
    if (!password) return Fail(QStringLiteral("cannot read stdin"));
    inbox.password = *password;
  }

  DbConnection connection;
  DbQuery query(connection);
  QString error;
  if (!OpenPayslipDatabase(connection, folder, error))
    return Fail(QStringLiteral("打开数据库错误：") + error);
  if (!SaveNewAccount(fields, query, error)) return Fail(error);
  // last_insert_rowid on this connection yields the id of the row SaveNewAccount has just
  // inserted. The query is closed before it is reused for the side tables.
  if (!SqlOpen(QStringLiteral("select last_insert_rowid()"), query, error)) return Fail(error);
  const int serverId = query.field(0).toInt();
  query.close();
  // Limits go into a table of our own, made only when an account has one.
  if (!limits.isEmpty() && !SaveAccountLimits(query, serverId, limits, error)) return Fail(error);
  // Options and inbox follow the same rule as the limits: nothing is written for an account that
  // has none.
  if (!accountOptions.isEmpty() && !SaveAccountOptions(query, serverId, accountOptions, error))
    return Fail(error);
  if (inbox.isSet() && !SaveAccountInbox(query, serverId, inbox, error)) return Fail(error);
  WriteOut(QString::number(serverId) + QLatin1Char('\n'));
  return 0;
}

int RunAccountListCommand(const QStringList &args) {
  CommandLine line(QStringLiteral("account list"));
  int status = 0;
  QString folder;
  if (!line.parse(args, 0, 0, status) || !line.folderValue(folder, status)) return status;
  // A folder without the database file is refused before any connection is opened.
  if (!QFileInfo::exists(PayslipDatabasePath(folder)))
    return Fail(QStringLiteral("no payslip.mdb in ") + folder);

  DbConnection connection;
  DbQuery query(connection);
  QString error;
  if (!OpenPayslipDatabase(connection, folder, error) ||
      !SqlOpen(QStringLiteral("select server_id,server_name,host,port,username,login,"
                              "emailaddress,email_type from smtp_server order by server_id"),
               query, error))
    return Fail(QStringLiteral("打开数据库错误：") + error);
  QJsonArray accounts;
  // Each row becomes one object, with fields read by position in the order of the select list.
  for (; !query.eof(); query.next()) {
    accounts.append(QJsonObject{
        {QStringLiteral("server_id"), query.field(0).toInt()},
        {QStringLiteral("server_name"), query.field(1).toString()},
        {QStringLiteral("host"), query.field(2).toString()},
        {QStringLiteral("port"), query.field(3).toInt()},
        {QStringLiteral("username"), query.field(4).toString()},
        {QStringLiteral("login"), query.field(5).toBool()},
        {QStringLiteral("emailaddress"), query.field(6).toString()},
        {QStringLiteral("email_type"), query.field(7).toInt()},
    });
  }
  query.close();
  // The limits and today's count, once the folder keeps them.
  DbQuery ledger(connection);
  if (AccountLimitsExist(ledger)) {
    const QHash<int, AccountLimits> limits = ReadAccountLimits(ledger);
    for (qsizetype i = 0; i < accounts.size(); ++i) {
      QJsonObject account = accounts.at(i).toObject();
      const int id = account.value(QStringLiteral("server_id")).toInt();
      // value() gives a default AccountLimits to an account with no limits row. sent_today counts
      // that account's mails for the clock's current day.
      const AccountLimits l = limits.value(id);
      account.insert(QStringLiteral("daily_limit"), l.dailyLimit);
      account.insert(QStringLiteral("min_interval"), l.minIntervalSeconds);
      account.insert(QStringLiteral("sent_today"),
                     MailsSentOn(ledger, id, Clock::instance().today()));
      accounts.replace(i, account);
    }
  }
  if (AccountOptionsExist(ledger)) {
    for (qsizetype i = 0; i < accounts.size(); ++i) {
      QJsonObject account = accounts.at(i).toObject();
      const AccountOptions o =
          ReadAccountOptions(ledger, account.value(QStringLiteral("server_id")).toInt());
      account.insert(QStringLiteral("relay"), o.relay);
      account.insert(QStringLiteral("ca_file"), o.caFile);
      accounts.replace(i, account);
    }
  }
  if (AccountInboxesExist(ledger)) {
    const QHash<int, AccountInbox> inboxes = ReadAccountInboxes(ledger);
    for (qsizetype i = 0; i < accounts.size(); ++i) {
      QJsonObject account = accounts.at(i).toObject();
      // An account without an inbox row gets no imap key. own_password reports only whether a
      // password is stored, never the password itself.
      const auto inbox = inboxes.constFind(account.value(QStringLiteral("server_id")).toInt());
      if (inbox == inboxes.constEnd()) continue;
      account.insert(QStringLiteral("imap"),
                     QJsonObject{{QStringLiteral("host"), inbox->host},
                                 {QStringLiteral("port"), inbox->port},
                                 {QStringLiteral("security"), InboxSecurityName(inbox->security)},
                                 {QStringLiteral("username"), inbox->user},
                                 {QStringLiteral("own_password"), !inbox->password.isEmpty()}});
      accounts.replace(i, account);
    }
  }
  WriteOut(QJsonDocument(accounts).toJson(QJsonDocument::Indented));
  return 0;
}
