#include "WebPayslipView.h"

#include <QFile>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

namespace {
// Lets through only what the view loads itself: the document and local files.
class LocalOnlyInterceptor : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo &info) override {
    const QString scheme = info.requestUrl().scheme();
    if (scheme != QLatin1String("data") && scheme != QLatin1String("about") &&
        scheme != QLatin1String("file"))
      info.block(true);
  }
};

// setHtml() passes the document as a base64 data: URL, which the engine takes up to 2 MB.
constexpr qsizetype kInlineDocumentBytes = 1400 * 1024;

// Runs in a world of its own, apart from the document (whose scripts stay off): a style rule
// that gives every cell the width of its text. The document's bytes stay as they are.
QWebEngineScript roomForCells() {
  QWebEngineScript script;
  script.setName(QStringLiteral("korvane-cell-room"));
  script.setInjectionPoint(QWebEngineScript::DocumentReady);
  script.setWorldId(QWebEngineScript::ApplicationWorld);
  script.setRunsOnSubFrames(false);
  script.setSourceCode(
      QStringLiteral("(function(){var s=document.createElement('style');"
                     "s.textContent='td,th{white-space:nowrap}';"
                     "(document.head||document.documentElement).appendChild(s);})();"));
  return script;
}
}  // namespace

WebPayslipView::WebPayslipView(QWidget *parent)
    : QWebEngineView(parent), profile_(new QWebEngineProfile(this)) {
  profile_->setUrlRequestInterceptor(new LocalOnlyInterceptor(profile_));
  profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  auto *page = new QWebEnginePage(profile_, this);
  QWebEngineSettings *settings = page->settings();
  settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  page->scripts().insert(roomForCells());
  connect(page, &QWebEnginePage::renderProcessTerminated, this,
          [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
            if (status != QWebEnginePage::NormalTerminationStatus)
              emit engineFailed(QStringLiteral("网页预览进程意外退出（退出码%1）").arg(exitCode));
          });
  setPage(page);
  setContextMenuPolicy(Qt::NoContextMenu);
}

// The page goes before the profile it was made on.
WebPayslipView::~WebPayslipView() { delete page(); }

void WebPayslipView::showDocument(const QString &html) {
  const QByteArray bytes = html.toUtf8();
  if (bytes.size() <= kInlineDocumentBytes) {
    setHtml(html, QUrl(QStringLiteral("about:blank")));
    return;
  }
  // Larger documents through a local file of their own.
  if (!largeDocuments_) largeDocuments_ = std::make_unique<QTemporaryDir>();
  QFile file(largeDocuments_->filePath(QStringLiteral("payslip.html")));
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size()) {
    file.close();
    load(QUrl::fromLocalFile(file.fileName()));
  }
}
