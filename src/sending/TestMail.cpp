/*
 * Builds a one-off test mail from a payslip row: the row's usual subject with "[测试]" put first,
 * its HTML body, and the sent-or-failed line shown afterwards.
 */
#include "TestMail.h"

#include "MimeMessage.h"
#include "PayslipList.h"
#include "SendOptions.h"

QString TestMailSubject(const PayslipRow &row, const SendOptions &options) {
  // The row's f2 goes into the title only when addNameToTitle is set.
  const QString subject =
      options.addNameToTitle ? GetTitleWithName(row.f2, options.emailTitle) : options.emailTitle;
  return QStringLiteral("[测试]") + subject;
}

void PrepareTestMail(MimeMessage &message, const PayslipRow &row, const SendOptions &options,
                     const QString &from, const QString &address) {
  message = HtmlMail(from, address, TestMailSubject(row, options), row.htmlStr);
}

QString TestMailResultText(bool sent, const QString &address, const QString &errorText) {
  return sent ? QStringLiteral("测试邮件已发送到") + address
              : QStringLiteral("测试邮件发送失败：") + errorText;
}
