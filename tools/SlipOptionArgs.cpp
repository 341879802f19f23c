/*
 * Registers convert's payslip options on a CommandLine and reads them back into SlipOptions.
 * AddSlipOptionArgs must run before parsing and ReadSlipOptionArgs after it.
 * SlipOptionColumnProblem can run only once the worksheet's last used column is known, because the
 * reader checks only the lower bound of column numbers. ArgsRenderPdf inspects the raw arguments
 * before any Qt application exists, so the caller can choose the application type.
 */
#include "SlipOptionArgs.h"

#include <QFile>
#include <algorithm>

#include "CliInput.h"
#include "CommandLine.h"

void AddSlipOptionArgs(CommandLine &line) {
  line.addValue(QStringLiteral("style"), QStringLiteral("STYLE"),
                QStringLiteral("payslip style: standard (default) or clear"));
  line.addFlag(QStringLiteral("hide-empty"),
               QStringLiteral("leave out the items that are empty or 0 in the employee's row"));
  line.addValue(QStringLiteral("mask-col"), QStringLiteral("N"),
                QStringLiteral("show only the first 3 and last 4 characters of column N "
                               "(repeatable)"));
  line.addValue(QStringLiteral("mail-text"), QStringLiteral("FILE"),
                QStringLiteral("mail text above the payslip, UTF-8, with {{header}} fields"));
  line.addFlag(QStringLiteral("pdf"),
               QStringLiteral("send the payslip as a PDF attachment encrypted with AES-256"));
  line.addValue(QStringLiteral("pdf-password-col"), QStringLiteral("N"),
                QStringLiteral("the PDF password is the text of column N"));
  line.addValue(QStringLiteral("pdf-password-last"), QStringLiteral("N"),
                QStringLiteral("only the last N characters of --pdf-password-col"));
  line.addFlag(QStringLiteral("pdf-password-stdin"),
               QStringLiteral("one fixed PDF password for all, the first line of stdin "
                              "(never stored)"));
}

namespace {
bool readMailText(const QString &path, QString &text, QString &errorText) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    errorText = QStringLiteral("cannot read the mail text file ") + path + QStringLiteral(": ") +
                file.errorString();
    return false;
  }
  text = QString::fromUtf8(file.readAll());
  // Strips a leading byte order mark, turns CRLF into LF, and drops trailing newlines. For
  // example, "Hi\r\n\r\n" becomes "Hi".
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  while (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  return true;
}

}  // namespace

bool ReadSlipOptionArgs(CommandLine &line, SlipOptions &options, int &status) {
  // Starts from defaults so that nothing from an earlier value of options survives.
  options = SlipOptions();
  if (line.isSet(QStringLiteral("style"))) {
    const QString style = line.value(QStringLiteral("style"));
    if (style != QLatin1String("standard") && style != QLatin1String("clear")) {
      status = line.usageError(QStringLiteral("--style: standard or clear, not ") + style);
      return false;
    }
    options.format.style = SlipStyleFromKey(style);
  }
  options.format.content.hideEmpty = line.isSet(QStringLiteral("hide-empty"));
  // Each repetition adds one column; duplicates are dropped and the list is sorted. For example,
  // --mask-col 5 --mask-col 2 --mask-col 5 gives [2, 5].
  for (const QString &value : line.parser().values(QStringLiteral("mask-col"))) {
    bool ok = false;
    const int column = value.toInt(&ok);
    // Rejects both non-numbers and numbers below 1; the upper bound is checked later by
    // SlipOptionColumnProblem.
    if (!ok || column < 1) {
      status = line.usageError(QStringLiteral("--mask-col: not a column number: ") + value);
      return false;
    }
    if (!options.format.content.maskColumns.contains(column))
      options.format.content.maskColumns << column;
  }
  std::sort(options.format.content.maskColumns.begin(), options.format.content.maskColumns.end());
  if (line.isSet(QStringLiteral("mail-text"))) {
    QString errorText;
    if (!readMailText(line.value(QStringLiteral("mail-text")), options.mailText, errorText)) {
      // An unreadable mail text file counts as a usage error, not as a runtime failure.
      status = line.usageError(errorText);
      return false;
    }
  }
  options.pdf = line.isSet(QStringLiteral("pdf"));
  const bool column = line.isSet(QStringLiteral("pdf-password-col"));
  const bool last = line.isSet(QStringLiteral("pdf-password-last"));
  const bool fixed = line.isSet(QStringLiteral("pdf-password-stdin"));
  // Any password option without --pdf is rejected, so password settings cannot be silently
  // ignored.
  if (!options.pdf && (column || last || fixed)) {
    status = line.usageError(QStringLiteral("a PDF password option needs --pdf"));
    return false;
  }
  // column == fixed means both or neither are given, so --pdf requires exactly one password
  // source.
  if (options.pdf && column == fixed) {
    status = line.usageError(
        QStringLiteral("--pdf needs either --pdf-password-col or --pdf-password-stdin"));
    return false;
  }
  if (last && !column) {
    status = line.usageError(QStringLiteral("--pdf-password-last needs --pdf-password-col"));
    return false;
  }
  if (column &&
      !line.intValue(QStringLiteral("pdf-password-col"), 1, options.password.column, status))
    return false;
  if (last && !line.intValue(QStringLiteral("pdf-password-last"), 1,
                             options.password.lastCharacters, status))
    return false;
  if (fixed) {
    // A missing or empty first line of stdin yields an empty password, and an empty password is
    // refused.
    options.password.fixedPassword = ReadStdinLine().value_or(QString());
    if (options.password.fixedPassword.isEmpty()) {
      status = line.usageError(QStringLiteral("--pdf-password-stdin: stdin holds no password"));
      return false;
    }
  }
  return true;
}

// Returns the first problem found, checking mask columns in ascending order and then the password
// column.
QString SlipOptionColumnProblem(const SlipOptions &options, int lastColumn) {
  auto outside = [lastColumn](int column) { return column > lastColumn; };
  for (int column : options.format.content.maskColumns)
    if (outside(column))
      return QStringLiteral("--mask-col: column %1 is beyond the last used column %2")
          .arg(column)
          .arg(lastColumn);
  // The password column is checked only when --pdf is on.
  if (options.pdf && outside(options.password.column))
    return QStringLiteral("--pdf-password-col: column %1 is beyond the last used column %2")
        .arg(options.password.column)
        .arg(lastColumn);
  return {};
}

// Matches only when convert is the first argument and --pdf appears anywhere after it.
bool ArgsRenderPdf(const QStringList &args) {
  return !args.isEmpty() && args.first() == QLatin1String("convert") &&
         args.contains(QStringLiteral("--pdf"));
}
