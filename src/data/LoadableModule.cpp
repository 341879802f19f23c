#include "LoadableModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QMutex>

namespace {
struct Resolved {
  QFunctionPointer entry = nullptr;
  QString errorText;
};

struct Modules {
  QMutex mutex;
  QString folder;                  // empty: the executable's
  QHash<QString, Resolved> cache;  // by path and symbol
};

Modules &modules() {
  static Modules m;
  return m;
}

// The executable's folder also where no application object was made (the fuzz targets), for
// which Qt would give the current folder.
QString executableFolder() {
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
  return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).path();
}

QString folderLocked(const Modules &m) {
  return m.folder.isEmpty() ? executableFolder() : m.folder;
}
}  // namespace

QFunctionPointer ModuleEntry(const QString &fileName, const char *symbol, QString &errorText) {
  Modules &m = modules();
  const QMutexLocker lock(&m.mutex);
  const QString path = QDir(folderLocked(m)).filePath(fileName);
  const QString key = path + QLatin1Char('\n') + QLatin1String(symbol);
  auto found = m.cache.constFind(key);
  if (found == m.cache.constEnd()) {
    Resolved resolved;
    // Never unloaded: the entries handed out stay valid for the rest of the run.
    QLibrary library(path);
    if (!library.load()) {
      resolved.errorText = library.errorString();
    } else if (!(resolved.entry = library.resolve(symbol))) {
      // Qt says no more than "Unknown error" here: a library, but not the module asked for.
      resolved.errorText = QDir::toNativeSeparators(path) +
                           QStringLiteral("不是本程序的模块（缺少") + QLatin1String(symbol) +
                           QStringLiteral("）");
    }
    found = m.cache.insert(key, resolved);
  }
  errorText = found->errorText;
  return found->entry;
}

QString ModuleFolder() {
  Modules &m = modules();
  const QMutexLocker lock(&m.mutex);
  return folderLocked(m);
}

void SetModuleFolder(const QString &folder) {
  Modules &m = modules();
  const QMutexLocker lock(&m.mutex);
  m.folder = folder;
}
