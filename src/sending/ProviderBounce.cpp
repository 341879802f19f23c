/*
 * Reads bounces and delay notices that mail providers write as free text rather than as RFC 3464
 * reports. GuessProviderNotice decides from the headers and subject whether a message is such a
 * notice, and whether it is a delay. ReadProviderNotice then takes the recipients and a reason
 * from the explanation that comes before the quoted original. FindQuotedOriginal pulls
 * Message-IDs, the subject and the recipients from quoted header lines. Matching uses English and
 * Chinese regular expressions, and every scan is capped in text length and in count.
 */
#include "ProviderBounce.h"

#include <QRegularExpression>

#include "ParsedMail.h"
#include "PayslipMessageId.h"

namespace {
using Re = QRegularExpression;
constexpr auto kCi = QRegularExpression::CaseInsensitiveOption;

const Re &addressPattern() {
  static const Re re(
      QStringLiteral("[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)*\\.[A-Za-z]{2,}"));
  return re;
}

// Where the quoted original starts in a bounce's text: what comes before it is the explanation.
qsizetype quotedOriginalStart(const QStringList &lines) {
  static const Re separator(
      QStringLiteral("(原始邮件|原邮件|原信件|original message|copy of the message|"
                     "message headers|undelivered message|returned message|邮件头)"),
      kCi);
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (separator.match(lines[i]).hasMatch()) return i;
  }
  // No separator line gives lines.size(), so the whole text counts as explanation.
  return lines.size();
}

QString headerLineValue(const QStringList &lines, qsizetype &i) {
  // Takes everything after the first ASCII or full-width colon. Example: "主题：工资" gives "工资". i is
  // advanced past the continuation lines it joins, so the caller's loop skips them.
  QString value = lines[i].section(QRegularExpression(QStringLiteral("[:：]")), 1).trimmed();
  // A folded header line goes on with a blank (encoded words of a long subject).
  while (i + 1 < lines.size() && !lines[i + 1].isEmpty() &&
         (lines[i + 1].at(0) == QLatin1Char(' ') || lines[i + 1].at(0) == QLatin1Char('\t')) &&
         value.size() < 1000)
    value += QLatin1Char(' ') + lines[++i].trimmed();
  return value;
}
}  // namespace

QStringList AddressesIn(const QString &text) {
  QStringList found;
  // Looks at the first 20000 characters only and returns at most 20 distinct addresses,
  // lower-cased.
  auto it = addressPattern().globalMatch(text.left(20000));
  while (it.hasNext() && found.size() < 20) {
    const QString address = it.next().captured(0).toLower();
    if (!found.contains(address)) found << address;
  }
  return found;
}

QuotedOriginal FindQuotedOriginal(const QString &text) {
  static const Re idLine(QStringLiteral("^\\s*message-?id\\s*[:：]"), kCi);
  static const Re subjectLine(QStringLiteral("^\\s*(subject|主\\s*题|邮件主题|标\\s*题)\\s*[:：]"),
                              kCi);
  static const Re toLine(QStringLiteral("^\\s*(to|收件人|收信人)\\s*[:：]"), kCi);
  QuotedOriginal quoted;
  const QStringList lines = text.left(200000).split(QLatin1Char('\n'));
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString &line = lines[i];
    // An overlong line is skipped, which bounds the work done by the regular expressions.
    if (line.size() > 2000) continue;
    // Every Message-ID line adds up to 4 IDs, while only the first Subject line and the first To
    // line are used.
    if (idLine.match(line).hasMatch()) {
      for (const QByteArray &id : MessageIdsIn(headerLineValue(lines, i).toUtf8(), 4))
        if (!quoted.messageIds.contains(id)) quoted.messageIds << id;
    } else if (quoted.subject.isEmpty() && subjectLine.match(line).hasMatch()) {
      // Quoted header lines may still hold RFC 2047 words, so the subject is decoded.
      quoted.subject = DecodeHeaderText(headerLineValue(lines, i).toUtf8()).simplified();
    } else if (quoted.recipients.isEmpty() && toLine.match(line).hasMatch()) {
      quoted.recipients = AddressesIn(headerLineValue(lines, i));
    }
  }
  // A second pass adds every payslip-shaped ID anywhere in the text, up to 200, so an ID quoted
  // outside a Message-ID line, in In-Reply-To or References for example, still links the notice to
  // its mail.
  for (const QByteArray &id : MessageIdsIn(text.left(200000).toUtf8(), 200)) {
    if (IsPayslipMessageId(id) && !quoted.messageIds.contains(id)) quoted.messageIds << id;
  }
  return quoted;
}

MailboxMessageKind GuessProviderNotice(const ParsedMail &mail, const QString &bodyText) {
  static const Re systemSender(
      QStringLiteral("mailer-?daemon|postmaster|mail ?delivery|maildelivery|系统退信|退信"), kCi);
  static const Re bounceSubject(
      QStringLiteral(
          "退信|投递失败|无法投递|发送失败|未能送达|undeliver|delivery status notification|"
          "mail delivery failed|delivery (has )?failed|delivery failure|failure notice|"
          "returned mail|mail system error|delayed mail|delivery delayed|"
          "投递延迟|延迟投递|暂未投递"),
      kCi);
  static const Re delayWords(
      QStringLiteral("\\(delay\\)|delayed|delivery delayed|延迟|暂未投递成功|will (continue to )?"
                     "retry|still (being )?(trying|retried)|继续(为您)?尝试|仍在尝试|暂时无法投递"),
      kCi);
  const MailHeaders &h = mail.headers;
  const QString subject = h.value("subject");
  const QString returnPath = h.value("return-path").trimmed();
  const QString autoSubmitted = h.value("auto-submitted").trimmed().toLower();
  // A notice counts as a system one when its From matches daemon words, when its Return-Path is
  // the null "<>", or when Auto-Submitted has any value other than "no".
  const bool system = systemSender.match(h.value("from")).hasMatch() ||
                      returnPath == QLatin1String("<>") ||
                      (!autoSubmitted.isEmpty() && autoSubmitted != QLatin1String("no"));
  // X-Failed-Recipients alone is enough. Otherwise both a system sender and a bounce subject are
  // needed, so a person's reply whose subject says "退信" is Other.
  const bool bounce =
      h.has("x-failed-recipients") || (system && bounceSubject.match(subject).hasMatch());
  if (!bounce) return MailboxMessageKind::Other;
  // Delay words in the subject decide on their own. Delay words in the body count only when there
  // is no X-Failed-Recipients and the subject does not contain "退信".
  const bool delayed =
      delayWords.match(subject).hasMatch() ||
      (!h.has("x-failed-recipients") && delayWords.match(bodyText.left(3000)).hasMatch() &&
       !subject.contains(QStringLiteral("退信")));
  return delayed ? MailboxMessageKind::Delay : MailboxMessageKind::Bounce;
}

QList<RecipientNotice> ReadProviderNotice(const ParsedMail &mail, const QString &bodyText,
                                          const QuotedOriginal &quoted, bool delayed) {
  static const Re recipientCue(
      QStringLiteral(
          "无法(发送|投递)到|收件人|收信人|发送(到|给)|recipient|could not be delivered to|"
          "wasn'?t delivered to|following address(es)? failed|address(es)? failed|"
          "delivery to the following|undeliverable to|failed recipient"),
      kCi);
  static const Re smtpReply(
      QStringLiteral("(?<![0-9.])([45][0-9]{2}([ -][245]\\.[0-9]{1,3}\\.[0-9]{1,3})?[ -]\\S.*)$"));
  static const Re reasonLine(
      QStringLiteral(
          "(退信原因|失败原因|错误原因|原因|reason|diagnostic)(\\([^)]{0,20}\\)|（[^）]{0,20}）)?"
          "\\s*[:：]\\s*(\\S.*)$"),
      kCi);

  const QStringList lines = bodyText.left(200000).split(QLatin1Char('\n'));
  // Only the lines above the quoted original are searched for recipients and reasons, so the
  // quoted copy's own headers are not taken as the failed addresses.
  const qsizetype explanationEnd = quotedOriginalStart(lines);
  QStringList recipients;
  // Addresses from X-Failed-Recipients come first, ahead of any found in the text.
  for (const QString &address : mail.headers.value("x-failed-recipients").split(QLatin1Char(',')))
    recipients << AddressesIn(address);
  QString serverReply;
  QString stated;
  for (qsizetype i = 0; i < explanationEnd; ++i) {
    const QString line = lines[i].simplified();
    if (line.isEmpty() || line.size() > 2000) continue;
    if (recipientCue.match(line).hasMatch()) {
      QStringList found = AddressesIn(line);
      // The address often stands alone on the next line(s).
      for (qsizetype j = i + 1; found.isEmpty() && j < explanationEnd && j <= i + 2; ++j)
        found = AddressesIn(lines[j]);
      for (const QString &a : found)
        if (!recipients.contains(a)) recipients << a;
    }
    if (serverReply.isEmpty()) {
      const QRegularExpressionMatch m = smtpReply.match(line);
      // The first SMTP reply is kept: a 4xx or 5xx code, an optional enhanced code, then text, as
      // in "550 5.1.1 User unknown". The lookbehind keeps it from matching inside a longer number
      // or an IP address.
      if (m.hasMatch()) serverReply = m.captured(1).trimmed();
    }
    if (stated.isEmpty()) {
      const QRegularExpressionMatch m = reasonLine.match(line);
      // The first line such as "退信原因：…" or "reason (…): …" is kept; group 3 is the text after the
      // colon.
      if (m.hasMatch()) stated = m.captured(3).trimmed();
    }
  }
  // When the explanation names no one, the quoted original's To addresses are used.
  if (recipients.isEmpty()) recipients = quoted.recipients;
  // The sender is not the one who failed: a provider's text often names it too.
  for (const QString &own : AddressesIn(mail.headers.value("to"))) recipients.removeAll(own);

  QStringList texts;
  if (!stated.isEmpty()) texts << stated;
  // The server reply is added only when the stated reason does not already contain it; the two are
  // joined with a full-width semicolon.
  if (!serverReply.isEmpty() && !stated.contains(serverReply)) texts << serverReply;
  // One reason is worked out and shared by every recipient of this notice.
  const DeliveryReason reason =
      ExplainDelivery(QString(), texts.join(QStringLiteral("；")), delayed);
  QList<RecipientNotice> notices;
  for (const QString &address : recipients) {
    RecipientNotice notice;
    notice.recipient = address;
    notice.delayed = delayed;
    notice.reason = reason;
    notices << notice;
  }
  // When no recipient is found, a single notice with an empty recipient still carries the kind and
  // the reason.
  if (notices.isEmpty()) notices << RecipientNotice{QString(), QString(), delayed, reason};
  return notices;
}
