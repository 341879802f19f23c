#pragma once

#include <QString>

#include "MailOperations.h"
#include "PayslipList.h"

// The log lines of a send pass, shared by the files of SendEngine.
namespace SendEngineTexts {
inline QString mailLine(const SmtpAccount &account, const PayslipRow &row, const QString &outcome) {
  return QStringLiteral("通过") + account.serverName + QStringLiteral("向") + row.f2 +
         QLatin1Char('(') + row.emailAddress + QLatin1Char(')') + outcome;
}
inline const QString kSucceeded = QStringLiteral("发送工资条邮件成功！");
inline const QString kFailed = QStringLiteral("发送工资条邮件失败！");
inline const QString kDeferred = QStringLiteral("发送工资条邮件推迟：");
// How the error text of a row a send limit held back for later begins: the results read such a
// row as deferred, not failed.
inline const QString kDeferredReason = QStringLiteral("已推迟发送（");
}  // namespace SendEngineTexts
