#pragma once

#include <QAbstractTableModel>
#include <QHash>

#include "SendResults.h"

class PayslipList;
struct PayslipRow;

// The send list's columns over a PayslipList: "本次是否发送" (the selection, as a check box),
// "姓名", "电子邮箱", "已发送" (send_status, a read-only check box, reading "失败" in red for a
// row whose last mail failed) and "失败原因" (err_msg, also the tooltip of a failed row), so the
// reason stays at hand when the log has scrolled on.
// With results (a folder that keeps a record of its mails), "已发送" reads each row's status
// ("已发送", "发送失败", "延迟", "退信", "已确认") in its colour and the last column its reason:
// why it failed, bounced or waits, or when and with what line the employee confirmed it.
class SendListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { Selected, Name, Email, SendStatus, SendError, ColumnCount };
  // Not sent, with an error text: its last mail failed.
  static bool failed(const PayslipRow &row);

  explicit SendListModel(PayslipList &list, QObject *parent = nullptr);

  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;

  // The list was reopened or its selection changed as a whole.
  void reset();
  void rowChanged(int row);
  void selectionChanged();
  // The results by payslip_id; empty: the classic columns.
  void setResults(const QList<BatchResult> &results);
  bool hasResults() const { return !results_.isEmpty(); }

 private:
  // The row's result while it still holds what the list holds (a pass under way changes rows
  // before the results are read again); else what the row's own columns say.
  SendResultRow resultOf(const PayslipRow &row) const;
  QString explanation(const SendResultRow &result) const;

  PayslipList &list_;
  QHash<int, BatchResult> results_;
};
