#pragma once

#include <QList>
#include <QString>

#include "SendOptions.h"

class DbQuery;
class Clock;

// What an account can still send today, as far as its limit is known (its own, else its
// provider's published one).
struct AccountAllowance {
  int serverId = 0;
  QString name;
  int dailyLimit = 0;  // 0: unknown
  int sentToday = 0;
  int left() const { return qMax(0, dailyLimit - sentToday); }
};

struct SendEstimate {
  int mails = 0;
  qint64 seconds = 0;  // the waits the pacing asks for; the sessions' own time comes on top
  QList<AccountAllowance> allowances;  // only accounts with a known limit
};

// How long a pass over `mails` mails takes with the options (and each account's minimum
// interval), and what the accounts it uses can still send today.
SendEstimate EstimateSend(DbQuery &query, Clock &clock, const SendOptions &options, int mails);

// "本批120封，预计需要约14分钟；QQ账户今日还可发送380封".
QString SendEstimateText(const SendEstimate &estimate);
