#pragma once

#include <QHash>
#include <QString>

class DbQuery;

// What an account may send, set by the user (0: no limit). In account_limit, a table of our own
// beside smtp_server, created when the first limit is stored.
struct AccountLimits {
  int dailyLimit = 0;
  int minIntervalSeconds = 0;
  bool isEmpty() const { return dailyLimit <= 0 && minIntervalSeconds <= 0; }
};

bool EnsureAccountLimitTable(DbQuery &query, QString &errorText);
// Whether the table exists, i.e. any account ever had a limit.
bool AccountLimitsExist(DbQuery &query);
// Every account's limits; empty when none were ever set.
QHash<int, AccountLimits> ReadAccountLimits(DbQuery &query);
bool SaveAccountLimits(DbQuery &query, int serverId, const AccountLimits &limits,
                       QString &errorText);
