/*
 * Links mail parsing to the results module: ParseMail and DecodeHeaderText look the module up on
 * every call and hand the work to it. MailHeaders answers its lookups by a linear search over its
 * fields.
 */
#include "ParsedMail.h"

#include "MailText.h"
#include "ResultsModule.h"
#include "data/CodePage.h"

// An exact byte comparison, so name must be given in lower case; the first match wins.
QString MailHeaders::value(QByteArrayView name) const {
  for (const Field &f : fields) {
    if (f.name == name) return f.value;
  }
  return {};
}

bool MailHeaders::has(QByteArrayView name) const {
  for (const Field &f : fields) {
    if (f.name == name) return true;
  }
  return false;
}

ParsedMail ParseMail(QByteArrayView raw) {
  QString ignored;
  const ResultsEntries *results = Results(ignored);
  if (!results) return {};
  // Without the module, the result is an empty ParsedMail whose ok is false.
  return results->parseMail(raw, {DecodeUtf8OrCodePage, FromAnsiCodePage, PlainTextOfHtml});
}

QString DecodeHeaderText(const QByteArray &text) {
  QString ignored;
  const ResultsEntries *results = Results(ignored);
  // Without the module, the bytes are read as UTF-8 with encoded words left undecoded.
  return results ? results->decodeHeaderText(text) : QString::fromUtf8(text);
}

bool MailParserReady(QString &errorText) {
  if (Results(errorText)) return true;
  errorText = QStringLiteral("无法读取退信和回执：") + errorText;
  return false;
}
