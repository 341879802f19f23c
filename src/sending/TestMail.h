#pragma once

#include <QString>

class MimeMessage;
struct PayslipRow;
struct SendOptions;

// "[测试]" before the subject the row's own mail would carry.
QString TestMailSubject(const PayslipRow &row, const SendOptions &options);

// The row's payslip as a pass would mail it, under the test subject, from the account's address
// to the given address alone. Sending it changes no row, no archive and no count.
void PrepareTestMail(MimeMessage &message, const PayslipRow &row, const SendOptions &options,
                     const QString &from, const QString &address);

// "测试邮件已发送到" + address, or "测试邮件发送失败：" + the error text.
QString TestMailResultText(bool sent, const QString &address, const QString &errorText);
