#include "WebPreviewModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QPluginLoader>
#include <optional>

#include "PreviewEngine.h"

namespace {
struct LoadedModule {
  PreviewEngine *engine = nullptr;
  QString errorText;
};

QString &testingPath() {
  static QString path;
  return path;
}

std::optional<LoadedModule> &cache() {
  static std::optional<LoadedModule> loaded;
  return loaded;
}

LoadedModule load() {
  LoadedModule loaded;
  const QString path = testingPath().isEmpty() ? WebPreviewModulePath() : testingPath();
  QPluginLoader loader(path);
  QObject *instance = loader.instance();
  if (instance) loaded.engine = qobject_cast<PreviewEngine *>(instance);
  if (!loaded.engine) {
    loaded.errorText = instance
                           ? QDir::toNativeSeparators(path) + QStringLiteral("不是网页预览模块")
                           : loader.errorString();
  }
  return loaded;
}
}  // namespace

QString WebPreviewModulePath() {
  return QCoreApplication::applicationDirPath() + QStringLiteral("/korvane-webpreview.so");
}

PreviewEngine *WebPreviewEngine(QString &errorText) {
  if (!cache()) cache() = load();
  errorText = cache()->errorText;
  return cache()->engine;
}

void SetWebPreviewModuleForTesting(const QString &path) {
  testingPath() = path;
  cache().reset();
}
