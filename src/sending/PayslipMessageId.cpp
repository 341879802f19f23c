/*
 * Makes and reads the Message-IDs put on payslip mails. NewPayslipMessageId builds one from the
 * clock's time, two random draws, the caller's key and the sender's domain. NormalizedMessageId
 * gives the form in which IDs are compared, and IsPayslipMessageId and MessageIdsIn both go
 * through it, so an ID found in a bounce's text compares equal to the one that was sent.
 */
#include "PayslipMessageId.h"

#include <QRegularExpression>
#include <QUrl>

#include "data/Clock.h"

namespace {
// The domain of the sender's address in its ASCII form; a fixed name when it has none, so that
// the Message-ID stays well formed.
QByteArray senderDomain(const QString &address) {
  const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
  const QString domain = at >= 0 ? address.mid(at + 1).trimmed() : QString();
  // toAce turns an internationalized domain into its ASCII form. Anything that still fails the
  // pattern, empty included, gives the fixed name.
  const QByteArray ace = QUrl::toAce(domain).toLower();
  static const QRegularExpression plain(QStringLiteral("^[a-z0-9]([a-z0-9.-]*[a-z0-9])?$"));
  return !ace.isEmpty() && plain.match(QString::fromLatin1(ace)).hasMatch()
             ? ace
             : QByteArray("korvane.invalid");
}

// 50 random bits from draws below 2^25 (Clock's draws are ints).
QByteArray randomPart(Clock &clock) {
  const quint64 high = static_cast<quint64>(clock.randomBelow(1 << 25));
  const quint64 low = static_cast<quint64>(clock.randomBelow(1 << 25));
  // The high draw shifted by 25 bits, ORed with the low one, fills 50 bits. In base 36 that is at
  // most 10 lower-case characters.
  return QByteArray::number((high << 25) | low, 36);
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

QByteArray NewPayslipMessageId(const QString &senderAddress, qint64 mailKey, Clock &clock) {
  const QByteArray time = QByteArray::number(clock.now().toMSecsSinceEpoch(), 36);
  // A negative key becomes 0, so that segment stays digits and matches the [0-9]+ that
  // IsPayslipMessageId expects.
  return "<korvane." + time + '.' + randomPart(clock) + '.' +
         QByteArray::number(qMax(0LL, mailKey)) + '@' + senderDomain(senderAddress) + '>';
}

bool IsPayslipMessageId(QByteArrayView messageId) {
  static const QRegularExpression shape(
      QStringLiteral("^<?korvane\\.[0-9a-z]+\\.[0-9a-z]+\\.[0-9]+@[a-z0-9.-]+>?$"));
  // Matching the normalized form means surrounding blanks, missing brackets and the case of the
  // domain do not matter.
  return shape.match(QString::fromLatin1(NormalizedMessageId(messageId))).hasMatch();
}

QByteArray NormalizedMessageId(QByteArrayView text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && (isBlank(text[begin]) || text[begin] == '<')) ++begin;
  while (end > begin && (isBlank(text[end - 1]) || text[end - 1] == '>')) --end;
  const QByteArrayView inner = text.sliced(begin, end - begin);
  const qsizetype at = inner.lastIndexOf('@');
  if (at <= 0 || at == inner.size() - 1) return {};
  return '<' + inner.first(at).toByteArray() + '@' + inner.sliced(at + 1).toByteArray().toLower() +
         '>';
}

QList<QByteArray> MessageIdsIn(QByteArrayView text, int limit) {
  QList<QByteArray> ids;
  qsizetype at = 0;
  while (ids.size() < limit) {
    const qsizetype open = text.indexOf('<', at);
    if (open < 0) break;
    // A Message-ID is short and unbroken; anything else between brackets is not one.
    qsizetype close = open + 1;
    // The scan stops at '>', at another '<', at a blank, or after 250 characters; only a stop at
    // '>' counts as a Message-ID.
    while (close < text.size() && close - open <= 250 && text[close] != '>' && text[close] != '<' &&
           !isBlank(text[close]))
      ++close;
    if (close < text.size() && text[close] == '>') {
      const QByteArray id = NormalizedMessageId(text.sliced(open, close - open + 1));
      if (!id.isEmpty() && !ids.contains(id)) ids << id;
      at = close + 1;
    } else {
      // Without a closing '>', the search resumes just past this '<', so a later '<' in the same
      // stretch is still tried.
      at = open + 1;
    }
  }
  return ids;
}
