// The send window's results: each row's status, the summary line and the export.
#include <QAction>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <algorithm>

#include "AddressCorrection.h"
#include "SendListModel.h"
#include "SendResults.h"
#include "UfrmSend.h"
#include "data/Data.h"
#include "data/ProgramFolder.h"
#include "widgets/Interaction.h"

// The two actions carry the commands and the buttons only trigger them, so shortcuts added with
// addAction work too. The row starts hidden; refreshResults shows it once results are recorded,
// and it runs again after each inbox check.
QWidget *TFormSend::buildResultsRow(QWidget *group) {
  ActionExportResults = new QAction(QStringLiteral("导出发送结果"), this);
  ActionExportResults->setObjectName(QStringLiteral("ActionExportResults"));
  ActionExportResults->setToolTip(
      QStringLiteral("将每个员工的发送状态、时间、账户、原因和处理建议导出为Excel文件"));
  connect(ActionExportResults, &QAction::triggered, this, &TFormSend::exportResults);
  addAction(ActionExportResults);
  ActionCorrectAddress = new QAction(QStringLiteral("更正地址并重发"), this);
  ActionCorrectAddress->setObjectName(QStringLiteral("ActionCorrectAddress"));
  ActionCorrectAddress->setToolTip(
      QStringLiteral("为退信或发送失败的员工更正邮箱地址，再按“发送”重发其工资条"));
  connect(ActionCorrectAddress, &QAction::triggered, this, &TFormSend::correctAddress);
  addAction(ActionCorrectAddress);

  resultsRow_ = new QWidget(group);
  LabelResults = new QLabel(resultsRow_);
  LabelResults->setObjectName(QStringLiteral("LabelResults"));
  ButtonExportResults = new QPushButton(ActionExportResults->text(), resultsRow_);
  ButtonExportResults->setObjectName(QStringLiteral("ButtonExportResults"));
  ButtonExportResults->setToolTip(ActionExportResults->toolTip());
  ButtonExportResults->setAutoDefault(false);
  connect(ButtonExportResults, &QPushButton::clicked, ActionExportResults, &QAction::trigger);
  ButtonCorrectAddress = new QPushButton(ActionCorrectAddress->text(), resultsRow_);
  ButtonCorrectAddress->setObjectName(QStringLiteral("ButtonCorrectAddress"));
  ButtonCorrectAddress->setToolTip(ActionCorrectAddress->toolTip());
  ButtonCorrectAddress->setAutoDefault(false);
  connect(ButtonCorrectAddress, &QPushButton::clicked, ActionCorrectAddress, &QAction::trigger);
  // Not while a pass is out: the engine owns the rows then.
  connect(ActionSend, &QAction::changed, this,
          [this] { ActionCorrectAddress->setEnabled(ActionSend->isEnabled()); });
  // The changed signal reports only later changes, so the button copies the action's state once
  // here.
  ButtonCorrectAddress->setEnabled(ActionCorrectAddress->isEnabled());
  connect(ActionCorrectAddress, &QAction::changed, this,
          [this] { ButtonCorrectAddress->setEnabled(ActionCorrectAddress->isEnabled()); });
  auto *layout = new QHBoxLayout(resultsRow_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(LabelResults, 1);
  layout->addWidget(ButtonCorrectAddress);
  layout->addWidget(ButtonExportResults);
  // What the inbox check stored shows at once.
  connect(this, &TFormSend::inboxCheckFinished, this, &TFormSend::refreshResults);
  // Shown once the folder keeps a record of its mails; until then the window is as it was.
  resultsRow_->setVisible(false);
  return resultsRow_;
}

// Results that are not recorded, or that fail to read, clear the model's results and hide the row,
// so the grid shows no stale statuses. Otherwise the model gets the rows, the label gets their
// summary, and the status column is widened to fit.
void TFormSend::refreshResults() {
  SendResults results(DataModule1->ADOConnectionAccess);
  QList<BatchResult> rows;
  QString error;
  if (!results.recorded() || !results.read(rows, error)) {
    model_->setResults({});
    resultsRow_->setVisible(false);
    return;
  }
  model_->setResults(rows);
  LabelResults->setText(SendResults::summary(rows));
  resultsRow_->setVisible(true);
  // "发送失败" and "已确认" beside the check box need more room than the classic "失败".
  const int before = grid_->columnWidth(SendListModel::SendStatus);
  grid_->resizeColumnToContents(SendListModel::SendStatus);
  // The column only grows. A width of 60 with contents needing 90 becomes 90; a width of 120 with
  // contents needing 90 stays 120.
  grid_->setColumnWidth(SendListModel::SendStatus,
                        qMax(before, grid_->columnWidth(SendListModel::SendStatus)));
}

// An empty path means the user cancelled the dialog. The results are read again from the database
// rather than taken from the grid's model.
void TFormSend::exportResults() {
  const QString path = Interaction::current().saveFileName(
      this, QStringLiteral("导出发送结果"), ProgramFolder() + QStringLiteral("发送结果.xlsx"),
      QStringLiteral("Excel文件 (*.xlsx)"));
  if (path.isEmpty()) return;
  QList<BatchResult> rows;
  QString error;
  // A failure to read and a failure to write the workbook both end here and show the same error
  // text.
  if (!SendResults(DataModule1->ADOConnectionAccess).read(rows, error) ||
      !WriteSendResultsWorkbook(path, SendResults::resultRows(rows), error)) {
    Interaction::current().showError(error);
    return;
  }
  // The count is the number of result rows read, not the number of rows in the send list.
  Interaction::current().showMessage(QStringLiteral("已导出") + QString::number(rows.size()) +
                                     QStringLiteral("条发送结果：") +
                                     QDir::toNativeSeparators(path));
}

// The current row's status is found by its payslip id among the recorded results. Only a bounced
// or failed payslip gets the address prompt, which is prefilled with the present address.
// Cancelling the prompt changes nothing.
void TFormSend::correctAddress() {
  const int row = currentRow();
  if (!list_.isOpen() || row < 0 || row >= list_.count()) return;
  const PayslipRow &payslip = list_.row(row);
  QList<BatchResult> rows;
  QString error;
  if (!SendResults(DataModule1->ADOConnectionAccess).read(rows, error)) {
    Interaction::current().showError(error);
    return;
  }
  const auto found = std::find_if(rows.cbegin(), rows.cend(), [&](const BatchResult &r) {
    return r.payslipId == payslip.payslipId;
  });
  // A payslip with no recorded result counts as unsent, so it is refused below.
  const DeliveryStatus status =
      found == rows.cend() ? DeliveryStatus::Unsent : found->result.status;
  if (status != DeliveryStatus::Bounced && status != DeliveryStatus::Failed) {
    Interaction::current().showMessage(
        QStringLiteral("只有退信或发送失败的工资条需要更正地址后重发"));
    return;
  }
  QString address = payslip.emailAddress;
  if (!Interaction::current().askText(
          QStringLiteral("更正地址并重发"),
          QStringLiteral("%1的邮箱地址（%2）：").arg(payslip.f2, DeliveryStatusLabel(status)),
          address))
    return;
  if (!CorrectPayslipAddress(DataModule1->ADOQueryAccessComm, payslip.payslipId, address, error)) {
    Interaction::current().showError(error);
    return;
  }
  // The list is a snapshot: read it again, with the corrected row among the rows to send.
  if (!list_.open(DataModule1->ADOQueryAccessComm, error)) Interaction::current().showError(error);
  model_->reset();
  refreshResults();
  // selectUnsent does nothing while its action is disabled. When it runs, it selects the corrected
  // row along with the other unsent rows.
  selectUnsent();
  // The row number is from before the list was read again. moveTo ignores it if the new list is
  // shorter.
  moveTo(row);
  setSummaryText(QStringLiteral("已更正%1的邮箱地址，请按“发送”重发").arg(payslip.f2));
}
