/*
 * Reads a password line from stdin and a footer file's lines, dropping only line ends and a
 * byte-order mark so that the text itself stays as typed.
 */
#include "CliInput.h"

#include <QFile>
#include <cstdio>

#include "payslip/FooterFile.h"

std::optional<QString> ReadStdinLine() {
  QFile in;
  if (!in.open(stdin, QIODevice::ReadOnly)) return std::nullopt;
  QByteArray typed = in.readLine();
  // Chopping '\n' before '\r' removes a CRLF end whole: "pw\r\n" becomes "pw".
  if (typed.endsWith('\n')) typed.chop(1);
  if (typed.endsWith('\r')) typed.chop(1);
  return QString::fromUtf8(typed);
}

bool ReadFooterArgument(const QString &path, QStringList &lines, QString &errorText) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    errorText = QStringLiteral("cannot read the footer file ") + path + QStringLiteral(": ") +
                file.errorString();
    return false;
  }
  QString text = QString::fromUtf8(file.readAll());
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  lines = TextLines(text);
  return true;
}
