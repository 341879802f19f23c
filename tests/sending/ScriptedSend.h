#pragma once

#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <functional>

#include "sending/MailTransport.h"
#include "support/FakeClock.h"

// Simulated time from 30 November 2026, 9:00: every wait moves the clock on by its length.
class SimulatedClock : public FakeClock {
 public:
  SimulatedClock() : FakeClock(QDateTime(QDate(2026, 11, 30), QTime(9, 0))) {}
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
