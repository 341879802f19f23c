#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class CommandLine;

// One korvane-cli command: korvane-cli --help and korvane-cli COMMAND --help are both written
// from this table, so the overview cannot drift from the options a command really takes.
struct CliCommand {
  QString name;         // as typed: "render", or "account add" for an action of a command
  QString positional;   // usage text of the positional arguments ("FILE"), or empty
  QString summary;      // one line for the overview
  QString description;  // the text heading the command's own --help
  void (*options)(CommandLine &line);   // declares the command's options with their help lines
  int (*run)(const QStringList &args);  // the arguments after the name; the exit status
};

// Every command, in the order of the overview.
const QList<CliCommand> &CliCommandList();
// The command named `name`, or nullptr.
const CliCommand *FindCliCommand(const QString &name);
// Runs the command a first word names, with the arguments after it: for a command of actions the
// next word picks the action. An unknown command or action is a usage error (status 2).
int RunCliCommand(const QString &name, const QStringList &args);
// The overview of korvane-cli --help: every command with its options and their help lines.
QString CliOverview();
