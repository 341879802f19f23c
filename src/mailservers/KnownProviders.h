#pragma once

#include <QString>

// What is known about the big providers beyond their server settings: where their users turn
// SMTP on and get the authorisation code that replaces the password, and the sending limits
// they publish. Unknown values stay empty (0).
struct KnownProvider {
  QString name;
  QString loginAdvice;  // one line for a refused login; empty: nothing special known
  int dailyLimit = 0;   // mails an account may send a day
  int minIntervalSeconds = 0;
};

// The provider whose SMTP server is host (case and a trailing dot ignored); nullptr when none.
const KnownProvider *FindKnownProvider(const QString &host);
