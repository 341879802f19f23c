/*
 * Checks a mail address the way the program accepts one. CheckMailAddress strips padding and tries
 * the plain form: an ASCII dot-atom local part, exactly one '@', and a host name of at least two
 * labels whose last holds a letter. When that fails, it reports several addresses if a loose
 * search finds more than one. Otherwise it converts a non-ASCII domain to its ACE form and checks
 * again, and anything still failing is invalid. MailAddressProblemText turns a problem into a
 * Chinese message with the cell text.
 */
#include "MailAddress.h"

#include <QRegularExpression>
#include <QUrl>

namespace {
constexpr qsizetype kMaxAddressLength = 254;
constexpr qsizetype kMaxLabelLength = 63;

bool isAtext(char16_t c) {
  if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) return true;
  return QStringView(u"!#$%&'*+-/=?^_`{|}~").contains(QChar(c));
}

bool isDotAtom(QStringView text) {
  // A dot can only reach the consecutive-dot test at i > 0, since the first character is not a
  // dot.
  if (text.isEmpty() || text.front() == u'.' || text.back() == u'.') return false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text.at(i).unicode();
    if (c == u'.') {
      if (text.at(i - 1) == u'.') return false;
    } else if (!isAtext(c)) {
      return false;
    }
  }
  return true;
}

bool isHostLabel(QStringView label) {
  if (label.isEmpty() || label.size() > kMaxLabelLength) return false;
  // Labels are ASCII letters, digits and hyphens, with no hyphen at either end.
  if (label.front() == u'-' || label.back() == u'-') return false;
  for (QChar c : label) {
    const char16_t u = c.unicode();
    if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
          u == u'-'))
      return false;
  }
  return true;
}

bool isHostName(QStringView domain) {
  int labels = 0;
  qsizetype start = 0;
  qsizetype lastStart = 0;
  // i equal to the size acts as a final dot, so the last label is checked too; a trailing dot
  // gives an empty label and fails.
  for (qsizetype i = 0; i <= domain.size(); ++i) {
    if (i < domain.size() && domain.at(i) != u'.') continue;
    if (!isHostLabel(domain.sliced(start, i - start))) return false;
    ++labels;
    lastStart = start;
    start = i + 1;
  }
  // A single label such as "localhost" is rejected.
  if (labels < 2) return false;
  // A top-level label of digits alone would make an IP address pass for a domain.
  for (QChar c : domain.sliced(lastStart))
    if (c.isLetter()) return true;
  return false;
}

// Blanks, the ideographic space, no-break spaces, line ends and invisible format characters
// (zero-width space, byte-order mark) that a copied address brings along.
bool isPadding(QChar c) {
  // Everything up to the space character, Unicode spaces, and format and control characters count
  // as padding.
  return c.unicode() <= 32 || c.isSpace() || c.category() == QChar::Other_Format ||
         c.category() == QChar::Other_Control;
}

QString trimmedOfPadding(const QString &text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && isPadding(text.at(begin))) ++begin;
  while (end > begin && isPadding(text.at(end - 1))) --end;
  return text.mid(begin, end - begin);
}

// The address search of the layout analysis, counted: more than one hit is several addresses.
int addressCount(const QString &text) {
  static const QRegularExpression pattern(
      QStringLiteral(R"(\w+([-+.]\w+)*@\w+([-.]\w+)*\.\w+([-.]\w+)*)"));
  int count = 0;
  // Counting stops at 2, since only more than one matters.
  for (auto it = pattern.globalMatch(text); it.hasNext() && count < 2; it.next()) ++count;
  return count;
}

bool isAscii(QStringView text) {
  for (QChar c : text)
    if (c.unicode() > 127) return false;
  return true;
}
}  // namespace

bool IsPlainMailAddress(const QString &address) {
  // After the ASCII check the length in UTF-16 units equals the length in characters.
  if (address.size() > kMaxAddressLength || !isAscii(address)) return false;
  const qsizetype at = address.indexOf(QLatin1Char('@'));
  // Exactly one '@', and not the first character.
  if (at <= 0 || address.indexOf(QLatin1Char('@'), at + 1) >= 0) return false;
  return isDotAtom(QStringView(address).first(at)) &&
         isHostName(QStringView(address).sliced(at + 1));
}

MailAddressProblem CheckMailAddress(const QString &text, QString &address) {
  const QString trimmed = trimmedOfPadding(text);
  if (IsPlainMailAddress(trimmed)) {
    address = trimmed;
    return MailAddressProblem::None;
  }
  // Several addresses are reported before the domain conversion is tried.
  if (addressCount(trimmed) > 1) return MailAddressProblem::Several;
  // Only the domain may be internationalised; the local part stays plain ASCII.
  const qsizetype at = trimmed.indexOf(QLatin1Char('@'));
  if (at > 0 && trimmed.indexOf(QLatin1Char('@'), at + 1) < 0) {
    const QString domain = trimmed.sliced(at + 1);
    if (!isAscii(domain)) {
      // toAce gives an empty result when the domain cannot be converted.
      const QByteArray ace = QUrl::toAce(domain);
      // The local part and '@' stay as typed; only the domain is replaced by its ACE form.
      const QString converted = trimmed.first(at + 1) + QString::fromLatin1(ace);
      if (!ace.isEmpty() && IsPlainMailAddress(converted)) {
        address = converted;
        return MailAddressProblem::None;
      }
    }
  }
  return MailAddressProblem::Invalid;
}

QString MailAddressProblemText(MailAddressProblem problem, const QString &text) {
  switch (problem) {
    case MailAddressProblem::Several:
      return QStringLiteral("一个单元格内有多个邮箱地址：") + text;
    case MailAddressProblem::Invalid:
      return QStringLiteral("邮箱地址无效：") + text;
    case MailAddressProblem::None:
      break;
  }
  // None has no message and gives an empty text.
  return {};
}
