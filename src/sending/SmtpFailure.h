#pragma once

#include <QString>

// What a failed mail tells about the account, the recipient or the way to the server, judged
// from the reply code, its enhanced status code and the texts providers are known to send.
enum class SmtpFailureKind {
  Recipient,     // the address is bad: the row fails
  Throttled,     // the account sends too fast for the provider: rest a while
  DailyQuota,    // the account's day is used up: rest until midnight
  Spam,          // the content was judged spam
  LoginRefused,  // the password (or authorisation code) was refused
  Connection,    // no conversation: refused, timed out, name not resolved, TLS
  Other,
};

struct SmtpFailure {
  SmtpFailureKind kind = SmtpFailureKind::Other;
  int code = 0;               // the reply code, 0 without one
  QString enhancedCode;       // "5.4.5", empty without one
  QString cause;              // Chinese: what happened
  QString serverText;         // the server's own reply line (or the transport's reason)
  QString advice;             // one line on what to do; empty when nothing is known
  int retryAfterSeconds = 0;  // the wait the reply asks for; 0 when it names none
};

// The failure of a mail through the account whose SMTP server is host.
SmtpFailure ClassifySmtpFailure(const QString &errorText, const QString &host);

// "登录被拒绝：535 Error: authentication failed 建议：…": the cause, the server's line, the advice.
QString ExplainedFailureText(const SmtpFailure &failure);
