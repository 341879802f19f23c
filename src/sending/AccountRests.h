#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include "SmtpFailure.h"

// Which accounts of a pass rest after a provider limited them, and until when: a throttled one
// for 1, 2, 4 … up to 30 minutes (or what the reply asked), one whose day is used up until the
// next local midnight, one whose login was refused for the rest of the pass.
class AccountRests {
 public:
  // Whether the failure makes the account rest; if so it rests from now on.
  bool restAfter(int serverId, const SmtpFailure &failure, const QDateTime &now);
  // Rests for a reason of our own (the account's daily limit or minimum interval).
  void restUntil(int serverId, const QDateTime &until, const QString &reason);
  bool isResting(int serverId, const QDateTime &now) const;
  // The soonest end among the given accounts' rests; invalid when each rests for the pass.
  QDateTime soonestEnd(const QList<int> &serverIds) const;
  // Why the account rests (the failure's explained text), for the rows it leaves.
  QString reason(int serverId) const { return rests_.value(serverId).reason; }
  QDateTime until(int serverId) const { return rests_.value(serverId).until; }

 private:
  struct Rest {
    QDateTime until;  // invalid: for the pass
    bool forPass = false;
    int throttles = 0;
    QString reason;
  };
  QHash<int, Rest> rests_;
};
