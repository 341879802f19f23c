#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "DeliveryReasons.h"

// What a message in the sender's mailbox says about mail the sender sent.
enum class MailboxMessageKind {
  Other,        // nothing about a sent mail (or a success notice)
  Bounce,       // a mail could not be delivered (RFC 3464 "failed", or a provider's own bounce)
  Delay,        // a mail is delayed and still being tried
  Reply,        // a person's reply to a mail
  AutoReply,    // an out-of-office or other automatic reply: proves nothing
  ReadReceipt,  // an RFC 8098 message disposition notification
};

// One recipient a bounce or delay is about.
struct RecipientNotice {
  QString recipient;          // the Final-Recipient (or what a provider's text names)
  QString originalRecipient;  // the Original-Recipient, when the report gives one
  bool delayed = false;       // Action: delayed
  DeliveryReason reason;
};

// The classification of one mailbox message: pure, from its bytes alone.
struct MailboxMessage {
  MailboxMessageKind kind = MailboxMessageKind::Other;
  bool standardReport = false;  // an RFC 3464 / RFC 8098 report, not a provider's own text
  QByteArray messageId;         // the notice's own Message-ID (kept as evidence)
  QDateTime date;               // the notice's Date
  QString from;                 // the notice's sender address
  QString subject;              // the notice's subject

  // What it says about the original mail. Message-IDs first from the returned copy, the
  // report's Original-Message-ID, In-Reply-To and References, then those quoted in its text.
  QList<QByteArray> originalMessageIds;
  QString originalSubject;
  QStringList originalRecipients;     // the returned copy's To, or the quoted "To:" line
  QList<RecipientNotice> recipients;  // bounces and delays: one per recipient reported

  QString firstLine;    // a reply's first meaningful line
  QString disposition;  // a read receipt's disposition type: "displayed", "deleted" …
};

// Classifies raw RFC 5322 bytes (as fetched from the mailbox). Never fails: what cannot be
// read is Other. Bounded by the size of the message and ParsedMail's limits.
MailboxMessage ClassifyMailboxMessage(QByteArrayView raw);
