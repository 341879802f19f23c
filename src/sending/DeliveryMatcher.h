#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include "DeliveryReasons.h"
#include "DeliveryStatus.h"
#include "MailboxMessage.h"

// One mail that this folder sent through the account whose mailbox is read.
struct SentMail {
  qint64 key = 0;        // the caller's own: the record of the mail, or the payslip row
  QByteArray messageId;  // ours, as NewPayslipMessageId made it
  QString recipient;
  QString subject;  // as sent (name in front included)
  QDateTime sentAt;
};

// The mails a notice may be about. Only these are ever matched: a notice about any other mail
// (another program's, another folder's, an older batch the caller left out) matches nothing.
class SentMailIndex {
 public:
  void add(const SentMail &mail);
  bool isEmpty() const { return mails_.isEmpty(); }
  const SentMail *byMessageId(const QByteArray &messageId) const;
  // The mails to that recipient under that subject, compared without case and extra blanks.
  QList<const SentMail *> byRecipientAndSubject(const QString &recipient,
                                                const QString &subject) const;

 private:
  QList<SentMail> mails_;
  QHash<QByteArray, qsizetype> byId_;
  QHash<QString, QList<qsizetype>> byRecipient_;
};

// What a mailbox message means for one of our mails.
struct DeliveryNotice {
  enum class MatchedBy { MessageId, RecipientAndSubject };
  qint64 key = 0;                                // SentMail::key
  DeliveryStatus status = DeliveryStatus::Sent;  // Bounced, Deferred or Confirmed
  DeliveryReason reason;                         // bounces and delays
  QDateTime time;              // the notice's date (the caller may prefer the mailbox's)
  QString detail;              // a reply's first line; a receipt's "已读"
  QString from;                // who sent the notice (for a reply: the employee's address)
  QByteArray noticeMessageId;  // the notice's own Message-ID: the evidence kept
  MatchedBy matchedBy = MatchedBy::MessageId;
};

// The notices a classified mailbox message gives: by our Message-ID first, else by recipient and
// subject (the most recent such mail sent before the notice). A bounce or delay gives one per
// reported recipient that matches; a reply or a read receipt that was displayed gives one
// confirmation; anything else gives none.
QList<DeliveryNotice> MatchMailboxMessage(const MailboxMessage &message, const SentMailIndex &sent);
