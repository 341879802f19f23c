/*
 * Keeps one row per server id in inbox_position, holding the host, login, UID validity and last
 * UID read. The table is created only by the first save. A read before that finds no table and
 * returns a zero position, as does a row stored under another host or login.
 */
#include "InboxPositions.h"

#include "data/DbQuery.h"

namespace {
// Looks the table up in sqlite_master; a failed query counts as no table.
bool positionTableExists(DbQuery &query) {
  QString error;
  const bool found =
      query.open(QStringLiteral("select count(*) from sqlite_master where type='table' and "
                                "name='inbox_position'"),
                 error) &&
      query.field(0).toInt() > 0;
  query.close();
  return found;
}
}  // namespace

MailboxPosition ReadInboxPosition(DbQuery &query, int serverId, const QString &host,
                                  const QString &user) {
  MailboxPosition position;
  if (!positionTableExists(query)) return position;
  QString error;
  // The host compares without regard to case and the login exactly: a stored host differing only
  // in letter case still matches, a login differing in case does not.
  if (query.open(QStringLiteral("select host, username, uid_validity, last_uid from "
                                "inbox_position where server_id=") +
                     QString::number(serverId),
                 error) &&
      !query.eof() && query.field(0).toString().compare(host, Qt::CaseInsensitive) == 0 &&
      query.field(1).toString() == user) {
    position.uidValidity = query.field(2).toUInt();
    position.lastUid = query.field(3).toUInt();
  }
  query.close();
  return position;
}

bool SaveInboxPosition(DbQuery &query, int serverId, const StoredInboxPosition &stored,
                       QString &errorText) {
  // With server_id as primary key, insert or replace keeps one row per account, and each save
  // overwrites the last.
  if (!query.exec(QStringLiteral("create table if not exists inbox_position(server_id integer "
                                 "primary key, host varchar(100), username varchar(100), "
                                 "uid_validity integer, last_uid integer, checked_at datetime)"),
                  errorText) ||
      !query.prepare(QStringLiteral("insert or replace into inbox_position(server_id, host, "
                                    "username, uid_validity, last_uid, checked_at) values(:id, "
                                    ":host, :user, :validity, :uid, :at)"),
                     errorText))
    return false;
  query.bindValue(QStringLiteral(":id"), serverId);
  query.bindValue(QStringLiteral(":host"), stored.host);
  query.bindValue(QStringLiteral(":user"), stored.user);
  query.bindValue(QStringLiteral(":validity"), qint64(stored.position.uidValidity));
  query.bindValue(QStringLiteral(":uid"), qint64(stored.position.lastUid));
  // The same text format InboxCheck uses for sent_at.
  query.bindValue(QStringLiteral(":at"),
                  stored.checkedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  return query.execPrepared(errorText);
}
