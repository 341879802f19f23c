#include "ServerPrerequisites.h"

#include <unistd.h>

#include <QFileInfo>

// Programs are checked in the given order and the first one that is not executable is named; root
// is checked only after all of them exist.
QString MissingServerPrerequisite(const QStringList &programs) {
  for (const QString &program : programs) {
    if (!QFileInfo(program).isExecutable())
      return QStringLiteral("%1 is not installed (scripts/install-deps installs it)").arg(program);
  }
  if (geteuid() != 0)
    return QStringLiteral("the real mail servers need root to run as their own users");
  return QString();
}
