/*
 * Tells what the machine lacks for a test: each helper returns an empty string when the
 * requirement is met, else the reason for KORVANE_REQUIRE.
 */
#include "TestRequirement.h"

#include <unistd.h>

#include <QStandardPaths>

bool RunningUnderCi() { return qEnvironmentVariable("CI") == QLatin1String("true"); }

QString MissingRoot(const QString &why) {
  return geteuid() == 0 ? QString() : why + QStringLiteral(" needs root");
}

QString MissingProgram(const QString &program, const QString &why) {
  if (!QStandardPaths::findExecutable(program).isEmpty()) return QString();
  return QStringLiteral("%1 is not installed: %2").arg(program, why);
}
