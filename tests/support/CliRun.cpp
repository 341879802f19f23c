/*
 * Runs the CLI program as a child process, writes the given bytes to its stdin and closes it, then
 * collects its exit code and both output streams once it ends.
 */
#include "CliRun.h"

#include <QProcess>

QString CliProgram() { return QStringLiteral(KORVANE_CLI); }

CliRun RunCli(const QStringList &args, const QByteArray &input) {
  QProcess process;
  process.start(CliProgram(), args);
  process.write(input);
  process.closeWriteChannel();
  CliRun run;
  // On a timeout the process is killed and the empty run is returned, so status stays -1 and out
  // and err stay empty.
  if (!process.waitForFinished(120000)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  if (process.exitStatus() == QProcess::NormalExit) run.status = process.exitCode();
  run.out = process.readAllStandardOutput();
  run.err = process.readAllStandardError();
  return run;
}
