#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// korvane-cli run as a real process, with what it was given on stdin.
struct CliRun {
  int status = -1;  // the exit code; -1 when it crashed or did not finish
  QByteArray out;
  QByteArray err;

  QString outText() const { return QString::fromUtf8(out); }
  QString errText() const { return QString::fromUtf8(err); }
};

// A process still running after two minutes is killed and reported as not finished: the bound
// is for a hung process, not a timing (the commands the tests run take a second or less).
CliRun RunCli(const QStringList &args, const QByteArray &input = QByteArray());

// The korvane-cli the tests run, for a test that starts and kills it itself.
QString CliProgram();
