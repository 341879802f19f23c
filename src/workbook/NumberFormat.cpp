/*
 * Sorts a cell's number format into number, date/time or currency, either by a built-in id or by
 * scanning a format code, and also reads how many decimals of the seconds a code shows. Both
 * scanners read only the first section, up to the first ';'. They step over quoted literals,
 * bracketed parts and the character after a backslash, underscore or asterisk, so letters there
 * never count as date parts.
 */
#include "NumberFormat.h"

#include <algorithm>

NumberFormatKind BuiltinNumberFormatKind(int id) {
  if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (id >= 27 && id <= 36) ||
      (id >= 50 && id <= 58))
    return NumberFormatKind::Date;
  // Any id outside the listed ranges, zero and negative ids included, is a plain number.
  if ((id >= 5 && id <= 8) || id == 42 || id == 44) return NumberFormatKind::Currency;
  return NumberFormatKind::Number;
}

namespace {
bool isCurrencySymbol(QChar c) {
  return c == QLatin1Char('$') || c == QChar(0x00A5) || c == QChar(0xFFE5) || c == QChar(0x20AC) ||
         c == QChar(0x00A3);
}

// "[h]", "[mm]", "[ss]": elapsed time, a time value.
bool isElapsedTime(const QString &inner) {
  // "[h]" and "[MM]" pass because every character equals the first one, ignoring case; "[hm]",
  // "[Red]" and "[]" fail.
  if (inner.isEmpty()) return false;
  const QChar first = inner.at(0).toLower();
  if (first != QLatin1Char('h') && first != QLatin1Char('m') && first != QLatin1Char('s'))
    return false;
  for (QChar c : inner)
    if (c.toLower() != first) return false;
  return true;
}
}  // namespace

NumberFormatKind ClassifyNumberFormat(const QString &code) {
  bool currency = false;
  const int n = static_cast<int>(code.size());
  for (int i = 0; i < n; ++i) {
    const QChar c = code.at(i);
    if (c == QLatin1Char(';')) break;  // the first section decides
    if (c == QLatin1Char('"')) {
      // An unclosed quote ends the scan, so everything after it counts as literal text.
      const int close = static_cast<int>(code.indexOf(QLatin1Char('"'), i + 1));
      if (close < 0) break;
      i = close;
      continue;
    }
    if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
      ++i;  // the next character is literal or padding
      continue;
    }
    if (c == QLatin1Char('[')) {
      const int close = static_cast<int>(code.indexOf(QLatin1Char(']'), i + 1));
      if (close < 0) break;
      const QString inner = code.mid(i + 1, close - i - 1);
      if (isElapsedTime(inner)) return NumberFormatKind::Date;
      // [$¥-804]: a currency symbol with its locale; [$-804] is only the locale.
      if (inner.startsWith(QLatin1Char('$')) && inner.size() > 1 && inner.at(1) != QLatin1Char('-'))
        currency = true;
      i = close;
      continue;
    }
    // AM/PM and A/P mark the 12-hour clock; alone they make no date.
    if (code.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
      // Four here plus the loop's own step skip all five characters, so the 'm' of AM/PM is never
      // read as minutes.
      i += 4;
      continue;
    }
    if (code.mid(i, 3).compare(QLatin1String("a/p"), Qt::CaseInsensitive) == 0) {
      i += 2;
      continue;
    }
    // A date letter anywhere outside the skipped parts decides at once: "$ yyyy" is a Date even
    // though the dollar sign comes first.
    switch (c.toLower().unicode()) {
      case 'y':
      case 'm':
      case 'd':
      case 'h':
      case 's':
        return NumberFormatKind::Date;
      case 'g':
        // "General" holds letters but is no date.
        if (code.mid(i, 7).compare(QLatin1String("general"), Qt::CaseInsensitive) == 0) i += 6;
        continue;
      default:
        break;
    }
    // Currency is only remembered, so it wins only when the first section holds no date letter:
    // "$#,##0.00" is Currency.
    if (isCurrencySymbol(c)) currency = true;
  }
  return currency ? NumberFormatKind::Currency : NumberFormatKind::Number;
}

int ShownSecondDecimals(const QString &code) {
  const int n = static_cast<int>(code.size());
  for (int i = 0; i < n; ++i) {
    const QChar c = code.at(i);
    if (c == QLatin1Char(';')) break;  // the first section decides
    if (c == QLatin1Char('"') || c == QLatin1Char('[')) {
      const int close = static_cast<int>(
          code.indexOf(c == QLatin1Char('"') ? QLatin1Char('"') : QLatin1Char(']'), i + 1));
      if (close < 0) break;
      i = close;
      continue;
    }
    if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
      ++i;
      continue;
    }
    // Only an 's' directly followed by '.' counts; in "hh:mm:ss.00" the first 's' is followed by
    // another 's' and is passed over.
    if (c.toLower() != QLatin1Char('s') || i + 1 >= n || code.at(i + 1) != QLatin1Char('.'))
      continue;
    int zeros = 0;
    while (i + 2 + zeros < n && code.at(i + 2 + zeros) == QLatin1Char('0')) ++zeros;
    // Only the zeros right after the dot count, capped at 6: "ss.000" gives 3 and "ss.#" gives 0.
    return std::min(zeros, 6);
  }
  return 0;
}
