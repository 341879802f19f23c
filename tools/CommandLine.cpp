/*
 * Wraps QCommandLineParser for one command. The constructor looks the command up in the command
 * table and lets its options callback declare options through addFlag and addValue, which also
 * record them for the overview. A command calls parse once, and only after it succeeds reads
 * values through folderValue, intValue, isSet or value. Every error path ends in usageError, which
 * reports through Fail and returns its status.
 */
#include "CommandLine.h"

#include <QDir>

#include "CliCommandTable.h"
#include "CliOutput.h"
#include "data/ProgramFolder.h"

CommandLine::CommandLine(const QString &command) : command_(command) {
  // The name must be one the command table holds; the assert checks this only in debug builds.
  const CliCommand *entry = FindCliCommand(command);
  Q_ASSERT(entry);
  positionalUsage_ = entry->positional;
  parser_.setApplicationDescription(entry->description);
  // ParseAsLongOptions makes -folder read like --folder rather than a cluster of one-letter
  // options.
  parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser_.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                       QStringLiteral("Shows this help.")));
  if (!positionalUsage_.isEmpty())
    parser_.addPositionalArgument(positionalUsage_, QString(), positionalUsage_);
  entry->options(*this);
}

void CommandLine::addFlag(const QString &name, const QString &description) {
  parser_.addOption(QCommandLineOption(name, description));
  options_.append({name, QString(), description});
}

void CommandLine::addValue(const QString &name, const QString &valueName,
                           const QString &description, const QString &defaultValue) {
  parser_.addOption(QCommandLineOption(name, description, valueName, defaultValue));
  options_.append({name, valueName, description});
}

bool CommandLine::parse(const QStringList &args, int minPositional, int maxPositional,
                        int &status) {
  // The parser takes the first element as the program name, so the command's name goes there and
  // the user's arguments line up behind it.
  const QStringList all = QStringList{QStringLiteral("korvane-cli ") + command_} + args;
  if (!parser_.parse(all)) {
    status = usageError(parser_.errorText());
    return false;
  }
  if (parser_.isSet(QStringLiteral("help"))) {
    QString help = parser_.helpText();
    // The parser names the program by its path; the user typed "korvane-cli COMMAND".
    const qsizetype lineEnd = help.indexOf(QLatin1Char('\n'));
    // Only the first line, up to lineEnd, is replaced, and the option list below stays as Qt wrote
    // it. For a command with positional FILE it reads "Usage: korvane-cli COMMAND [options] FILE".
    help.replace(
        0, lineEnd,
        QStringLiteral("Usage: korvane-cli ") + command_ + QStringLiteral(" [options]") +
            (positionalUsage_.isEmpty() ? QString() : QLatin1Char(' ') + positionalUsage_));
    WriteOut(help);
    status = 0;
    // False with status 0 stops the command after help without an error.
    return false;
  }
  const qsizetype count = parser_.positionalArguments().size();
  if (count < minPositional) {
    status = usageError(QStringLiteral("missing ") + positionalUsage_);
    return false;
  }
  // A negative maxPositional means no upper limit. With maxPositional 1 and two arguments, the
  // error names the second one, at index 1.
  if (maxPositional >= 0 && count > maxPositional) {
    status = usageError(QStringLiteral("unexpected argument: ") +
                        parser_.positionalArguments().at(maxPositional));
    return false;
  }
  return true;
}

void CommandLine::addFolder(const QString &description) {
  addValue(QStringLiteral("folder"), QStringLiteral("DIR"), description);
}

bool CommandLine::folderValue(QString &folder, int &status) {
  const QString name = QStringLiteral("folder");
  if (!parser_.isSet(name)) {
    folder = DefaultProgramFolder();
    return true;
  }
  const QString value = parser_.value(name);
  if (value.isEmpty()) {
    status = usageError(QStringLiteral("--folder needs a folder, not an empty text"));
    return false;
  }
  folder = QDir(value).absolutePath();
  // The trailing '/' lets callers join a file name by plain concatenation.
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return true;
}

bool CommandLine::intValue(const QString &name, int minimum, int &target, int &status) {
  // An absent option leaves target at the caller's default and succeeds.
  if (!parser_.isSet(name)) return true;
  bool ok = false;
  const int value = parser_.value(name).toInt(&ok);
  // toInt fails on text and on numbers beyond int; with minimum 1, "0" and "-3" are refused too.
  if (!ok || value < minimum) {
    status = usageError(QStringLiteral("--%1 needs a whole number of %2 or more, not '%3'")
                            .arg(name)
                            .arg(minimum)
                            .arg(parser_.value(name)));
    return false;
  }
  target = value;
  return true;
}

int CommandLine::usageError(const QString &reason) {
  QString usage = QStringLiteral("usage: korvane-cli ") + command_;
  if (!positionalUsage_.isEmpty()) usage += QLatin1Char(' ') + positionalUsage_;
  usage += QStringLiteral(" [options]; see korvane-cli ") + command_ + QStringLiteral(" --help");
  return Fail(QStringLiteral("korvane-cli ") + command_ + QStringLiteral(": ") + reason +
              QLatin1Char('\n') + usage);
}
