/*
 * Stores each sender account's inbox in account_imap, keyed by server_id, and converts security
 * values to and from their stored names. Reads first look for the table in sqlite_master, so a
 * database that never stored an inbox reads as empty instead of failing. Saving a set inbox
 * creates the table on demand, while saving an unset one deletes a row only when the table exists.
 * One query object is opened and closed in turn by each step.
 */
#include "AccountInbox.h"

#include "data/DbQuery.h"

namespace {
// This column order fixes the field indexes readInbox uses: 0 server_id, 1 host, 2 port, 3
// security, 4 username, 5 pwd.
const QString kColumns = QStringLiteral("server_id, host, port, security, username, pwd");

AccountInbox readInbox(const DbQuery &query) {
  AccountInbox inbox;
  inbox.host = query.field(1).toString();
  inbox.port = query.field(2).toInt();
  // An unknown or empty stored security falls back to TLS instead of failing the read.
  if (!InboxSecurityFromName(query.field(3).toString(), inbox.security))
    inbox.security = InboxSecurity::Tls;
  inbox.user = query.field(4).toString();
  inbox.password = query.field(5).toString();
  return inbox;
}
}  // namespace

QString InboxSecurityName(InboxSecurity security) {
  switch (security) {
    case InboxSecurity::Tls:
      return QStringLiteral("tls");
    case InboxSecurity::StartTls:
      return QStringLiteral("starttls");
    case InboxSecurity::Plain:
      return QStringLiteral("plain");
  }
  return QString();
}

bool InboxSecurityFromName(const QString &name, InboxSecurity &security) {
  for (InboxSecurity s : {InboxSecurity::Tls, InboxSecurity::StartTls, InboxSecurity::Plain}) {
    // The input is trimmed and lowercased first, so " TLS " reads as Tls.
    if (InboxSecurityName(s) == name.trimmed().toLower()) {
      security = s;
      return true;
    }
  }
  return false;
}

// 993 only for Tls; StartTls and Plain both give 143.
int DefaultInboxPort(InboxSecurity security) { return security == InboxSecurity::Tls ? 993 : 143; }

bool AccountInboxesExist(DbQuery &query) {
  QString error;
  const bool found =
      query.open(QStringLiteral("select count(*) from sqlite_master where type='table' and "
                                "name='account_imap'"),
                 error) &&
      query.field(0).toInt() > 0;
  query.close();
  return found;
}

AccountInbox ReadAccountInbox(DbQuery &query, int serverId) {
  // Reads every stored inbox and picks one; an id with no row gives a default-constructed, unset
  // inbox.
  return ReadAccountInboxes(query).value(serverId);
}

QHash<int, AccountInbox> ReadAccountInboxes(DbQuery &query) {
  QHash<int, AccountInbox> inboxes;
  if (!AccountInboxesExist(query)) return inboxes;
  QString error;
  if (query.open(QStringLiteral("select ") + kColumns + QStringLiteral(" from account_imap"),
                 error)) {
    for (; !query.eof(); query.next()) {
      const AccountInbox inbox = readInbox(query);
      // Rows with an empty host are skipped, so such an account reads as having no inbox.
      if (inbox.isSet()) inboxes.insert(query.field(0).toInt(), inbox);
    }
  }
  query.close();
  return inboxes;
}

bool SaveAccountInbox(DbQuery &query, int serverId, const AccountInbox &inbox, QString &errorText) {
  // An unset inbox means removal; with no table there is nothing to remove, so the call succeeds
  // without creating one.
  if (!inbox.isSet()) {
    if (!AccountInboxesExist(query)) return true;
    return query.exec(
        QStringLiteral("delete from account_imap where server_id=") + QString::number(serverId),
        errorText);
  }
  // insert or replace on the primary key server_id overwrites an earlier inbox of the same
  // account.
  if (!query.exec(QStringLiteral("create table if not exists account_imap(server_id integer "
                                 "primary key, host varchar(100), port integer, security "
                                 "varchar(16), username varchar(100), pwd varchar(100))"),
                  errorText) ||
      !query.prepare(QStringLiteral("insert or replace into account_imap(") + kColumns +
                         QStringLiteral(") values(:id, :host, :port, :security, :user, :pwd)"),
                     errorText))
    return false;
  query.bindValue(QStringLiteral(":id"), serverId);
  // Only the host is trimmed here; the user name and password are stored as given.
  query.bindValue(QStringLiteral(":host"), inbox.host.trimmed());
  query.bindValue(QStringLiteral(":port"), inbox.port);
  query.bindValue(QStringLiteral(":security"), InboxSecurityName(inbox.security));
  query.bindValue(QStringLiteral(":user"), inbox.user);
  query.bindValue(QStringLiteral(":pwd"), inbox.password);
  return query.execPrepared(errorText);
}
