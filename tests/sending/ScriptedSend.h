#pragma once

#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <functional>

#include "data/Clock.h"
#include "sending/MailTransport.h"

// Simulated time: every wait moves the clock on by its length, draws are the test's (0 once
// they run out). A hook may act when the time passes a mark (a stop request).
class SimulatedClock : public Clock {
 public:
  QDateTime time = QDateTime(QDate(2026, 11, 30), QTime(9, 0));
  QList<int> draws;
  std::function<void(const QDateTime &)> onTime;
  QDateTime now() const override { return time; }
  void sleepMs(int milliseconds) override {
    time = time.addMSecs(milliseconds);
    if (onTime) onTime(time);
  }
  int randomBelow(int bound) override {
    const int draw = draws.isEmpty() ? 0 : draws.takeFirst();
    return qBound(0, draw, qMax(0, bound - 1));
  }
};

// Answers each mail as the test scripted it for the account (by its name): the next reply of
// its list, or success once the list is empty. Records "account recipient HH:mm:ss" per mail.
class ScriptedTransport : public MailTransport {
 public:
  explicit ScriptedTransport(Clock &clock) : clock_(clock) {}
  QHash<QString, QStringList> replies;
  QStringList calls;
  void send(const MimeMessage &message, const SmtpAccount &account, Done done) override {
    calls << account.serverName + QLatin1Char(' ') + message.recipients().join(QLatin1Char(',')) +
                 QLatin1Char(' ') + clock_.now().toString(QStringLiteral("HH:mm:ss"));
    QStringList &script = replies[account.serverName];
    const QString reply = script.isEmpty() ? QString() : script.takeFirst();
    done(reply.isEmpty(), reply.isEmpty() ? QStringLiteral("250 2.0.0 Ok: queued") : reply);
  }

 private:
  Clock &clock_;
};
