/*
 * Builds the bytes of one outgoing mail. render writes the header fields in a fixed order, encodes
 * the body in the chosen character set and then base64, and, when there are attachments, wraps the
 * body and each file in a multipart/mixed envelope. The helpers in the anonymous namespace supply
 * each piece: the date text, a domain for a generated Message-ID, the body encoding with a UTF-8
 * fallback, RFC 2047 words, and base64 cut into 76-character lines. setRecipientsText fills the
 * private list that render joins into To, and clear resets the properties so the same object can
 * serve the next mail.
 */
#include "MimeMessage.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QUuid>

namespace {
const QByteArray kCrLf("\r\n");
// RFC 2047: an encoded word of at most 75 characters on a line of at most 76; "=?UTF-8?B?" and
// "?=" take 12 of them.
constexpr int kEncodedWordLine = 76;
constexpr int kEncodedWordFrame = 12;
// The line length RFC 5322 recommends; it decides whether Subject and To stay on a single line.
constexpr int kMaxHeaderLine = 78;
constexpr int kBase64LineLength = 76;

// True only for characters 0x20 to 0x7E, and true for empty text. Tab, CR, LF and any non-ASCII
// character give false, so such a subject goes out as encoded words.
bool isPlainAscii(const QString &text) {
  for (QChar c : text) {
    if (c.unicode() < 0x20 || c.unicode() > 0x7E) return false;
  }
  return true;
}

QByteArray encodedWord(const QByteArray &utf8) { return "=?UTF-8?B?" + utf8.toBase64() + "?="; }

QByteArray rfc5322Date(const QDateTime &date) {
  const QLocale c = QLocale::c();
  // The offset is in minutes, and the sign is written apart from the digits. Example: UTC+8 gives
  // 28800 s, so 480 min, so "+0800"; an offset of -330 min gives "-0530".
  const int offset = date.offsetFromUtc() / 60;
  const QString zone = QStringLiteral("%1%2%3")
                           .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                           .arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0'))
                           .arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0'));
  // The C locale keeps day and month names in English ("Mon", "Jan") whatever the system locale
  // is.
  return (c.toString(date, QStringLiteral("ddd, d MMM yyyy HH:mm:ss ")) + zone).toLatin1();
}

QByteArray domainOf(const QString &address) {
  const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
  const QString domain = at >= 0 ? address.mid(at + 1).trimmed() : QString();
  static const QRegularExpression plainDomain(QStringLiteral("^[A-Za-z0-9.-]+$"));
  // Only a domain of letters, digits, dots and hyphens is used. An empty or non-ASCII domain gives
  // "localhost", so a generated Message-ID stays ASCII.
  return plainDomain.match(domain).hasMatch() ? domain.toLatin1() : QByteArray("localhost");
}

// label receives the charset name the bytes are really in. For an unknown charset name the text
// falls back to UTF-8 and the label says so, which keeps Content-Type consistent with the body.
QByteArray encodeBody(const QString &text, const QString &charSet, QByteArray &label) {
  QStringEncoder encoder(charSet.toLatin1().constData());
  if (!encoder.isValid()) {
    label = "UTF-8";
    return text.toUtf8();
  }
  label = charSet.toLatin1();
  return encoder.encode(text);
}

// RFC 2047 encoded words for text inside a quoted parameter value, split between whole
// characters, each short enough for a line of its own.
QList<QByteArray> encodedWords(const QString &text) {
  constexpr int kPayload = 39;  // bytes: 52 base64 characters, a word of 64, a line of 76
  QList<QByteArray> words;
  QByteArray current;
  for (qsizetype i = 0; i < text.size();) {
    // A surrogate pair is taken as one step, so a character outside the BMP is never split. A lone
    // high surrogate at the end goes alone.
    const qsizetype step = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const QByteArray piece = text.mid(i, step).toUtf8();
    // A word is closed only when it already holds something, so a single character is never
    // separated from the text around it into an empty word.
    if (!current.isEmpty() && current.size() + piece.size() > kPayload) {
      words << encodedWord(current);
      current.clear();
    }
    current += piece;
    i += step;
  }
  // Empty text still yields exactly one word, so the quoted parameter is never left without one.
  if (!current.isEmpty() || words.isEmpty()) words << encodedWord(current);
  return words;
}

// A parameter value that needs no quoting or encoding: RFC 2231's attribute-char.
bool isAttributeChar(char c) {
  // Any other byte is percent-escaped, including every byte of a multi-byte UTF-8 character.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         QByteArrayView("!#$&+-.^_`|~").contains(c);
}

// Every line, the last one included, ends in CR LF; empty input gives empty output. The reserve
// allows two extra bytes per 76 characters, plus two.
QByteArray base64Lines(const QByteArray &bytes) {
  const QByteArray encoded = bytes.toBase64();
  QByteArray lines;
  lines.reserve(encoded.size() + encoded.size() / kBase64LineLength * 2 + 2);
  for (qsizetype at = 0; at < encoded.size(); at += kBase64LineLength)
    lines += encoded.mid(at, kBase64LineLength) + kCrLf;
  return lines;
}
}  // namespace

QByteArray MimeMessage::encodeFileNameParameters(const QString &fileName) {
  // RFC 2231: percent-encoded UTF-8, cut into numbered pieces between whole escapes.
  constexpr int kPieceLength = 54;  // with " filename*12*=UTF-8''" and ";" a line of 76
  // The list starts with one empty piece, so an empty name still produces " filename*=UTF-8'';".
  QList<QByteArray> pieces{QByteArray()};
  for (char c : fileName.toUtf8()) {
    const QByteArray escaped =
        isAttributeChar(c) ? QByteArray(1, c) : '%' + QByteArray(1, c).toHex().toUpper();
    // The length check comes before appending, so a three-character escape such as "%E5" is never
    // cut between pieces. A Chinese character takes 9 characters here.
    if (pieces.back().size() + escaped.size() > kPieceLength) pieces << QByteArray();
    pieces.back() += escaped;
  }
  QByteArray out;
  // A single piece gives the unnumbered filename*. Several pieces give filename*0*, filename*1*
  // and so on, and only the first carries the charset, as RFC 2231 requires.
  if (pieces.size() == 1) {
    out = " filename*=UTF-8''" + pieces.front() + ';' + kCrLf;
  } else {
    for (qsizetype i = 0; i < pieces.size(); ++i)
      out += " filename*" + QByteArray::number(i) + "*=" + (i == 0 ? "UTF-8''" : "") + pieces[i] +
             ';' + kCrLf;
  }
  // This parameter comes last and has no ";", because render puts CR LF after it.
  out += " filename=\"" + encodedWords(fileName).join(kCrLf + ' ') + '"';
  return out;
}

void MimeMessage::setRecipientsText(const QString &text) {
  recipients_.clear();
  static const QRegularExpression separators(QStringLiteral("[,;]"));
  for (const QString &part : text.split(separators)) {
    // Addresses are trimmed of every character up to the blank, as everywhere in the program.
    qsizetype begin = 0;
    qsizetype end = part.size();
    while (begin < end && part.at(begin).unicode() <= 32) ++begin;
    while (end > begin && part.at(end - 1).unicode() <= 32) --end;
    if (end > begin) recipients_ << part.mid(begin, end - begin);
  }
}

// MessageId, DispositionNotificationTo and Attachments stay at their defaults, and the whole HTML
// is a single body line.
MimeMessage HtmlMail(const QString &from, const QString &recipientsText, const QString &subject,
                     const QString &html) {
  MimeMessage message;
  message.ContentType = QStringLiteral("text/html");
  message.CharSet = QStringLiteral("UTF-8");
  message.Subject = subject;
  message.From = from;
  message.setRecipientsText(recipientsText);
  message.Body << html;
  return message;
}

// MessageId is not reset here, so a value set earlier is still used by the next render.
void MimeMessage::clear() {
  ContentType = QStringLiteral("text/plain");
  CharSet = QStringLiteral("UTF-8");
  Subject.clear();
  From.clear();
  Body.clear();
  DispositionNotificationTo.clear();
  Attachments.clear();
  recipients_.clear();
}

QByteArray MimeMessage::encodeHeaderText(const QString &text, int headerNameLength) {
  // "Subject: text" is kept as it is when it fits in 78 characters; the 2 accounts for ": ".
  if (isPlainAscii(text) && headerNameLength + 2 + text.size() <= kMaxHeaderLine)
    return text.toLatin1();
  // Split between whole characters so that every word decodes on its own. The first word shares
  // its line with the header's name, the others follow a folding blank.
  QList<QByteArray> words;
  QByteArray current;
  for (qsizetype i = 0; i < text.size();) {
    const qsizetype step = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const QByteArray piece = text.mid(i, step).toUtf8();
    // The first word follows "Name: ", and each later word follows the single blank of a folded
    // line.
    const int lead = words.isEmpty() ? headerNameLength + 2 : 1;
    // This is the base64 room left in a word. For Subject the first word has lead 9, so min(75,
    // 67) - 12 = 55; later words get 75 - 12 = 63.
    const int payload = qMin(75, kEncodedWordLine - lead) - kEncodedWordFrame;
    // The base64 length of n bytes is ceil(n/3)*4. With 3-byte Chinese characters, 13 characters
    // give 39 bytes and 52 characters, which fits in 55; a 14th character makes 42 bytes and 56
    // characters, so the first word closes at 13.
    if (!current.isEmpty() && (current.size() + piece.size() + 2) / 3 * 4 > payload) {
      words << encodedWord(current);
      current.clear();
    }
    current += piece;
    i += step;
  }
  if (!current.isEmpty() || words.isEmpty()) words << encodedWord(current);
  QByteArray folded;
  for (const QByteArray &word : words) {
    if (!folded.isEmpty()) folded += kCrLf + ' ';
    folded += word;
  }
  return folded;
}

QByteArray MimeMessage::render(const QDateTime &date) const {
  QByteArray charSetLabel;
  // The body lines are joined with CR LF before encoding, and charSetLabel is set to the charset
  // actually used.
  const QByteArray body = encodeBody(Body.join(QStringLiteral("\r\n")), CharSet, charSetLabel);

  QByteArray out;
  auto header = [&out](const QByteArray &name, const QByteArray &value) {
    out += name + ": " + value + kCrLf;
  };
  header("Date", rfc5322Date(date));
  // A set MessageId is used as it is. Empty gives a random UUID at the From address's domain, new
  // on every render.
  header("Message-ID", !MessageId.isEmpty()
                           ? MessageId
                           : '<' + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() +
                                 '@' + domainOf(From) + '>');
  header("From", From.toUtf8());
  // A long recipient list folds after its commas, to keep header lines short.
  const QString to = recipients_.join(QStringLiteral(", "));
  // 4 is "To" plus ": ". When the one-line list is too long, every address after the first starts
  // a folded line. Addresses go in as raw UTF-8.
  header(
      "To",
      (4 + to.size() <= kMaxHeaderLine ? to : recipients_.join(QStringLiteral(",\r\n "))).toUtf8());
  header("Subject", encodeHeaderText(Subject, 7));  // 7: "Subject"
  if (!DispositionNotificationTo.isEmpty())
    header("Disposition-Notification-To", '<' + DispositionNotificationTo.toUtf8() + '>');
  header("MIME-Version", "1.0");
  // The charset label comes from encodeBody, so it names the encoding the body bytes are really
  // in.
  const QByteArray bodyType = ContentType.toLatin1() + "; charset=" + charSetLabel;
  // Without attachments the mail is a single part: the body directly after the header.
  if (Attachments.isEmpty()) {
    header("Content-Type", bodyType);
    header("Content-Transfer-Encoding", "base64");
    out += kCrLf;
    out += base64Lines(body);
    return out;
  }
  // Base64 lines and the headers below never begin with "--=_", so the boundary cannot occur
  // inside a part.
  const QByteArray boundary = "--=_" + QUuid::createUuid().toString(QUuid::Id128).toLatin1();
  // The parameter holds the boundary without the two leading dashes that open each delimiter line.
  header("Content-Type", "multipart/mixed; boundary=\"" + boundary.mid(2) + '"');
  out += kCrLf;
  out += boundary + kCrLf;
  header("Content-Type", bodyType);
  header("Content-Transfer-Encoding", "base64");
  out += kCrLf;
  out += base64Lines(body);
  // Each file gets its name twice: the RFC 2047 name= in Content-Type and the filename parameters
  // in Content-Disposition.
  for (const MimeAttachment &file : Attachments) {
    out += boundary + kCrLf;
    out += "Content-Type: " + file.mimeType + ';' + kCrLf + " name=\"" +
           encodedWords(file.fileName).join(kCrLf + ' ') + '"' + kCrLf;
    out += "Content-Disposition: attachment;" + kCrLf + encodeFileNameParameters(file.fileName) +
           kCrLf;
    header("Content-Transfer-Encoding", "base64");
    out += kCrLf;
    out += base64Lines(file.data);
  }
  // The closing delimiter, with its trailing "--", ends the multipart body.
  out += boundary + "--" + kCrLf;
  return out;
}
