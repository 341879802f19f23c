/*
 * Two text helpers for mail bodies. PlainTextOfHtml scans the HTML once, character by character:
 * it turns block tags into line breaks, drops other tags, skips script and style contents, and
 * decodes entities through decodeEntity. Line breaks and tabs in the source become spaces, so only
 * block tags make lines. FirstMeaningfulLine walks a reply's lines and uses three patterns to tell
 * quotes, quote intros and mail-program lines from what a person wrote.
 */
#include "MailText.h"

#include <QRegularExpression>
#include <QStringList>

namespace {
QString decodeEntity(const QString &entity) {
  static const QHash<QString, QString> named{
      {QStringLiteral("nbsp"), QStringLiteral(" ")},  {QStringLiteral("lt"), QStringLiteral("<")},
      {QStringLiteral("gt"), QStringLiteral(">")},    {QStringLiteral("amp"), QStringLiteral("&")},
      {QStringLiteral("quot"), QStringLiteral("\"")}, {QStringLiteral("apos"), QStringLiteral("'")},
      {QStringLiteral("ensp"), QStringLiteral(" ")},  {QStringLiteral("emsp"), QStringLiteral(" ")},
  };
  if (entity.startsWith(QLatin1Char('#'))) {
    bool ok = false;
    // Numeric references: "#x41" is read as hex 0x41 and "#65" as decimal; both give "A".
    const uint code = entity.at(1).toLower() == QLatin1Char('x') ? entity.mid(2).toUInt(&ok, 16)
                                                                 : entity.mid(1).toUInt(&ok, 10);
    // Zero, values beyond the Unicode range and surrogate halves give an empty string, and the
    // caller then keeps the reference as written.
    if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
    const char32_t c = code;
    return QString::fromUcs4(&c, 1);
  }
  // Named entities match in any case ("AMP" works too); an unknown name gives an empty string.
  return named.value(entity.toLower());
}

bool isBlockTag(const QString &name) {
  static const QStringList blocks{
      QStringLiteral("br"),    QStringLiteral("p"),  QStringLiteral("div"),
      QStringLiteral("tr"),    QStringLiteral("li"), QStringLiteral("blockquote"),
      QStringLiteral("h1"),    QStringLiteral("h2"), QStringLiteral("h3"),
      QStringLiteral("table"), QStringLiteral("hr")};
  // Compared as given; the caller lowercases the name first.
  return blocks.contains(name);
}
}  // namespace

QString PlainTextOfHtml(const QString &html) {
  QString out;
  out.reserve(html.size() / 2);
  qsizetype i = 0;
  const qsizetype n = html.size();
  while (i < n) {
    const QChar c = html.at(i);
    if (c == QLatin1Char('<')) {
      const qsizetype close = html.indexOf(QLatin1Char('>'), i + 1);
      // A '<' with no later '>' ends the output, and the rest of the document is dropped.
      if (close < 0) break;
      // At most 40 characters after '<' are looked at, so a tag with long attributes costs no more
      // to name.
      const QString tag = html.mid(i + 1, qMin<qsizetype>(close - i - 1, 40)).trimmed();
      const bool closing = tag.startsWith(QLatin1Char('/'));
      qsizetype nameEnd = closing ? 1 : 0;
      while (nameEnd < tag.size() && tag.at(nameEnd).isLetterOrNumber()) ++nameEnd;
      // The name is the leading run of letters and digits after an optional '/': "br/" gives "br",
      // "/P" gives "p".
      const QString name = tag.mid(closing ? 1 : 0, nameEnd - (closing ? 1 : 0)).toLower();
      i = close + 1;
      if ((name == QLatin1String("script") || name == QLatin1String("style")) && !closing) {
        // Jumps to the start of the closing tag; the next pass reads "</script>" as an ordinary
        // tag, which is not a block tag, so it adds nothing. With no closing tag, the rest is
        // dropped.
        const qsizetype end = html.indexOf(QStringLiteral("</") + name, i, Qt::CaseInsensitive);
        i = end < 0 ? n : end;
        continue;
      }
      // Opening and closing block tags both add a break, so "<p>a</p>" gives "\na\n".
      if (isBlockTag(name)) out += QLatin1Char('\n');
      continue;
    }
    if (c == QLatin1Char('&')) {
      qsizetype semi = i + 1;
      while (semi < n && semi - i <= 10 && html.at(semi) != QLatin1Char(';')) ++semi;
      const QString decoded = semi < n && html.at(semi) == QLatin1Char(';')
                                  ? decodeEntity(html.mid(i + 1, semi - i - 1))
                                  : QString();
      // When nothing was decoded, control falls through and the '&' is copied as an ordinary
      // character.
      if (!decoded.isEmpty()) {  // an unknown entity stays as written
        out += decoded;
        i = semi + 1;
        continue;
      }
    }
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t'))
      out += QLatin1Char(' ');
    else
      out += c;
    ++i;
  }
  return out;
}

QString FirstMeaningfulLine(const QString &text) {
  // Where a full quote of the original begins: everything after it is the original's text.
  static const QRegularExpression quoteStart(
      QStringLiteral("^(-{2,}\\s*(original message|原始邮件|forwarded message|转发邮件)|_{8,}$|"
                     "(from|发件人|寄件者)\\s*[:：].*@)"),
      QRegularExpression::CaseInsensitiveOption);
  // The line that introduces quoted lines ("On … wrote:"); below it the reply may go on.
  static const QRegularExpression quoteIntro(
      QStringLiteral("^(on .{4,200} wrote:?|在\\s*.{4,200}写道[:：]?|.{0,200}(写道|wrote)[:：])$"),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression boilerplate(
      QStringLiteral("^(发自我的\\s*\\S+|sent from my \\S+.*|get outlook for .*|"
                     "来自\\s*\\S+\\s*邮箱|发自\\s*\\S+\\s*邮箱.*)$"),
      QRegularExpression::CaseInsensitiveOption);
  // Caps the input at 200000 characters, bounding the pattern work on huge bodies.
  const QStringList lines = text.left(200000).split(QLatin1Char('\n'));
  for (const QString &raw : lines) {
    // simplified() trims the line and collapses inner whitespace, so the patterns see single
    // spaces and "^...$" covers the whole line.
    const QString line = raw.simplified();
    if (line.isEmpty() || line.startsWith(QLatin1Char('>')) || line.startsWith(u'＞')) continue;
    // After simplified() the delimiter "-- " has lost its trailing space.
    if (line == QLatin1String("--")) break;  // the signature delimiter "-- "
    // An overlong line is taken as written by a person and cut without running the patterns on it.
    if (line.size() > 400) return line.left(200);
    // A full quote ends the search, while an intro or an added line is only skipped, because the
    // reply may go on below it.
    if (quoteStart.match(line).hasMatch()) break;
    if (quoteIntro.match(line).hasMatch() || boilerplate.match(line).hasMatch()) continue;
    return line.left(200);
  }
  return {};
}
