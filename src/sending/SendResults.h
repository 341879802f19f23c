#pragma once

#include <QList>
#include <QString>

#include "SendResultsWorkbook.h"

class DbConnection;

// What the pass alone says of a payslip: sent, failed (its error text), held back by a send
// limit (deferred), or unsent.
DeliveryStatus StatusOfPass(bool sent, const QString &errMsg);

// One payslip of the current batch with what became of its mail.
struct BatchResult {
  int payslipId = 0;
  int row = 0;        // the employee's row in the worksheet the batch came from
  bool sent = false;  // the sender's server accepted its mail (send_status)
  SendResultRow result;
};

// What became of each payslip of the current batch, from the send pass (payslip's send_status
// and err_msg), the record of the mails sent (the latest mail of each payslip in mail_record)
// and what the sending accounts' mailboxes said about it (mail_delivery). The send window, the
// export and korvane-cli status all read the batch through it.
class SendResults {
 public:
  explicit SendResults(DbConnection &connection);

  // Whether the folder keeps a record of its mails. Without one, nothing is known beyond
  // sent, failed and unsent, and the windows show what they always showed.
  bool recorded();
  // The batch in the send list's order (ascending payslip_id).
  bool read(QList<BatchResult> &rows, QString &errorText);

  // "已发送118，退信2，已确认75": the mails the servers accepted (whatever came back about them
  // later) always, then only the counts that are not zero, in the order 退信, 延迟, 已确认,
  // 发送失败, 未发送.
  static QString summary(const QList<BatchResult> &rows);
  static QList<SendResultRow> resultRows(const QList<BatchResult> &rows);

 private:
  DbConnection &connection_;
};
