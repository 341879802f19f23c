#pragma once

#include <QTemporaryDir>
#include <QWebEngineView>
#include <memory>

class QWebEngineProfile;

// The payslip preview in the browser engine: scripts of the document off, and nothing is fetched
// from the network (a payslip's markup comes from cell texts and the downloaded advertisement,
// so it is not trusted). Cells keep their texts on one line, the page scrolling sideways where
// the view is narrower than the table, instead of squeezing a column to one character.
class WebPayslipView : public QWebEngineView {
  Q_OBJECT

 public:
  explicit WebPayslipView(QWidget *parent = nullptr);
  ~WebPayslipView() override;

  void showDocument(const QString &html);

 signals:
  // The page's process ended; the view shows nothing more.
  void engineFailed(const QString &reason);

 private:
  QWebEngineProfile *profile_;
  std::unique_ptr<QTemporaryDir> largeDocuments_;
};
