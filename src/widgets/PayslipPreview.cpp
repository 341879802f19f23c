/*
 * Shows the preview on one page of a stacked layout: the module's web view, or a text page with a
 * reason line. Any engine failure, at start or later, switches to the text page for good.
 * showDocument stores the markup first so that it can be replayed as text.
 */
#include "PayslipPreview.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedLayout>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QVBoxLayout>

#include "PreviewEngine.h"
#include "WebPreviewModule.h"

// The view is made with its window, before the window itself is: a view added to a window
// already shown makes Qt create that window anew for the engine's drawing.
PayslipPreview::PayslipPreview(QWidget *parent)
    : QWidget(parent), stack_(new QStackedLayout(this)) {
  stack_->setContentsMargins(0, 0, 0, 0);
  startEngine();
}

void PayslipPreview::showDocument(const QString &html) {
  document_ = html;
  QString unused;
  // This runs only while a web view lives, since a deleted view reads as null through the
  // QPointer. The cached module gives back the same engine.
  if (PreviewEngine *engine = webView_ ? WebPreviewEngine(unused) : nullptr) {
    engine->showDocument(webView_, html);
    return;
  }
  // The text only: nothing of the markup is fetched or run.
  plainText_->setPlainText(QTextDocumentFragment::fromHtml(html).toPlainText());
  // Queued, so the signal arrives after showDocument returns, as the web view's does.
  QTimer::singleShot(0, this, [this] { emit loadFinished(true); });
}

void PayslipPreview::startEngine() {
  QString errorText;
  PreviewEngine *engine = WebPreviewEngine(errorText);
  QWidget *view = engine ? engine->createView(this, errorText) : nullptr;
  if (!view) {
    showPlainText(errorText);
    return;
  }
  webView_ = view;
  webView_->setObjectName(QStringLiteral("WebView"));
  // The view's class lives in the module, so its signals are connected by name.
  connect(webView_, SIGNAL(loadFinished(bool)), this, SIGNAL(loadFinished(bool)));
  connect(webView_, SIGNAL(engineFailed(QString)), this, SLOT(engineFailed(QString)));
  stack_->addWidget(webView_);
  stack_->setCurrentWidget(webView_);
}

void PayslipPreview::engineFailed(const QString &reason) {
  if (!webView_) return;
  webView_->hide();
  // deleteLater, since the failure signal comes from this view.
  webView_->deleteLater();
  webView_ = nullptr;
  showPlainText(reason);
  // With webView_ now null, this shows the stored document as text, or an empty one if none came
  // yet.
  showDocument(document_);
}

void PayslipPreview::showPlainText(const QString &reason) {
  fallbackReason_ = reason;
  if (!plainPage_) {
    plainPage_ = new QWidget(this);
    reasonLine_ = new QLabel(plainPage_);
    reasonLine_->setObjectName(QStringLiteral("PreviewFallbackReason"));
    reasonLine_->setWordWrap(true);
    reasonLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    plainText_ = new QPlainTextEdit(plainPage_);
    plainText_->setObjectName(QStringLiteral("PreviewPlainText"));
    plainText_->setReadOnly(true);
    plainText_->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto *layout = new QVBoxLayout(plainPage_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(reasonLine_);
    layout->addWidget(plainText_, 1);
    stack_->addWidget(plainPage_);
  }
  reasonLine_->setText(QStringLiteral("网页预览无法启动，下面只显示工资条的文字（") + reason +
                       QStringLiteral("）。"));
  stack_->setCurrentWidget(plainPage_);
}
