/*
 * Sorts one raw mail from the sending mailbox into a read receipt, a bounce or delay, a provider
 * notice, a reply, an automatic reply, or Other. ClassifyMailboxMessage parses the mail and copies
 * the common headers, then tries in turn a disposition-notification part, a delivery-status part,
 * GuessProviderNotice, and the In-Reply-To and References headers; the first that applies decides.
 * The helpers gather the Message-IDs of the original from returned copies, headers and quoted
 * text, without duplicates and at most 100, so the caller can match the message to a sent mail. A
 * mail that does not parse, or shows none of these signs, comes back as a default MailboxMessage.
 */
#include "MailboxMessage.h"

#include <QRegularExpression>

#include "DeliveryStatusReport.h"
#include "MailText.h"
#include "ParsedMail.h"
#include "PayslipMessageId.h"
#include "ProviderBounce.h"

namespace {
// The outer loop runs over the parts, so the earliest matching part wins whatever the order of the
// listed types.
const MailPart *partOfType(const ParsedMail &mail, std::initializer_list<const char *> types) {
  for (const MailPart &part : mail.parts) {
    for (const char *type : types)
      if (part.type == type) return &part;
  }
  return nullptr;
}

// What a person reads: the plain text parts, else the HTML ones as text.
QString bodyText(const ParsedMail &mail) {
  QStringList plain;
  QStringList html;
  for (const MailPart &part : mail.parts) {
    if (part.type == "text/plain" && !part.attachment) plain << part.text;
    if (part.type == "text/html" && !part.attachment) html << part.text;
  }
  // Plain parts win outright; HTML parts are used only when there is no plain part at all.
  return (plain.isEmpty() ? html : plain).join(QLatin1Char('\n'));
}

void addIds(QList<QByteArray> &ids, const QList<QByteArray> &more) {
  // Keeps the order in which ids are first seen and stops at 100, so earlier sources take priority
  // and a long References list cannot grow the list without bound.
  for (const QByteArray &id : more)
    if (!ids.contains(id) && ids.size() < 100) ids << id;
}

// The original as the returned copy, the report and the quoted text give it, in that order.
void readOriginal(const ParsedMail &mail, const QString &text, MailboxMessage &out) {
  for (const MailHeaders &returned : mail.returned) {
    addIds(out.originalMessageIds, MessageIdsIn(returned.value("message-id").toUtf8(), 1));
    // The first returned copy with a subject or recipients fills them; each later source fills
    // only what is still empty.
    if (out.originalSubject.isEmpty()) out.originalSubject = returned.value("subject").simplified();
    if (out.originalRecipients.isEmpty())
      out.originalRecipients = AddressesIn(returned.value("to"));
  }
  addIds(out.originalMessageIds, MessageIdsIn(mail.headers.value("in-reply-to").toUtf8(), 4));
  addIds(out.originalMessageIds, MessageIdsIn(mail.headers.value("references").toUtf8()));
  // The quoted text comes last, so ids and fields from returned copies and headers take
  // precedence.
  const QuotedOriginal quoted = FindQuotedOriginal(text);
  addIds(out.originalMessageIds, quoted.messageIds);
  if (out.originalSubject.isEmpty()) out.originalSubject = quoted.subject;
  if (out.originalRecipients.isEmpty()) out.originalRecipients = quoted.recipients;
}

QString addressOf(const QString &field) {
  const QStringList found = AddressesIn(WithoutTypePrefix(field));
  return found.value(0);
}

// RFC 3464: one block per recipient after the one about the message. A block without Action
// is judged by its Status class.
void readDeliveryStatus(const MailPart &report, MailboxMessage &out) {
  const QList<ReportFields> blocks = ParseReportFields(report.content);
  bool failed = false;
  bool delayed = false;
  for (const ReportFields &block : blocks) {
    const QString finalRecipient = addressOf(block.value("final-recipient"));
    const QString originalRecipient = addressOf(block.value("original-recipient"));
    // A block with neither recipient field, such as the one about the message as a whole, is
    // skipped.
    if (finalRecipient.isEmpty() && originalRecipient.isEmpty()) continue;
    const QString status = block.value("status");
    QString action = block.value("action").toLower();
    if (action.isEmpty()) {
      // With no Action, a status of "5.1.1" counts as failed, "4.2.2" as delayed, and "2.0.0"
      // gives nothing, so that block is skipped below.
      action = status.startsWith(QLatin1Char('5'))   ? QStringLiteral("failed")
               : status.startsWith(QLatin1Char('4')) ? QStringLiteral("delayed")
                                                     : QString();
    }
    // Other actions, such as "delivered" or "relayed", add no notice.
    if (action != QLatin1String("failed") && action != QLatin1String("delayed")) continue;
    RecipientNotice notice;
    notice.recipient = finalRecipient.isEmpty() ? originalRecipient : finalRecipient;
    notice.originalRecipient = originalRecipient;
    notice.delayed = action == QLatin1String("delayed");
    notice.reason =
        ExplainDelivery(status, WithoutTypePrefix(block.value("diagnostic-code")), notice.delayed);
    (notice.delayed ? delayed : failed) = true;
    out.recipients << notice;
  }
  // Any failure outranks delays: a report with one failed block and one delayed block is a Bounce.
  out.kind = failed    ? MailboxMessageKind::Bounce
             : delayed ? MailboxMessageKind::Delay
                       : MailboxMessageKind::Other;
}

// "已读：11月工资条" → "11月工资条"
QString withoutReceiptPrefix(const QString &subject) {
  static const QRegularExpression prefix(
      QStringLiteral("^\\s*(已读|已读回执|回执|read|read receipt|disposition notification)"
                     "\\s*[:：]\\s*"),
      QRegularExpression::CaseInsensitiveOption);
  // Copied first because remove() changes the string it is called on.
  return QString(subject).remove(prefix).simplified();
}

void readDisposition(const ParsedMail &mail, const MailPart &report, MailboxMessage &out) {
  out.kind = MailboxMessageKind::ReadReceipt;
  out.standardReport = true;
  const QList<ReportFields> blocks = ParseReportFields(report.content);
  const ReportFields first = blocks.value(0);
  addIds(out.originalMessageIds, MessageIdsIn(first.value("original-message-id").toUtf8(), 1));
  // "manual-action/MDN-sent-manually; displayed/error" → "displayed"
  const QString disposition = first.value("disposition");
  // A value without ';' gives an empty disposition.
  out.disposition =
      disposition.section(QLatin1Char(';'), 1).section(QLatin1Char('/'), 0, 0).trimmed().toLower();
  const QString recipient = addressOf(first.value("final-recipient"));
  if (!recipient.isEmpty()) out.originalRecipients << recipient;
  // An empty text is passed, so a receipt never searches a quoted body for the original.
  readOriginal(mail, QString(), out);
  // As a last resort, the receipt's own subject with its prefix taken off.
  if (out.originalSubject.isEmpty()) out.originalSubject = withoutReceiptPrefix(out.subject);
}

bool isAutomaticReply(const MailHeaders &h) {
  static const QRegularExpression autoSubject(
      QStringLiteral("^\\s*(自动回复|自动答复|auto(matic)? ?reply|autoreply|out of (the )?office|"
                     "休假|不在办公室)"),
      QRegularExpression::CaseInsensitiveOption);
  const QString autoSubmitted = h.value("auto-submitted").trimmed().toLower();
  const QString precedence = h.value("precedence").trimmed().toLower();
  // Any single signal is enough; an Auto-Submitted value of "no" marks a message sent by a person.
  return (!autoSubmitted.isEmpty() && autoSubmitted != QLatin1String("no")) ||
         h.has("x-autoreply") || h.has("x-autorespond") ||
         precedence == QLatin1String("auto_reply") || precedence == QLatin1String("bulk") ||
         precedence == QLatin1String("junk") || autoSubject.match(h.value("subject")).hasMatch();
}
}  // namespace

MailboxMessage ClassifyMailboxMessage(QByteArrayView raw) {
  MailboxMessage out;
  const ParsedMail mail = ParseMail(raw);
  if (!mail.ok) return out;
  // Normalized so that it can be compared with ids gathered elsewhere.
  out.messageId = NormalizedMessageId(mail.headers.value("message-id").toUtf8());
  out.date = mail.date;
  out.from = mail.fromAddress.toLower();
  out.subject = mail.headers.value("subject").simplified();
  const QString text = bodyText(mail);

  // Receipts are checked before delivery reports, so a mail carrying both parts is classed as a
  // receipt.
  if (const MailPart *mdn = partOfType(
          mail, {"message/disposition-notification", "message/global-disposition-notification"})) {
    readDisposition(mail, *mdn, out);
    return out;
  }
  if (const MailPart *dsn =
          partOfType(mail, {"message/delivery-status", "message/global-delivery-status"})) {
    out.standardReport = true;
    readDeliveryStatus(*dsn, out);
    // A report in which every recipient was delivered stays Other, with standardReport still set,
    // and no original is looked up.
    if (out.kind != MailboxMessageKind::Other) readOriginal(mail, text, out);
    return out;
  }
  const MailboxMessageKind notice = GuessProviderNotice(mail, text);
  if (notice != MailboxMessageKind::Other) {
    out.kind = notice;
    readOriginal(mail, text, out);
    out.recipients = ReadProviderNotice(mail, text, FindQuotedOriginal(text),
                                        notice == MailboxMessageKind::Delay);
    return out;
  }
  const QList<QByteArray> replyTo = MessageIdsIn(mail.headers.value("in-reply-to").toUtf8(), 4);
  const QList<QByteArray> references = MessageIdsIn(mail.headers.value("references").toUtf8());
  // A mail with no threading headers is not taken as a reply and stays Other.
  if (replyTo.isEmpty() && references.isEmpty()) return out;
  out.kind =
      isAutomaticReply(mail.headers) ? MailboxMessageKind::AutoReply : MailboxMessageKind::Reply;
  addIds(out.originalMessageIds, replyTo);
  // References runs from oldest to newest; reversed, the nearest ancestors come right after
  // In-Reply-To and ahead of the cap of 100.
  QList<QByteArray> newestFirst(references.rbegin(), references.rend());
  addIds(out.originalMessageIds, newestFirst);
  // Only replies get a first line; receipts, reports and notices leave it empty.
  out.firstLine = FirstMeaningfulLine(text);
  return out;
}
