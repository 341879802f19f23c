/*
 * Loads the preview module with QPluginLoader and keeps the outcome, engine or error, per path for
 * the run. A failure is kept too and is not retried for the same path.
 */
#include "WebPreviewModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QPluginLoader>
#include <optional>

#include "PreviewEngine.h"
#include "data/ProgramFolder.h"

namespace {
struct LoadedModule {
  QString path;
  PreviewEngine *engine = nullptr;
  QString errorText;
};

std::optional<LoadedModule> &cache() {
  static std::optional<LoadedModule> loaded;
  return loaded;
}

LoadedModule load(const QString &path) {
  LoadedModule loaded;
  loaded.path = path;
  QPluginLoader loader(path);
  QObject *instance = loader.instance();
  if (instance) loaded.engine = qobject_cast<PreviewEngine *>(instance);
  if (!loaded.engine) {
    // A library that loads but lacks the interface gets its own message; otherwise the loader's
    // error is used.
    loaded.errorText = instance
                           ? QDir::toNativeSeparators(path) + QStringLiteral("不是网页预览模块")
                           : loader.errorString();
  }
  return loaded;
}
}  // namespace

QString WebPreviewModulePath() {
  return ShippedFilesFolder() + QStringLiteral("korvane-webpreview.so");
}

PreviewEngine *WebPreviewEngine(QString &errorText) {
  const QString path = WebPreviewModulePath();
  // Reloads only when the path changes.
  if (!cache() || cache()->path != path) cache() = load(path);
  errorText = cache()->errorText;
  return cache()->engine;
}
