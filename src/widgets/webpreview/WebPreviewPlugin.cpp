#include "WebPreviewPlugin.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include "WebPayslipView.h"

// Qt's global share context, which the engine draws through; Qt GUI exports the setter for the
// modules that make it (Qt creates it at start-up only when told to before the application).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace {
// Made here, on the first preview, instead of at every start: without it the engine fails to
// set up its drawing and takes the program with it.
void shareGraphicsContext() {
  if (QOpenGLContext::globalShareContext()) return;
  // As Qt makes it at start-up when told to: set also when it cannot be created (no OpenGL, as
  // on the offscreen platform), where the engine then draws in software.
  auto *context = new QOpenGLContext(QCoreApplication::instance());
  context->setFormat(QSurfaceFormat::defaultFormat());
  context->create();
  qt_gl_set_global_share_context(context);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

// The engine's page process: where Qt looks for it unless told otherwise.
QString missingPageProcess() {
  if (qEnvironmentVariableIsSet("QTWEBENGINE_PROCESS_PATH")) return {};
  const QString path = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) +
                       QStringLiteral("/QtWebEngineProcess");
  return QFileInfo::exists(path) ? QString() : path;
}
}  // namespace

QWidget *WebPreviewPlugin::createView(QWidget *parent, QString &errorText) {
  const QString missing = missingPageProcess();
  if (!missing.isEmpty()) {
    errorText = QStringLiteral("找不到网页引擎进程") + missing;
    return nullptr;
  }
  // The engine's sandbox refuses to start for root and takes the process with it. The previews
  // run no script and load nothing from the network, so they run without it there. Read when
  // the engine starts, which is at the first view.
  if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  shareGraphicsContext();
  return new WebPayslipView(parent);
}

void WebPreviewPlugin::showDocument(QWidget *view, const QString &html) {
  if (auto *web = qobject_cast<WebPayslipView *>(view)) web->showDocument(html);
}
