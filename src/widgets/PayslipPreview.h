#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QStackedLayout;

// The payslip preview of the conversion and send windows. The web view comes from the web
// preview module, loaded with the first window that has a preview (never at start-up); when
// the module or the engine cannot start, the preview shows the payslip's text and a line
// saying why, and the window goes on working.
class PayslipPreview : public QWidget {
  Q_OBJECT

 public:
  explicit PayslipPreview(QWidget *parent = nullptr);

  // Shows the document; the text stays available as document() at once, the page follows.
  void showDocument(const QString &html);
  const QString &document() const { return document_; }

  // The web view (a QWebEngineView); nullptr in the plain-text preview.
  QWidget *webView() const { return webView_; }
  // Why the plain-text preview shows; empty while the web view serves.
  const QString &fallbackReason() const { return fallbackReason_; }

 signals:
  // After each document: the page has loaded (true), failed to load, or the text shows.
  void loadFinished(bool ok);

 private slots:
  void engineFailed(const QString &reason);

 private:
  void startEngine();
  void showPlainText(const QString &reason);

  QString document_;
  QString fallbackReason_;
  QStackedLayout *stack_;
  QPointer<QWidget> webView_;
  QWidget *plainPage_ = nullptr;
  QLabel *reasonLine_ = nullptr;
  QPlainTextEdit *plainText_ = nullptr;
};
