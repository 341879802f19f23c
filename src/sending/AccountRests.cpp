/*
 * Keeps one Rest per server id: restAfter turns an SMTP failure into a rest, restUntil adds rests
 * of the caller's own, and isResting and soonestEnd answer from the same hash.
 */
#include "AccountRests.h"

namespace {
constexpr int kLongestThrottleRestMinutes = 30;
}

bool AccountRests::restAfter(int serverId, const SmtpFailure &failure, const QDateTime &now) {
  // operator[] inserts a default entry even for failures that lead to no rest; such an entry never
  // counts as resting.
  Rest &rest = rests_[serverId];
  switch (failure.kind) {
    case SmtpFailureKind::Throttled: {
      // 1, 2, 4 … minutes for the throttles in a row, unless the server named its wait.
      const int minutes = qMin(kLongestThrottleRestMinutes, 1 << qMin(rest.throttles, 5));
      // Counted after the wait is chosen: throttles 0, 1, 2, 3, 4, 5 in a row give 1, 2, 4, 8, 16,
      // then 30 minutes; the count grows even when the server's own wait is used.
      ++rest.throttles;
      const qint64 seconds =
          failure.retryAfterSeconds > 0 ? failure.retryAfterSeconds : minutes * 60;
      rest.until = now.addSecs(seconds);
      break;
    }
    case SmtpFailureKind::DailyQuota:
      rest.until = now.date().addDays(1).startOfDay();
      break;
    case SmtpFailureKind::LoginRefused:
      rest.forPass = true;
      rest.until = QDateTime();
      break;
    default:
      return false;
  }
  rest.reason = ExplainedFailureText(failure);
  return true;
}

void AccountRests::restUntil(int serverId, const QDateTime &until, const QString &reason) {
  Rest &rest = rests_[serverId];
  // A later rest is never shortened, and a rest for the pass is never replaced.
  if (rest.forPass || (rest.until.isValid() && rest.until >= until)) return;
  rest.until = until;
  rest.reason = reason;
}

bool AccountRests::isResting(int serverId, const QDateTime &now) const {
  const auto it = rests_.constFind(serverId);
  if (it == rests_.constEnd()) return false;
  return it->forPass || (it->until.isValid() && now < it->until);
}

QDateTime AccountRests::soonestEnd(const QList<int> &serverIds) const {
  QDateTime soonest;
  for (int id : serverIds) {
    const Rest rest = rests_.value(id);
    if (rest.forPass) continue;
    if (!soonest.isValid() || rest.until < soonest) soonest = rest.until;
  }
  return soonest;
}
