#pragma once

#include <QString>

class DbQuery;

// Settings of an account beyond smtp_server's columns, in account_option, a table of our own
// created when the first one is stored.
struct AccountOptions {
  // The company's own server or a sending service: its mails share one connection, and the
  // window's pacing does not apply (only the account's own limits).
  bool relay = false;
  // A certificate file to trust besides the system's ("证书文件"), e.g. the company's own CA.
  QString caFile;
  bool isEmpty() const { return !relay && caFile.isEmpty(); }
};

// The account's options; the defaults when none were stored.
AccountOptions ReadAccountOptions(DbQuery &query, int serverId);
bool SaveAccountOptions(DbQuery &query, int serverId, const AccountOptions &options,
                        QString &errorText);
// Whether the table exists, i.e. any account ever had an option.
bool AccountOptionsExist(DbQuery &query);
