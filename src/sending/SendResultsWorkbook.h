#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include "DeliveryStatus.h"

// One payslip mail in the results: what became of it.
struct SendResultRow {
  QString name;
  QString address;
  DeliveryStatus status = DeliveryStatus::Unsent;
  QDateTime time;   // when it was sent, returned or confirmed; invalid: left empty
  QString account;  // the name of the account that sent it
  QString reason;   // why it failed, bounced or waits; a confirmation's first line
  QString advice;   // empty: DeliveryAdvice for the status and the reason's code
};

// Which rows an export keeps.
enum class SendResultsFilter {
  All,
  NotDelivered,  // failed or bounced: the rows to correct and send again
  Bounced,
  Unconfirmed  // sent (or delayed) but neither confirmed nor returned
};
QList<SendResultRow> FilterSendResults(const QList<SendResultRow> &rows, SendResultsFilter filter);
// "failed", "bounced", "unconfirmed" (korvane-cli export --only); false for anything else.
bool SendResultsFilterFromName(const QString &name, SendResultsFilter &filter);

// Writes the results as an .xlsx workbook, one sheet "发送结果" with the columns "姓名",
// "电子邮箱", "状态", "时间", "发送账户", "原因", "处理建议", the header row frozen and filtered.
// It is also a payroll our import reads: the addresses stand in the second column only ("@" in
// the other texts is written as the full-width "＠"), under a header row with "姓名", so that
// the rows of a failed export, corrected, make a new batch. The file is replaced only once the
// workbook is complete.
bool WriteSendResultsWorkbook(const QString &path, const QList<SendResultRow> &rows,
                              QString &errorText);
