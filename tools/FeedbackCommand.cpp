/*
 * Sends the feedback text read from a file through an account stored in the program folder's
 * database. The exit status is 2 for usage and setup failures, 1 when the send fails, and 0 when
 * the mail was sent.
 */
#include <QFile>
#include <QFileInfo>

#include "CliCommands.h"
#include "CliOutput.h"
#include "CommandLine.h"
#include "data/Clock.h"
#include "data/Data.h"
#include "sending/MailOperations.h"
#include "sending/MailTransport.h"
#include "services/FeedbackMail.h"

// korvane-cli feedback --folder DIR --text-file F: the feedback window's mail to the maker,
// through one of the folder's accounts drawn at random, with the window's texts.
int RunFeedbackCommand(const QStringList &args) {
  CommandLine line(QStringLiteral("feedback"));
  int status = 0;
  QString folder;
  if (!line.parse(args, 0, 0, status) || !line.folderValue(folder, status)) return status;
  const QString path = line.value(QStringLiteral("text-file"));
  // The option has no default, so an empty value means it was left out or given empty; both are
  // usage errors.
  if (path.isEmpty()) return line.usageError(QStringLiteral("--text-file FILE is required"));
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return Fail(QStringLiteral("cannot read ") + path);
  const QString text = QString::fromUtf8(file.readAll());
  // Checked before opening, because opening the database can create it, as the folder command's
  // --create-database relies on.
  if (!QFileInfo::exists(PayslipDatabasePath(folder)))
    return Fail(QStringLiteral("no payslip.mdb in ") + folder);

  DbConnection connection;
  DbQuery query(connection);
  QString error;
  if (!OpenPayslipDatabase(connection, folder, error))
    return Fail(QStringLiteral("打开数据库错误：") + error);
  DirectMailTransport transport(Clock::instance());
  FeedbackMail feedback(query, Clock::instance(), transport);
  SmtpAccount account;
  FeedbackMail::Result result = FeedbackMail::Result::Sent;
  if (!feedback.pickAccount(account, result, error)) {
    if (result == FeedbackMail::Result::NoAccount)
      return Fail(QStringLiteral("您没有设置邮件服务器信息，请设置。 (korvane-cli account add)"));
    return Fail(QStringLiteral("获取邮件服务器信息失败：") + error +
                QStringLiteral(",无法提交问题！"));
  }
  query.close();
  // The callback stores the outcome in result and error, which are read as soon as send returns.
  feedback.send(account, text, [&](FeedbackMail::Result sent, const QString &errorText) {
    result = sent;
    error = errorText;
  });
  if (result != FeedbackMail::Result::Sent) {
    // Fail reports the message, but the command returns 1 so that a failed send differs from a
    // setup failure.
    Fail(QStringLiteral("提交失败！") + error);
    return 1;
  }
  WriteOut(QStringLiteral("提交成功！\n"));
  return 0;
}
