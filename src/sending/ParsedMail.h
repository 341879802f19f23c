#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

// The header fields of one message (or of a message returned inside a report), decoded.
struct MailHeaders {
  struct Field {
    QByteArray name;  // lower case
    QString value;    // unfolded, RFC 2047 words decoded
  };
  QList<Field> fields;  // in order, at most kMaxFields

  // The first field of that name (lower case); empty when absent.
  QString value(QByteArrayView name) const;
  bool has(QByteArrayView name) const;

  static constexpr int kMaxFields = 200;
};

// One leaf of a message's MIME tree. The parts of a message returned inside another (a bounce's
// copy of the original) are not leaves of the outer message: only its headers are read.
struct MailPart {
  QByteArray type;     // "text/plain", lower case
  QByteArray content;  // the transfer decoding undone
  QString text;        // text/*: the content in its character set; text/html as plain text
  bool attachment = false;
};

// A message as GMime parsed it (in the results module, ResultsModule.h), flattened into what
// the classifier reads.
struct ParsedMail {
  bool ok = false;  // false: not a message at all
  MailHeaders headers;
  QDateTime date;               // the Date field; invalid when absent or unreadable
  QString fromAddress;          // the first From mailbox, e.g. "mailer-daemon@qq.com"
  QByteArray contentType;       // "multipart/report"
  QByteArray reportType;        // its report-type parameter, lower case
  QList<MailPart> parts;        // depth first, at most kMaxParts
  QList<MailHeaders> returned;  // message/rfc822, message/global and text/rfc822-headers parts

  static constexpr int kMaxParts = 100;
  static constexpr int kMaxDepth = 12;
  static constexpr qsizetype kMaxTextChars = 512 * 1024;
};

// Parses raw RFC 5322 bytes. Never fails hard: a damaged message gives what could be read.
// Header fields in raw 8-bit are read as UTF-8, else GB18030 (Chinese servers send both).
// Without the results module nothing is read: check MailParserReady first.
ParsedMail ParseMail(QByteArrayView raw);

// Whether the parser's module is there; false with a Chinese error text naming the reason.
bool MailParserReady(QString &errorText);

// A header value as it stands in a text (a bounce quoting the original's header lines): RFC 2047
// encoded words decoded (left as they are without the results module).
QString DecodeHeaderText(const QByteArray &text);
