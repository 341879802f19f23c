#pragma once

#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

// One command's options, parsed with QCommandLineParser: every command has --help, and every
// usage error reads "korvane-cli COMMAND: reason" plus the usage line, with exit status 2.
class CommandLine {
 public:
  // One option as declared, for the overview of every command.
  struct Option {
    QString name;
    QString valueName;  // empty for a flag
    QString description;
  };

  // The command's line as the command table declares it: its positional arguments, the text
  // heading its --help and its options.
  explicit CommandLine(const QString &command);

  const QList<Option> &options() const { return options_; }

  QCommandLineParser &parser() { return parser_; }
  void addFlag(const QString &name, const QString &description);
  void addValue(const QString &name, const QString &valueName, const QString &description,
                const QString &defaultValue = QString());

  // Parses the arguments after the command name. False when the command must end at once,
  // with `status` its exit status: 0 after --help, 2 after a usage error (reported).
  bool parse(const QStringList &args, int minPositional, int maxPositional, int &status);

  bool isSet(const QString &name) const { return parser_.isSet(name); }
  QString value(const QString &name) const { return parser_.value(name); }
  QStringList positional() const { return parser_.positionalArguments(); }

  // --folder DIR, the program folder a command works on, with the command's own description.
  void addFolder(const QString &description);
  // The folder of --folder, absolute and ending with '/', or DefaultProgramFolder() when the
  // option is not given. An empty value is a usage error for every command alike (it would
  // otherwise pass for the current folder).
  bool folderValue(QString &folder, int &status);

  // A whole number of at least `minimum` from the option's value; a usage error otherwise.
  bool intValue(const QString &name, int minimum, int &target, int &status);
  int usageError(const QString &reason);

 private:
  QString command_;
  QString positionalUsage_;
  QCommandLineParser parser_;
  QList<Option> options_;
};
