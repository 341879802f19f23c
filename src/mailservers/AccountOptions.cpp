/*
 * Keeps each account's relay flag and certificate file in account_option, one row per server id,
 * and creates the table on the first save. Reads check for the table first, so a database without
 * it yields the default options.
 */
#include "AccountOptions.h"

#include "data/DbQuery.h"

bool AccountOptionsExist(DbQuery &query) {
  QString error;
  const bool found =
      query.openBound(QStringLiteral("select count(*) from sqlite_master where type='table' and "
                                     "name='account_option'"),
                      {}, error) &&
      query.field(0).toInt() > 0;
  query.close();
  return found;
}

AccountOptions ReadAccountOptions(DbQuery &query, int serverId) {
  AccountOptions options;
  // No table, or no row for this server, leaves the defaults: relay off and no certificate file.
  if (!AccountOptionsExist(query)) return options;
  QString error;
  if (query.openBound(QStringLiteral("select relay, ca_file from account_option where server_id=?"),
                      {serverId}, error) &&
      !query.eof()) {
    options.relay = query.field(0).toBool();
    options.caFile = query.field(1).toString();
  }
  query.close();
  return options;
}

bool SaveAccountOptions(DbQuery &query, int serverId, const AccountOptions &options,
                        QString &errorText) {
  // The table is created here on every save. Insert or replace keeps one row per server id, and
  // the last save wins.
  if (!query.exec(QStringLiteral("create table if not exists account_option(server_id integer "
                                 "primary key, relay bit default 0, ca_file text)"),
                  errorText) ||
      !query.prepare(QStringLiteral("insert or replace into account_option(server_id, relay, "
                                    "ca_file) values(:id, :relay, :ca)"),
                     errorText))
    return false;
  query.bindValue(QStringLiteral(":id"), serverId);
  query.bindValue(QStringLiteral(":relay"), options.relay);
  query.bindValue(QStringLiteral(":ca"), options.caFile);
  return query.execPrepared(errorText);
}
