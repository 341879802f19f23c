/*
 * Parses untagged IMAP responses and builds command arguments. Tokens moves a cursor along one
 * response's line and takes each literal's bytes from the response's literal list in the order the
 * announcements appear. ParseImapFetch drives it one item at a time. SEARCH, EXISTS and
 * response-code lines are read by splitting on spaces or by a text search. The last three
 * functions encode quoted strings, UID sequence sets and modified UTF-7 mailbox names for
 * commands.
 */
#include "ImapResponse.h"

#include <QTimeZone>

namespace {
// Walks the text of a response: atoms, quoted strings, parenthesized lists and literals.
class Tokens {
 public:
  // Holds references, so the ImapUntagged must outlive the Tokens object.
  explicit Tokens(const ImapUntagged &r) : line_(r.line), literals_(r.literals) {}

  bool atEnd() {
    skipBlanks();
    return at_ >= line_.size();
  }
  bool take(char c) {
    skipBlanks();
    if (at_ < line_.size() && line_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  // An atom (with brackets and their contents kept, as in BODY[]<0>), a quoted string, a
  // literal, or NIL (an empty string); false at a list or the end.
  bool string(QByteArray &out) {
    skipBlanks();
    out.clear();
    if (at_ >= line_.size()) return false;
    const char c = line_[at_];
    if (c == '"') return quoted(out);
    // "~{n}" is the literal form used for binary content.
    if (c == '{' || (c == '~' && at_ + 1 < line_.size() && line_[at_ + 1] == '{'))
      return literal(out);
    if (c == '(' || c == ')') return false;
    int brackets = 0;
    while (at_ < line_.size()) {
      const char d = line_[at_];
      if (d == '[') ++brackets;
      if (d == ']') --brackets;
      if (brackets <= 0 && (d == ' ' || d == '(' || d == ')')) break;
      out += d;
      ++at_;
    }
    // An empty atom counts as a failure, so a stray "]" cannot loop the parser in place.
    return !out.isEmpty();
  }
  // Skips one value of any kind, lists included (bounded nesting).
  bool skipValue(int depth = 0) {
    // The depth cap stops the recursion on very deeply nested lists.
    if (depth > 20) return false;
    if (take('(')) {
      while (!take(')')) {
        if (atEnd() || !skipValue(depth + 1)) return false;
      }
      return true;
    }
    QByteArray ignored;
    return string(ignored);
  }

 private:
  void skipBlanks() {
    while (at_ < line_.size() && line_[at_] == ' ') ++at_;
  }
  bool quoted(QByteArray &out) {
    for (++at_; at_ < line_.size(); ++at_) {
      char d = line_[at_];
      if (d == '"') {
        ++at_;
        return true;
      }
      // A backslash takes the next byte as it is. A backslash that ends the line is kept as an
      // ordinary byte.
      if (d == '\\' && at_ + 1 < line_.size()) d = line_[++at_];
      out += d;
    }
    // A quoted string with no closing quote fails.
    return false;
  }
  bool literal(QByteArray &out) {
    // The count inside the braces is not read. The bytes are simply the next unread literal, which
    // ImapSession stored in order of arrival.
    const qsizetype close = line_.indexOf('}', at_);
    if (close < 0 || next_ >= literals_.size()) return false;
    at_ = close + 1;
    out = literals_[next_++];
    return true;
  }

  const QByteArray &line_;
  const QList<QByteArray> &literals_;
  qsizetype at_ = 0;
  qsizetype next_ = 0;
};

// Negative numbers and non-numbers are rejected.
bool readNumber(const QByteArray &text, qint64 &value) {
  bool ok = false;
  value = text.toLongLong(&ok);
  return ok && value >= 0;
}
}  // namespace

bool ParseImapFetch(const ImapUntagged &response, ImapFetch &fetch) {
  fetch = ImapFetch();
  Tokens t(response);
  QByteArray word;
  qint64 number = 0;
  // Expects "*", then the sequence number, then FETCH and an opening parenthesis. Anything else
  // means the response is not a FETCH.
  if (!t.string(word) || word != "*" || !t.string(word) || !readNumber(word, number)) return false;
  // Numbers are clamped to the largest quint32 value rather than wrapped.
  fetch.sequence = static_cast<quint32>(qMin<qint64>(number, UINT32_MAX));
  if (!t.string(word) || word.toUpper() != "FETCH" || !t.take('(')) return false;
  while (!t.take(')')) {
    // Running out of text before the closing parenthesis marks the response as damaged.
    if (t.atEnd() || !t.string(word)) return false;
    const QByteArray name = word.toUpper();
    if (name == "UID" || name == "RFC822.SIZE") {
      if (!t.string(word) || !readNumber(word, number)) return false;
      if (name == "UID")
        fetch.uid = static_cast<quint32>(qMin<qint64>(number, UINT32_MAX));
      else
        fetch.size = number;
    } else if (name == "INTERNALDATE") {
      if (!t.string(word)) return false;
      fetch.internalDate = ParseImapDate(word);
    } else if (name == "FLAGS") {
      if (!t.take('(')) return false;
      while (!t.take(')')) {
        if (t.atEnd() || !t.string(word)) return false;
        // Only the first 100 flags are kept. The rest are still parsed so that the cursor stays in
        // step.
        if (fetch.flags.size() < 100) fetch.flags << QString::fromUtf8(word);
      }
    } else if (name.startsWith("BODY[]") || name.startsWith("BINARY[]") || name == "RFC822") {
      if (!t.string(word)) return false;
      fetch.hasBody = true;
      fetch.body = word == "NIL" ? QByteArray() : word;
    } else if (!t.skipValue()) {
      return false;
    }
  }
  return true;
}

QList<quint32> ParseImapSearch(const ImapUntagged &response) {
  QList<quint32> numbers;
  // Splits on single spaces, so the numbers must be separated by exactly one space.
  const QList<QByteArray> words = response.line.split(' ');
  if (words.size() < 2 || words[0] != "*" || words[1].toUpper() != "SEARCH") return numbers;
  for (qsizetype i = 2; i < words.size(); ++i) {
    if (words[i].startsWith('(')) break;  // "(MODSEQ n)" of CONDSTORE
    bool ok = false;
    const quint32 n = words[i].toUInt(&ok);
    // Zero and words that are not numbers are skipped.
    if (ok && n > 0) numbers << n;
  }
  return numbers;
}

qint64 ParseImapExists(const ImapUntagged &response) {
  const QList<QByteArray> words = response.line.split(' ');
  // The line must be exactly three words, as in "* 23 EXISTS".
  if (words.size() != 3 || words[0] != "*" || words[2].toUpper() != "EXISTS") return -1;
  bool ok = false;
  const qint64 n = words[1].toLongLong(&ok);
  return ok && n >= 0 ? n : -1;
}

quint32 ParseImapResponseCode(const ImapUntagged &response, const QByteArray &code) {
  const QByteArray start = '[' + code.toUpper() + ' ';
  // The code is found without regard to case. For example, "* OK [UIDNEXT 41] Predicted" with code
  // "UIDNEXT" gives 41. A missing "]" or a value that is not a number gives 0.
  const qsizetype at = response.line.toUpper().indexOf(start);
  if (at < 0) return 0;
  const qsizetype end = response.line.indexOf(']', at);
  if (end < 0) return 0;
  bool ok = false;
  const quint32 value =
      response.line.mid(at + start.size(), end - at - start.size()).trimmed().toUInt(&ok);
  return ok ? value : 0;
}

QDateTime ParseImapDate(const QByteArray &text) {
  static const char *const months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                       "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  // Expects three parts: day-month-year, time and zone. trimmed() removes the leading space that a
  // one-digit day may carry.
  const QList<QByteArray> parts = text.trimmed().split(' ');
  if (parts.size() != 3) return {};
  const QList<QByteArray> day = parts[0].split('-');
  const QList<QByteArray> time = parts[1].split(':');
  const QByteArray &zone = parts[2];
  if (day.size() != 3 || time.size() != 3 || zone.size() != 5) return {};
  int month = 0;
  // An unknown month name leaves month at 0. That makes the date invalid, so an invalid QDateTime
  // comes back.
  for (int m = 0; m < 12; ++m)
    if (day[1].toUpper() == months[m]) month = m + 1;
  // Offset in seconds, with the sign taken from the first character: "+0830" gives (8·60+30)·60 =
  // 30600.
  const int offset = (zone.mid(1, 2).toInt() * 60 + zone.mid(3, 2).toInt()) * 60;
  const QDateTime result(QDate(day[2].toInt(), month, day[0].toInt()),
                         QTime(time[0].toInt(), time[1].toInt(), time[2].toInt()),
                         QTimeZone(zone[0] == '-' ? -offset : offset));
  return result.isValid() ? result : QDateTime();
}

QByteArray ImapQuoted(const QByteArray &text) {
  QByteArray out("\"");
  for (char c : text) {
    // Only the quote and the backslash need escaping inside an IMAP quoted string.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

QByteArray ImapSequenceSet(const QList<quint32> &uids) {
  QByteArray out;
  // Collapses each run of consecutive values: [3,4,5,9] gives "3:5,9". Runs are found only between
  // neighbours, so input that is not sorted stays valid but is collapsed less. An empty list gives
  // an empty set.
  for (qsizetype i = 0; i < uids.size();) {
    qsizetype j = i;
    while (j + 1 < uids.size() && uids[j + 1] == uids[j] + 1) ++j;
    if (!out.isEmpty()) out += ',';
    out += QByteArray::number(uids[i]);
    if (j > i) out += ':' + QByteArray::number(uids[j]);
    i = j + 1;
  }
  return out;
}

QByteArray ImapMailboxName(const QString &name) {
  QByteArray out;
  QByteArray pending;  // UTF-16 big-endian of the characters outside printable ASCII
  auto flush = [&] {
    if (pending.isEmpty()) return;
    QByteArray encoded = pending.toBase64(QByteArray::OmitTrailingEquals);
    encoded.replace('/', ',');
    out += '&' + encoded + '-';
    pending.clear();
  };
  // Printable ASCII goes through as it is, with "&" written as "&-". Every other UTF-16 unit,
  // surrogates included, is gathered as big-endian bytes. Those bytes are written in base64, with
  // "," in place of "/" and no padding, between "&" and "-".
  for (QChar c : name) {
    const char16_t u = c.unicode();
    if (u >= 0x20 && u <= 0x7E) {
      flush();
      out += u == '&' ? QByteArray("&-") : QByteArray(1, static_cast<char>(u));
    } else {
      pending += static_cast<char>(u >> 8);
      pending += static_cast<char>(u & 0xFF);
    }
  }
  flush();
  return ImapQuoted(out);
}
