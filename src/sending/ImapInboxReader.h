#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

#include "ImapSession.h"

// Where the last read of a mailbox stopped; the caller keeps it per account and hands it back.
// A new UIDVALIDITY means the server renumbered the mailbox: everything is read again.
struct MailboxPosition {
  quint32 uidValidity = 0;
  quint32 lastUid = 0;
};

struct InboxReadOptions {
  QString mailbox = QStringLiteral("INBOX");
  MailboxPosition after;  // only messages with a greater UID (under the same UIDVALIDITY)
  QDate since;            // and, when valid, received on or after this day (IMAP SINCE)
  int maxMessages = 200;  // per call: the rest waits for the next (InboxReadResult::more)
  qint64 maxMessageBytes = 2 * 1024 * 1024;  // larger ones are read up to this size
};

// One message as fetched: nothing about it was changed on the server.
struct InboxMessage {
  quint32 uid = 0;
  qint64 size = 0;     // on the server
  QDateTime received;  // INTERNALDATE
  QStringList flags;
  QByteArray raw;  // the message, or its first maxMessageBytes
  bool truncated = false;
};

struct InboxReadResult {
  bool ok = false;
  QString errorText;         // Chinese, the server's own words after it
  MailboxPosition position;  // to keep for the next call (unchanged on failure)
  bool uidValidityChanged = false;
  bool more = false;  // messages beyond maxMessages wait for the next call
  qint64 messagesInMailbox = 0;
  int messagesRead = 0;
  QStringList notes;  // "邮件过大（5.2 MB），只读取了前2.0 MB：UID 17"
};

// Reads the new messages of a mailbox without changing it: the mailbox is opened with EXAMINE
// (read-only), messages are fetched with BODY.PEEK[], and nothing is stored, copied, moved or
// expunged. Blocking; the handler sees each message as it arrives, so at most one is in memory.
class ImapInboxReader {
 public:
  explicit ImapInboxReader(ImapAccount account, ImapPolicy policy = DefaultImapPolicy());

  using MessageHandler = std::function<void(const InboxMessage &)>;
  InboxReadResult read(const InboxReadOptions &options, const MessageHandler &handler);

  // The account test: log in and open the mailbox. The text says how many messages it holds,
  // or why it failed.
  bool test(QString &text, const QString &mailbox = QStringLiteral("INBOX"));

 private:
  ImapAccount account_;
  ImapPolicy policy_;
};
