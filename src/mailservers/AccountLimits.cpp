/*
 * Keeps each account's sending limits in account_limit, one row per server id. The table is
 * created only when a limit is first saved. Every read therefore first asks the database catalogue
 * whether the table exists, and a missing table reads as no limits at all.
 */
#include "AccountLimits.h"

#include "data/DbQuery.h"

bool EnsureAccountLimitTable(DbQuery &query, QString &errorText) {
  return query.exec(QStringLiteral("create table if not exists account_limit(server_id integer "
                                   "primary key, daily_limit integer, min_interval integer)"),
                    errorText);
}

bool AccountLimitsExist(DbQuery &query) {
  QString error;
  // The error text is dropped, so a failed look-up counts as no table.
  const bool found =
      query.open(QStringLiteral("select count(*) from sqlite_master where type='table' and "
                                "name='account_limit'"),
                 error) &&
      query.field(0).toInt() > 0;
  query.close();
  return found;
}

QHash<int, AccountLimits> ReadAccountLimits(DbQuery &query) {
  QHash<int, AccountLimits> limits;
  if (!AccountLimitsExist(query)) return limits;
  QString error;
  if (!query.open(QStringLiteral("select server_id, daily_limit, min_interval from account_limit"),
                  error))
    return limits;
  for (; !query.eof(); query.next()) {
    AccountLimits l;
    l.dailyLimit = query.field(1).toInt();
    l.minIntervalSeconds = query.field(2).toInt();
    // A row whose values are both zero or negative is left out, so a cleared account reads like
    // one that was never limited.
    if (!l.isEmpty()) limits.insert(query.field(0).toInt(), l);
  }
  query.close();
  return limits;
}

bool SaveAccountLimits(DbQuery &query, int serverId, const AccountLimits &limits,
                       QString &errorText) {
  if (!EnsureAccountLimitTable(query, errorText) ||
      !query.prepare(QStringLiteral("insert or replace into account_limit(server_id, daily_limit, "
                                    "min_interval) values(:id, :daily, :interval)"),
                     errorText))
    return false;
  query.bindValue(QStringLiteral(":id"), serverId);
  // A negative value is stored as 0, the no-limit value. Insert or replace overwrites the
  // account's earlier row.
  query.bindValue(QStringLiteral(":daily"), qMax(0, limits.dailyLimit));
  query.bindValue(QStringLiteral(":interval"), qMax(0, limits.minIntervalSeconds));
  return query.execPrepared(errorText);
}
