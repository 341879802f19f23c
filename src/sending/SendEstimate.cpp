/*
 * Estimates how long a send pass will take from its pacing options, and how many mails each
 * account it uses can still send today. accountsOfPass reads the accounts the pass would draw on:
 * every account in rotation, otherwise only the chosen one. EstimateSend combines them with
 * ReadAccountLimits to get the seconds and the per-account allowances. SendEstimateText then
 * renders the result as one line.
 */
#include "SendEstimate.h"

#include <QHash>

#include "MailLedger.h"
#include "data/Clock.h"
#include "data/DbQuery.h"
#include "mailservers/KnownProviders.h"

namespace {
struct AccountRow {
  int id = 0;
  QString name;
  QString host;
};

QList<AccountRow> accountsOfPass(DbQuery &query, const SendOptions &options) {
  QList<AccountRow> rows;
  QString error;
  QString sql = QStringLiteral("select server_id, server_name, host from smtp_server");
  if (!options.inTurn)
    sql += QStringLiteral(" where server_id=") + QString::number(options.serverId);
  // On a failed query the list comes back empty: the estimate then counts one lane and shows no
  // allowances.
  if (!query.open(sql + QStringLiteral(" order by server_id"), error)) return rows;
  for (; !query.eof(); query.next())
    rows << AccountRow{query.field(0).toInt(), query.field(1).toString(),
                       query.field(2).toString()};
  query.close();
  return rows;
}

QString durationText(qint64 seconds) {
  // Rounds up to whole minutes: 0 s gives "不到1分钟", 61 s gives 2 minutes, and 3700 s gives 62
  // minutes, shown as "约1小时2分钟".
  const qint64 minutes = (seconds + 59) / 60;
  if (minutes < 1) return QStringLiteral("不到1分钟");
  if (minutes < 60) return QStringLiteral("约") + QString::number(minutes) + QStringLiteral("分钟");
  QString text = QStringLiteral("约") + QString::number(minutes / 60) + QStringLiteral("小时");
  if (minutes % 60) text += QString::number(minutes % 60) + QStringLiteral("分钟");
  return text;
}
}  // namespace

SendEstimate EstimateSend(DbQuery &query, Clock &clock, const SendOptions &options, int mails) {
  SendEstimate estimate;
  estimate.mails = mails;
  const QList<AccountRow> accounts = accountsOfPass(query, options);
  const QHash<int, AccountLimits> limits = ReadAccountLimits(query);
  // The wait after each mail: the interval, or the mean of the random draw (0 draws the
  // interval, 1..29 themselves); a single account's minimum interval when it is longer.
  double perMail = options.waitSecondRandom ? (options.sendInterval + 435.0) / 30.0
                                            : double(options.sendInterval);
  if (accounts.size() == 1)
    perMail = qMax(perMail, double(limits.value(accounts.first().id).minIntervalSeconds));
  // Side by side each account sends its share with its own waits.
  const int lanes = options.parallel && options.inTurn ? qMax(1, int(accounts.size())) : 1;
  // Rounds up so that the busiest lane is counted: 120 mails over 3 accounts give a share of 40.
  const int share = (mails + lanes - 1) / lanes;
  // Every mail after the first afterSendCnt of a lane adds the long pause. With a share of 40 and
  // a count of 30 that is 10 pauses, so an interval of 7 and a pause of 10 give 7*40 + 10*10 = 380
  // s.
  const qint64 pauses = qMax(0, share - qMax(0, options.afterSendCnt));
  estimate.seconds = qint64(perMail * share) + pauses * qMax(0, options.waitSecond);
  for (const AccountRow &account : accounts) {
    AccountAllowance allowance;
    allowance.serverId = account.id;
    allowance.name = account.name;
    allowance.dailyLimit = limits.value(account.id).dailyLimit;
    // Without an own limit, the provider's published limit, found by the account's host, is used.
    if (allowance.dailyLimit <= 0) {
      const KnownProvider *provider = FindKnownProvider(account.host);
      if (provider) allowance.dailyLimit = provider->dailyLimit;
    }
    // Accounts whose limit stays unknown are left out of the allowances.
    if (allowance.dailyLimit <= 0) continue;
    allowance.sentToday = MailsSentOn(query, account.id, clock.today());
    estimate.allowances << allowance;
  }
  return estimate;
}

QString SendEstimateText(const SendEstimate &estimate) {
  QString text = QStringLiteral("本批") + QString::number(estimate.mails) +
                 QStringLiteral("封，预计需要") + durationText(estimate.seconds);
  QStringList parts;
  for (const AccountAllowance &a : estimate.allowances)
    parts << a.name + QStringLiteral("账户今日还可发送") + QString::number(a.left()) +
                 QStringLiteral("封");
  if (!parts.isEmpty()) text += QStringLiteral("；") + parts.join(QStringLiteral("，"));
  return text;
}
