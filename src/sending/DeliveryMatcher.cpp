/*
 * Matches classified mailbox messages (bounces, delays, replies, read receipts) to mails we sent.
 * SentMailIndex holds each SentMail in mails_ and keeps two indexes of positions into it:
 * normalized Message-ID to one mail, and trimmed, lowercased recipient to all of that recipient's
 * mails. MatchMailboxMessage tries the message's original Message-IDs first, then recipient plus
 * subject, and picks the latest mail sent no later than the notice. Lookups return pointers into
 * mails_, so they are valid only until the next add.
 */
#include "DeliveryMatcher.h"

#include <algorithm>

#include "PayslipMessageId.h"

namespace {
// Collapses and trims whitespace and folds case, so "Payslip  March" and " payslip march" give the
// same key.
QString subjectKey(const QString &subject) { return subject.simplified().toCaseFolded(); }

// Several mails under one recipient and subject (a resend): the latest sent before the notice,
// else the latest of all.
const SentMail *latestBefore(const QList<const SentMail *> &mails, const QDateTime &when) {
  const SentMail *best = nullptr;
  for (const SentMail *m : mails) {
    // Skips only mails known to be sent after the notice; an invalid time on either side keeps the
    // mail. On equal times the earlier candidate stays.
    if (when.isValid() && m->sentAt.isValid() && m->sentAt > when) continue;
    if (!best || m->sentAt > best->sentAt) best = m;
  }
  // When every dated mail is later than the notice, for example sent 10:05 with a notice dated
  // 10:00 after a clock difference, the second pass takes the latest of all.
  if (best) return best;
  for (const SentMail *m : mails)
    if (!best || m->sentAt > best->sentAt) best = m;
  return best;
}

// The first id in the message's order that belongs to one of our mails wins.
const SentMail *byAnyId(const QList<QByteArray> &ids, const SentMailIndex &sent) {
  for (const QByteArray &id : ids)
    if (const SentMail *mail = sent.byMessageId(id)) return mail;
  return nullptr;
}

DeliveryNotice noticeFor(const SentMail &mail, const MailboxMessage &message,
                         DeliveryNotice::MatchedBy how) {
  DeliveryNotice notice;
  notice.key = mail.key;
  notice.time = message.date;
  notice.from = message.from;
  notice.noticeMessageId = message.messageId;
  notice.matchedBy = how;
  return notice;
}

// The mail one recipient of a bounce is about: the one the returned copy names, when its
// recipient is the one reported (or the report names only one, as after a forward); else the
// one to that recipient under the original's subject.
const SentMail *mailOfRecipient(const MailboxMessage &message, const RecipientNotice &r,
                                const SentMailIndex &sent, DeliveryNotice::MatchedBy &how) {
  const QString recipient = r.recipient.toLower();
  const QString original = r.originalRecipient.toLower();
  if (const SentMail *mail = byAnyId(message.originalMessageIds, sent)) {
    const QString to = mail->recipient.toLower();
    // An id match counts when the report names one recipient, or when the mail's recipient equals
    // either reported address. Otherwise the returned copy may belong to another recipient, so
    // matching falls through to recipient and subject.
    if (message.recipients.size() == 1 || to == recipient || to == original) {
      how = DeliveryNotice::MatchedBy::MessageId;
      return mail;
    }
  }
  if (message.originalSubject.isEmpty()) return nullptr;
  // The original recipient is tried before the final one; without a final recipient, the message's
  // own originalRecipients are added as well.
  QStringList addresses{original, recipient};
  if (recipient.isEmpty()) addresses << message.originalRecipients;
  for (const QString &address : addresses) {
    if (address.isEmpty()) continue;
    const QList<const SentMail *> candidates =
        sent.byRecipientAndSubject(address, message.originalSubject);
    if (candidates.isEmpty()) continue;
    how = DeliveryNotice::MatchedBy::RecipientAndSubject;
    return latestBefore(candidates, message.date);
  }
  return nullptr;
}
}  // namespace

void SentMailIndex::add(const SentMail &mail) {
  const qsizetype at = mails_.size();
  mails_ << mail;
  const QByteArray id = NormalizedMessageId(mail.messageId);
  // Mails whose normalized id is empty are not indexed. A later mail with the same id replaces the
  // earlier one in byId_, while byRecipient_ keeps both positions.
  if (!id.isEmpty()) byId_.insert(id, at);
  // byRecipientAndSubject normalizes its argument the same way, so lookups must go through it.
  byRecipient_[mail.recipient.trimmed().toLower()] << at;
}

const SentMail *SentMailIndex::byMessageId(const QByteArray &messageId) const {
  const auto it = byId_.constFind(NormalizedMessageId(messageId));
  return it == byId_.constEnd() ? nullptr : &mails_[it.value()];
}

QList<const SentMail *> SentMailIndex::byRecipientAndSubject(const QString &recipient,
                                                             const QString &subject) const {
  QList<const SentMail *> found;
  const QString key = subjectKey(subject);
  // A linear pass over that recipient's mails, recomputing each subject's key.
  for (qsizetype at : byRecipient_.value(recipient.trimmed().toLower())) {
    if (subjectKey(mails_[at].subject) == key) found << &mails_[at];
  }
  return found;
}

QList<DeliveryNotice> MatchMailboxMessage(const MailboxMessage &message,
                                          const SentMailIndex &sent) {
  QList<DeliveryNotice> notices;
  switch (message.kind) {
    case MailboxMessageKind::Bounce:
    case MailboxMessageKind::Delay:
      for (const RecipientNotice &r : message.recipients) {
        DeliveryNotice::MatchedBy how = DeliveryNotice::MatchedBy::MessageId;
        const SentMail *mail = mailOfRecipient(message, r, sent, how);
        if (!mail) continue;
        // A second reported recipient that resolves to the same mail is dropped, so one mail gets
        // at most one notice per message.
        if (std::any_of(notices.begin(), notices.end(),
                        [&](const DeliveryNotice &n) { return n.key == mail->key; }))
          continue;
        DeliveryNotice notice = noticeFor(*mail, message, how);
        // delayed gives Deferred, otherwise Bounced; the recipient's own reason is copied.
        notice.status = r.delayed ? DeliveryStatus::Deferred : DeliveryStatus::Bounced;
        notice.reason = r.reason;
        notices << notice;
      }
      break;
    case MailboxMessageKind::Reply:
      // A reply is matched only by Message-ID, never by subject.
      if (const SentMail *mail = byAnyId(message.originalMessageIds, sent)) {
        DeliveryNotice notice = noticeFor(*mail, message, DeliveryNotice::MatchedBy::MessageId);
        notice.status = DeliveryStatus::Confirmed;
        notice.detail = message.firstLine;
        notices << notice;
      }
      break;
    case MailboxMessageKind::ReadReceipt: {
      // Only an exact "displayed" disposition confirms; any other value, or a different case,
      // gives no notice.
      if (message.disposition != QLatin1String("displayed")) break;
      DeliveryNotice::MatchedBy how = DeliveryNotice::MatchedBy::MessageId;
      const SentMail *mail = byAnyId(message.originalMessageIds, sent);
      if (!mail && !message.originalSubject.isEmpty()) {
        // The first original recipient with any candidate decides, even if later ones would also
        // match.
        for (const QString &address : message.originalRecipients) {
          const auto candidates = sent.byRecipientAndSubject(address, message.originalSubject);
          if (candidates.isEmpty()) continue;
          mail = latestBefore(candidates, message.date);
          how = DeliveryNotice::MatchedBy::RecipientAndSubject;
          break;
        }
      }
      if (!mail) break;
      DeliveryNotice notice = noticeFor(*mail, message, how);
      notice.status = DeliveryStatus::Confirmed;
      notice.detail = QStringLiteral("已读");
      notices << notice;
      break;
    }
    case MailboxMessageKind::AutoReply:
    case MailboxMessageKind::Other:
      break;
  }
  return notices;
}
