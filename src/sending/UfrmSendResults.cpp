// The send window's results: each row's status, the summary line and the export.
#include <QAction>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include "SendListModel.h"
#include "SendResults.h"
#include "UfrmSend.h"
#include "data/Data.h"
#include "data/ProgramFolder.h"
#include "widgets/Interaction.h"

QWidget *TFormSend::buildResultsRow(QWidget *group) {
  ActionExportResults = new QAction(QStringLiteral("导出发送结果"), this);
  ActionExportResults->setObjectName(QStringLiteral("ActionExportResults"));
  ActionExportResults->setToolTip(
      QStringLiteral("将每个员工的发送状态、时间、账户、原因和处理建议导出为Excel文件"));
  connect(ActionExportResults, &QAction::triggered, this, &TFormSend::exportResults);
  addAction(ActionExportResults);

  resultsRow_ = new QWidget(group);
  LabelResults = new QLabel(resultsRow_);
  LabelResults->setObjectName(QStringLiteral("LabelResults"));
  ButtonExportResults = new QPushButton(ActionExportResults->text(), resultsRow_);
  ButtonExportResults->setObjectName(QStringLiteral("ButtonExportResults"));
  ButtonExportResults->setToolTip(ActionExportResults->toolTip());
  ButtonExportResults->setAutoDefault(false);
  connect(ButtonExportResults, &QPushButton::clicked, ActionExportResults, &QAction::trigger);
  auto *layout = new QHBoxLayout(resultsRow_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(LabelResults, 1);
  layout->addWidget(ButtonExportResults);
  // What the inbox check stored shows at once.
  connect(this, &TFormSend::inboxCheckFinished, this, &TFormSend::refreshResults);
  // Shown once the folder keeps a record of its mails; until then the window is as it was.
  resultsRow_->setVisible(false);
  return resultsRow_;
}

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
  grid_->setColumnWidth(SendListModel::SendStatus,
                        qMax(before, grid_->columnWidth(SendListModel::SendStatus)));
}

void TFormSend::exportResults() {
  const QString path = Interaction::current().saveFileName(
      this, QStringLiteral("导出发送结果"), ProgramFolder() + QStringLiteral("发送结果.xlsx"),
      QStringLiteral("Excel文件 (*.xlsx)"));
  if (path.isEmpty()) return;
  QList<BatchResult> rows;
  QString error;
  if (!SendResults(DataModule1->ADOConnectionAccess).read(rows, error) ||
      !WriteSendResultsWorkbook(path, SendResults::resultRows(rows), error)) {
    Interaction::current().showError(error);
    return;
  }
  Interaction::current().showMessage(QStringLiteral("已导出") + QString::number(rows.size()) +
                                     QStringLiteral("条发送结果：") +
                                     QDir::toNativeSeparators(path));
}
