/*
 * Reads sender accounts from smtp_server and runs one SMTP session through them. GetSMTPServerInfo
 * may first draw a server_id through the clock, then reads that row into an SmtpAccount and adds
 * the relay and CA file from ReadAccountOptions. SendEmailBySMTP copies an account's values onto
 * an SmtpClient and sends the message. The overloads without a query use DataModule1's shared
 * query and the global clock. The count helpers return 0 when their query fails.
 */
#include "MailOperations.h"

#include <algorithm>
#include <limits>

#include "SmtpClient.h"
#include "data/Clock.h"
#include "data/Data.h"
#include "mailservers/AccountOptions.h"

namespace {
const QString kQueryFailed = QStringLiteral("查询服务器信息失败！");
const QString kNotFound = QStringLiteral("没有找到邮件服务器信息");

int countOf(DbQuery &query, const QString &sql) {
  QString error;
  // The error text is dropped; a failed query counts as 0.
  if (!SqlOpen(sql, query, error)) return 0;
  return query.field(0).toInt();
}

// The random draw goes through the clock, so that a rotation can be replayed in tests.
bool drawServerId(DbQuery &query, Clock &clock, int &serverId) {
  QString error;
  if (!SqlOpenBound(QStringLiteral("SELECT server_id FROM smtp_server ORDER BY server_id"), {},
                    query, error))
    return false;
  // The draw is an index in [0, count) over rows in server_id order. With three accounts,
  // randomBelow(3) returning 2 means two next() calls, landing on the third server_id.
  const int count = query.recordCount();
  if (count <= 0) return false;
  const int pick = clock.randomBelow(count);
  for (int i = 0; i < pick; ++i) query.next();
  // Guards a recordCount larger than the rows actually read, which would otherwise leave the query
  // past its end.
  if (query.eof()) return false;
  serverId = query.field(0).toInt();
  return true;
}
}  // namespace

bool GetSMTPServerInfo(int serverId, bool random, SmtpAccount &account, QString &errorText) {
  return GetSMTPServerInfo(DataModule1->ADOQueryAccessComm, Clock::instance(), serverId, random,
                           account, errorText);
}

bool GetSMTPServerInfo(DbQuery &query, Clock &clock, int serverId, bool random,
                       SmtpAccount &account, QString &errorText) {
  // The drawn id replaces the argument and is then looked up like an explicit one; having no
  // accounts to draw from reports the same text as a failed query.
  if (random && !drawServerId(query, clock, serverId)) {
    errorText = kQueryFailed;
    return false;
  }
  QString error;
  if (!SqlOpenBound(QStringLiteral("SELECT server_id, server_name,host,username, pwd, port, "
                                   "login,emailaddress FROM smtp_server where server_id=?"),
                    {serverId}, query, error)) {
    errorText = kQueryFailed;
    return false;
  }
  if (query.eof()) {
    errorText = kNotFound;
    return false;
  }
  // Filled locally and copied out only at the end, so a failure leaves the caller's account
  // untouched.
  SmtpAccount found;
  found.host = query.fieldByName(QStringLiteral("host")).toString();
  found.username = query.fieldByName(QStringLiteral("username")).toString();
  found.pwd = query.fieldByName(QStringLiteral("pwd")).toString();
  // A stored value beyond 32 bits must not wrap into a valid port; the send refuses it.
  const qint64 port = query.fieldByName(QStringLiteral("port")).toLongLong();
  // A stored 4294967321 (2^32 + 25) would truncate to 25, a valid port; clamped it becomes INT_MAX
  // and the send rejects it.
  found.port = int(
      std::clamp<qint64>(port, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  found.login = query.fieldByName(QStringLiteral("login")).toBool();
  found.emailAddress = query.fieldByName(QStringLiteral("emailaddress")).toString();
  found.serverId = query.fieldByName(QStringLiteral("server_id")).toInt();
  found.serverName = query.fieldByName(QStringLiteral("server_name")).toString();
  // Every field of the row is read before this call, because the same query is handed on and may
  // be reused for the options.
  const AccountOptions options = ReadAccountOptions(query, found.serverId);
  found.relay = options.relay;
  found.caFile = options.caFile;
  account = found;
  return true;
}

bool SendEmailBySMTP(SmtpClient &client, const MimeMessage &message, const QString &host,
                     const QString &username, const QString &password, int port, bool login,
                     QString &errorText) {
  client.Host = host;
  client.Username = username;
  client.Password = password;
  client.Port = port;
  // A cleared login flag sends with no authentication at all.
  client.AuthenticationType =
      login ? SmtpClient::Authentication::Login : SmtpClient::Authentication::None;
  return client.send(message, errorText);
}

int GetSMTPServerCount() { return GetSMTPServerCount(DataModule1->ADOQueryAccessComm); }

int GetSMTPServerCount(DbQuery &query) {
  return countOf(query, QStringLiteral("SELECT count(*) FROM smtp_server"));
}

int GetTodaySendCount() { return GetTodaySendCount(DataModule1->ADOQueryAccessComm); }

int GetTodaySendCount(DbQuery &query) {
  // send_time holds date('now','localtime') from the column default, so compare with the same.
  return countOf(query, QStringLiteral("select count(*) from slip where send_status=true and "
                                       "send_time=date('now','localtime')"));
}
