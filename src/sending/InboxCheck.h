#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "ImapSession.h"

class Clock;
class DbConnection;

// What the check found in one account's inbox.
struct InboxAccountOutcome {
  int serverId = 0;
  QString accountName;
  QString address;  // the account's sender address
  bool ok = false;
  QString errorText;  // why its inbox could not be read (Chinese, the server's words after it)
  int messagesRead = 0;
  // Recorded mails whose status the notices raised.
  int bounced = 0;
  int deferred = 0;
  int confirmed = 0;
  QStringList notes;  // the reader's ("邮件过大…")
};

struct InboxCheckSummary {
  QList<InboxAccountOutcome> accounts;  // the sending accounts that have an inbox
  int messagesRead() const;
  int bounced() const;
  int deferred() const;
  int confirmed() const;
  bool allRead() const;  // every inbox was read to its end
  // "检查收件箱完毕：读取新邮件5封，退信3封，延迟0封，已确认2封", then a line per failed inbox.
  QString text() const;
};

// Reads the new messages of every sending account's inbox since the last check and applies what
// they say to the mails this folder recorded (mail_record) through that account: bounces and
// delays, replies and read receipts (kept whole as evidence). Only mails of the record are
// matched, never a message about any other mail. The mailbox is only read (EXAMINE, BODY.PEEK):
// nothing in it is changed. Checking again finds nothing new and changes nothing. Blocking: run
// it off the window thread, with a connection of that thread.
class InboxCheck {
 public:
  InboxCheck(DbConnection &connection, Clock &clock, ImapPolicy policy = DefaultImapPolicy());

  // Days back from today whose messages are read (0: every message after the stored position).
  void setSinceDays(int days) { sinceDays_ = days; }
  // A line before each inbox is read ("正在检查hr@example.com的收件箱……").
  void setProgress(std::function<void(const QString &)> progress) {
    progress_ = std::move(progress);
  }

  // False (with the reason) only when the folder's database cannot be read or written; an inbox
  // that cannot be read is an outcome of the summary.
  bool run(InboxCheckSummary &summary, QString &errorText);

  // Whether any sending account has an inbox to check.
  static bool HasInboxes(DbConnection &connection);

 private:
  DbConnection &connection_;
  Clock &clock_;
  ImapPolicy policy_;
  int sinceDays_ = 0;
  std::function<void(const QString &)> progress_;
};
