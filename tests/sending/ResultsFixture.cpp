/*
 * Fills the payslip database with a five-employee batch, archives the sent ones, and writes mail
 * records and delivery notices for some of them through the program's own ledger functions.
 * insertBatch has to run before recordMail so each record points at a real payslip id, and each
 * notice takes the record id that recordMail returns. Failing ledger calls only print a warning,
 * so a test meets them as wrong data instead of an abort.
 */
#include "ResultsFixture.h"

#include <QDateTime>

#include "data/Data.h"
#include "data/SqlText.h"
#include "sending/DeliveryStore.h"
#include "sending/MailLedger.h"
#include "support/TestDatabase.h"

namespace {
struct Employee {
  const char16_t *name;
  const char *address;
  const char *state;  // "sent", "failed" or "unsent"
};
const Employee kBatch[] = {
    {u"张一", "zhangyi@korvane.test", "sent"},  {u"王二", "wanger@korvane.test", "sent"},
    {u"李三", "lisan@korvane.test", "sent"},    {u"赵四", "zhaosi@korvane.test", "failed"},
    {u"孙六", "sunliu@korvane.test", "unsent"},
};

void check(bool ok, const QString &error) {
  if (!ok) qWarning("results fixture: %s", qPrintable(error));
}

// The new record id is read back as the largest record_id, which holds only while nothing else
// writes mail_record in between; the message id follows the payslip id, so payslip 7 gives
// payslip.7 at the test domain.
qint64 recordMail(int payslipId, const QString &name, const QString &address, const QDateTime &at) {
  MailRecordEntry entry;
  entry.sentAt = at;
  entry.serverId = 1;
  entry.accountName = QStringLiteral("人事部QQ");
  entry.recipient = address;
  entry.payslipId = payslipId;
  entry.subject = name + QStringLiteral(",12月工资条");
  entry.reply = QStringLiteral("250 2.0.0 Ok: queued");
  entry.messageId = "<payslip." + QByteArray::number(payslipId) + "@korvane.test>";
  QString error;
  check(RecordMail(DataModule1->ADOQueryAccessComm, entry, error), error);
  return Scalar(QStringLiteral("select max(record_id) from mail_record")).toLongLong();
}

// A bounced notice gets an explained 5.1.1 rejection as its reason; every other status gets the
// reply text as detail instead, so this helper never sets both fields.
void notice(qint64 recordId, DeliveryStatus status, const QDateTime &at) {
  DeliveryNotice n;
  n.key = recordId;
  n.status = status;
  n.time = at;
  if (status == DeliveryStatus::Bounced)
    n.reason = ExplainDelivery(QStringLiteral("5.1.1"),
                               QStringLiteral("550 5.1.1 <lisan@korvane.test>: Recipient "
                                              "address rejected: User unknown"));
  else
    n.detail = QStringLiteral("收到，谢谢！\n张一");
  QString error;
  check(RecordDeliveryNotice(DataModule1->ADOQueryAccessComm, n, error), error);
}

// Sheet rows start at 3 and count up per employee, matching the rows of the header comment; only
// sent employees are archived, and only the failed one carries an error text while the others
// store SQL null.
QList<int> insertBatch() {
  QList<int> ids;
  int row = 3;
  for (const Employee &e : kBatch) {
    const bool sent = QLatin1String(e.state) == QLatin1String("sent");
    const QString error = QLatin1String(e.state) == QLatin1String("failed")
                              ? QStringLiteral("发送收件人地址失败：553 5.7.1 Sender rejected")
                              : QString();
    Exec(QStringLiteral("insert into payslip(f2,email_address,html_str,send_status,err_msg,"
                        "send_time,row_number) values(%1,%2,'<p>工资条</p>',%3,%4,'2026-12-01',%5)")
             .arg(QuotedSqlText(QString::fromUtf16(e.name)), QuotedSqlText(e.address),
                  sent ? QStringLiteral("true") : QStringLiteral("false"),
                  error.isEmpty() ? QStringLiteral("null") : QuotedSqlText(error))
             .arg(row++));
    // The id is taken as the newest payslip_id, so this relies on each insert getting a larger id
    // than the last.
    ids << Scalar(QStringLiteral("select max(payslip_id) from payslip")).toInt();
    if (sent) ArchiveSentPayslip(ids.last());
  }
  return ids;
}
}  // namespace

void ResultsFixture::addBatchWithoutRecord() { insertBatch(); }

// The ledger tables are ensured first because recordMail and notice write into them; the old mail
// is recorded with payslip id 0, as its payslip exists only in the archive.
void ResultsFixture::addBatch(bool old) {
  QString error;
  check(EnsureMailLedgerTables(DataModule1->ADOQueryAccessComm, error), error);
  if (old) {
    const QDateTime then(QDate(2023, 11, 30), QTime(9, 0));
    Exec(
        QStringLiteral("insert into slip(f2,email_address,html_str,send_status,send_time) "
                       "values('李三','lisan@korvane.test','<p>旧工资条</p>',true,'2023-11-30')"));
    notice(recordMail(0, QStringLiteral("李三"), QStringLiteral("lisan@korvane.test"), then),
           DeliveryStatus::Bounced, then.addSecs(60));
  }
  // ids follow the order of kBatch, so ids[0] to ids[2] are the three sent employees; the failed
  // and unsent ones get no mail record.
  const QList<int> ids = insertBatch();
  const QDateTime day(kDay, QTime(9, 0));
  // Confirmed 75 minutes after the 9:00 send; the second mail gets no notice, and the third, sent
  // at 9:02, bounces at 9:05.
  notice(recordMail(ids[0], QStringLiteral("张一"), QStringLiteral("zhangyi@korvane.test"), day),
         DeliveryStatus::Confirmed, day.addSecs(75 * 60));
  recordMail(ids[1], QStringLiteral("王二"), QStringLiteral("wanger@korvane.test"),
             day.addSecs(60));
  notice(recordMail(ids[2], QStringLiteral("李三"), QStringLiteral("lisan@korvane.test"),
                    day.addSecs(120)),
         DeliveryStatus::Bounced, day.addSecs(300));
}
