#pragma once

#include <QString>

class DbQuery;

// A returned or failed payslip whose address HR has corrected: the row takes the new address
// and becomes unsent again, with its error text cleared, so that the next pass (or "继续上次未完成
// 发送") sends it to the right person. The record of the mail that bounced stays as it was. False,
// with the reason, when the text is not one valid address or the row could not be written.
bool CorrectPayslipAddress(DbQuery &query, int payslipId, const QString &typed, QString &errorText);
