/*
 * Provides scramble and unscramble as stdin-to-stdout filters that share the eachLine loop. Each
 * input line has its line ending split off, is transformed, and is written back with the same
 * ending. ScrambleText cannot fail, whereas TryUnscrambleText can, and then the pass stops at that
 * line and reports its number.
 */
#include <QFile>

#include "CliCommands.h"
#include "CliOutput.h"
#include "CommandLine.h"
#include "data/Scramble.h"

namespace {
// Reads stdin line by line (UTF-8), transforms each line and writes it with the same ending.
template <typename Transform>
int eachLine(Transform transform) {
  QFile in;
  if (!in.open(stdin, QIODevice::ReadOnly)) return Fail(QStringLiteral("cannot read stdin"));
  int lineNumber = 0;
  while (!in.atEnd()) {
    QByteArray line = in.readLine();
    ++lineNumber;
    QByteArray ending;
    // Strips every trailing CR and LF; prepending keeps their order. For example, "abc\r\n"
    // becomes the line "abc" with the ending "\r\n".
    while (line.endsWith('\n') || line.endsWith('\r')) {
      ending.prepend(line.back());
      line.chop(1);
    }
    QString out;
    // Lines already written stay written; processing stops at the first line that fails.
    if (!transform(QString::fromUtf8(line), out))
      return Fail(QStringLiteral("line %1: not a scrambled text").arg(lineNumber));
    WriteOut(out.toUtf8() + ending);
  }
  return 0;
}
}  // namespace

int RunScrambleCommand(const QStringList &args) {
  CommandLine options(QStringLiteral("scramble"));
  int status = 0;
  if (!options.parse(args, 0, 0, status)) return status;
  return eachLine([](const QString &line, QString &out) {
    out = ScrambleText(line);
    return true;
  });
}

int RunUnscrambleCommand(const QStringList &args) {
  CommandLine options(QStringLiteral("unscramble"));
  int status = 0;
  if (!options.parse(args, 0, 0, status)) return status;
  return eachLine([](const QString &line, QString &out) { return TryUnscrambleText(line, out); });
}
