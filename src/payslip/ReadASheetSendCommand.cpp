// The conversion window's command "群发工资条邮件&S" and its closing: convert the worksheet
// into the batch (or keep the last one), hand it to the send window, close when all went out.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QWidget>
#include <algorithm>

#include "FooterFile.h"
#include "LayoutBounds.h"
#include "PayrollConversion.h"
#include "SlipOptionsPanel.h"
#include "UfrmReadASheetAndSendIt.h"
#include "data/Data.h"
#include "data/ProgramFolder.h"
#include "widgets/Interaction.h"
#include "widgets/WindowPlacement.h"
#include "widgets/WindowRegistry.h"
#include "workbook/SpreadsheetInstance.h"

namespace {
// Progress texts are painted at most this often: a large sheet must not spend its time
// repainting the status bar.
constexpr qint64 kPaintIntervalMs = 50;

void message(const QString &text) { Interaction::current().showMessage(text); }

// The findings of the check before sending: rows left out are only shown; anything else needs
// the user's "仍然发送", and "返回修改" stops before anything is stored.
bool reviewFindings(const QList<BatchFinding> &findings) {
  const QString caption = QStringLiteral("发送前检查");
  if (findings.isEmpty()) return true;
  if (!NeedsConfirmation(findings)) {
    Interaction::current().confirmList(
        QStringLiteral("以下数据行的电子邮件地址无效，不会转换，也不会发送："), caption,
        FindingLines(findings), QStringLiteral("确定"), QString());
    return true;
  }
  return Interaction::current().confirmList(
      QStringLiteral("发送前检查发现以下问题，请逐条核对。核对无误请选择“仍然发送”，"
                     "否则请选择“返回修改”（可更改电子邮件所在列后重新发送）："),
      caption, FindingLines(findings), QStringLiteral("仍然发送"), QStringLiteral("返回修改"));
}
}  // namespace

void TFormReadASheetAndSendIt::sendPayslips() {
  if (converting_ || !AnExcel) return;
  if (EditNameCol->text().isEmpty()) {
    message(QStringLiteral("请录入姓名所在列"));
    EditNameCol->setFocus();
    return;
  }
  if (!takeEmailColumn(true)) return;
  const QString outside = NameColumnOutOfRange(nameColumn(), AnExcel->usedLastColumn());
  if (!outside.isEmpty()) {
    message(outside);
    EditNameCol->setFocus();
    return;
  }
  const QString slipProblem = slipOptions_->problem(AnExcel->usedLastColumn());
  if (!slipProblem.isEmpty()) {
    message(slipProblem);
    return;
  }
  // Until this window has converted its sheet, the table holds the batch of an earlier one: a
  // conversion replaces it, and only a conversion that succeeds.
  const bool keep = converted_ && keepBatch();

  ShowProgress(QStringLiteral("正在计算需要发送的邮件数量"));
  QString errorText;
  const int inBatch = CountPaySlips(errorText);
  if (inBatch == -1) {
    message(QStringLiteral("无法查询数据，无法发送！") + errorText);
    return;
  }
  int rowsWithoutAddress = 0;
  const bool convert = !keep || inBatch == 0;
  if (convert && !convertSheet(rowsWithoutAddress)) return;
  handOver(rowsWithoutAddress, convert ? -1 : inBatch);

  setBusy(false);
  ShowProgress(QStringLiteral("发送过程完毕"));
  QString ignored;
  if (payroll_->unsentCount(ignored) == 0) close();
}

// This window's own batch, part of it sent: true when the user wants to go on with it. A batch
// of which nothing was sent is converted anew without asking.
bool TFormReadASheetAndSendIt::keepBatch() {
  switch (payroll_->batchChoice()) {
    case PayrollConversion::BatchChoice::Keep:
      return true;
    case PayrollConversion::BatchChoice::Replace:
      return false;
    case PayrollConversion::BatchChoice::Ask:
      break;
  }
  return Interaction::current().confirm(
      QStringLiteral("上次发送有未成功邮件，接着按上次状态发送吗？"), QString(),
      Interaction::Icon::Question, Interaction::Buttons::YesNo);
}

bool TFormReadASheetAndSendIt::convertSheet(int &rowsWithoutAddress) {
  SheetConversion &conversion = payroll_->prepare(conversionOptions());
  // A stray value far outside the table makes every payslip huge; ask before storing them.
  const qsizetype firstBytes = conversion.firstPayslipBytes();
  if (firstBytes > kLargePayslipBytes &&
      !Interaction::current().confirm(
          LargePayslipQuestion(*AnExcel, FirstDataRowNumber, firstBytes),
          QStringLiteral("工资条过大"), Interaction::Icon::Warning, Interaction::Buttons::YesNo))
    return false;
  QList<BatchFinding> findings;
  QString checkError;
  if (!conversion.check(findings, checkError)) {
    message(QStringLiteral("发生系统错误：") + checkError);
    return false;
  }
  if (!reviewFindings(findings)) {
    ShowProgress(QStringLiteral("已返回修改"));
    return false;
  }

  setBusy(true);
  setConverting(true);
  lastPaint_.invalidate();
  ConversionResult result;
  const bool stored = payroll_->convert(
      [this](ConversionStep step, int row, const QString &address) {
        CurrentRowNumber = row;
        if (lastPaint_.isValid() && lastPaint_.elapsed() < kPaintIntervalMs) return;
        lastPaint_.start();
        progressBar_->setValue(row - FirstDataRowNumber);
        ShowProgress(ConversionStepText(step, row, address));
      },
      result,
      [this](QString &reason) {
        if (closeAfterConversion_) reason = QStringLiteral("转换已停止");
        return !closeAfterConversion_;
      });
  progressBar_->setValue(progressBar_->maximum());
  setConverting(false);
  if (!stored && closeAfterConversion_) {
    setBusy(false);
    close();
    return false;
  }
  if (!stored) {
    setBusy(false);
    message(result.refused ? result.errorText
                           : QStringLiteral("发生系统错误！无法写入发送数据库,无法发送邮件！") +
                                 result.errorText);
    return false;
  }
  converted_ = true;
  rowsWithoutAddress = result.rowsWithoutAddress;
  // The batch's subject goes with it: a pass continued after a crash must not take an older one.
  QString errorText;
  if (!payroll_->storeSubject(LabeledEditEmailTitle->text(), slipOptions_->options(), errorText))
    message(QStringLiteral("发生系统错误：") + errorText);
  invalidRows_ = result.invalidRows;
  rowsWithoutPassword_ = result.rowsWithoutPassword;
  return true;
}

// keptBatch: the number of payslips of a kept batch, -1 after a conversion.
void TFormReadASheetAndSendIt::handOver(int rowsWithoutAddress, int keptBatch) {
  const QString summary = keptBatch < 0
                              ? ConversionSummaryText(MaxRowNumber - FirstDataRowNumber + 1,
                                                      rowsWithoutAddress, invalidRows_) +
                                    PdfPasswordSummaryText(rowsWithoutPassword_)
                              : QStringLiteral("接着上次状态发送，本批共") +
                                    QString::number(keptBatch) + QStringLiteral("条工资条。");
  const SendWindowFactory factory = RegisteredSendWindow();
  if (!factory) return;
  QDialog *sendWindow =
      factory(this, {LabeledEditEmailTitle->text(), AnExcel->activeSheetName(), summary});
  sendWindow->setAttribute(Qt::WA_DeleteOnClose, false);
  FitTallWindow(sendWindow);
  Interaction::current().execModal(sendWindow);
  delete sendWindow;
}

void TFormReadASheetAndSendIt::setConverting(bool on) {
  converting_ = on;
  for (QAction *action : {ActionFirst, ActionUp, ActionDown, ActionEnd, ActionSend, ActionClose})
    action->setEnabled(!on);
  for (QWidget *box :
       {static_cast<QWidget *>(EditFirstDataRowNumber), static_cast<QWidget *>(EditNameCol),
        static_cast<QWidget *>(Memo1), static_cast<QWidget *>(slipOptions_),
        static_cast<QWidget *>(slipOptions_->styleChoice()),
        static_cast<QWidget *>(slipOptions_->mailTextEdit())})
    box->setEnabled(!on);
  if (on) {
    progressBar_->setRange(0, std::max(1, MaxRowNumber - FirstDataRowNumber + 1));
    progressBar_->setValue(0);
  }
  progressBar_->setVisible(on);
}

// The busy pointer stays on over the send window until the send has been handed back.
void TFormReadASheetAndSendIt::setBusy(bool on) {
  if (on == busy_) return;
  busy_ = on;
  if (on)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else if (QApplication::overrideCursor())
    QApplication::restoreOverrideCursor();
}

void TFormReadASheetAndSendIt::saveFooter() {
  QString errorText;
  if (!WriteFooterFile(ProgramFolder(), footerLines(), errorText))
    message(QStringLiteral("发生系统错误：") + errorText);
}

void TFormReadASheetAndSendIt::closeEvent(QCloseEvent *event) {
  if (converting_) {
    event->ignore();
    askToStopConversion();
    return;
  }
  // A window closed unshown (its preparation failed) keeps the footer too.
  if (!isVisible()) saveFooter();
  QDialog::closeEvent(event);
}

// Esc closes the window as it closes the others; during a conversion it asks first.
void TFormReadASheetAndSendIt::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    if (converting_)
      askToStopConversion();
    else
      close();
    return;
  }
  QDialog::keyPressEvent(event);
}

// A conversion stopped on the way stores nothing: the batch in the table stays as it was.
void TFormReadASheetAndSendIt::askToStopConversion() {
  if (closeAfterConversion_ || asking_) return;
  asking_ = true;
  closeAfterConversion_ = Interaction::current().confirm(
      QStringLiteral("正在转换工资表，要停止转换并关闭窗口吗？"), QString(),
      Interaction::Icon::Question, Interaction::Buttons::YesNo);
  asking_ = false;
}

void TFormReadASheetAndSendIt::done(int result) {
  if (converting_) return;
  saveFooter();
  setBusy(false);
  QDialog::done(result);
}
