// What the results say about each payslip of the batch: the pass's own columns, the latest mail
// of the record and what the mailboxes said about it.
#include <QTest>

#include "SendFixture.h"
#include "data/Data.h"
#include "sending/DeliveryStore.h"
#include "sending/MailLedger.h"
#include "sending/SendResults.h"
#include "support/TestDatabase.h"

namespace {
// All mail and notice times fall on this one day.
const QDate kDay(2026, 12, 1);

// Stores one mail for a payslip through RecordMail and returns the highest record_id as that
// mail's key. A failure only logs a warning, and the later comparisons catch it.
qint64 recordMail(int payslipId, const QString &address, const QTime &at) {
  MailRecordEntry entry;
  entry.sentAt = QDateTime(kDay, at);
  entry.serverId = 1;
  entry.accountName = QStringLiteral("人事部QQ");
  entry.recipient = address;
  entry.payslipId = payslipId;
  entry.subject = QStringLiteral("12月工资条");
  // A message id built from the payslip id keeps each payslip's mails distinct.
  entry.messageId = "<p" + QByteArray::number(payslipId) + "@korvane.test>";
  QString error;
  if (!RecordMail(DataModule1->ADOQueryAccessComm, entry, error)) qWarning("%s", qPrintable(error));
  return Scalar(QStringLiteral("select max(record_id) from mail_record")).toLongLong();
}

// Stores a delivery notice for a record. "bounced" and "deferred" get explained reasons with codes
// 5.1.1 and 4.4.1. Any other kind becomes a confirmation with a two-line reply.
void notice(qint64 recordId, const QString &kind, const QTime &at) {
  DeliveryNotice n;
  n.key = recordId;
  n.time = QDateTime(kDay, at);
  if (kind == QLatin1String("bounced")) {
    n.status = DeliveryStatus::Bounced;
    n.reason = ExplainDelivery(QStringLiteral("5.1.1"),
                               QStringLiteral("550 5.1.1 Recipient address rejected"));
  } else if (kind == QLatin1String("deferred")) {
    n.status = DeliveryStatus::Deferred;
    n.reason = ExplainDelivery(QStringLiteral("4.4.1"), QString(), true);
  } else {
    n.status = DeliveryStatus::Confirmed;
    n.detail = QStringLiteral("收到，谢谢\n张三");
  }
  QString error;
  if (!RecordDeliveryNotice(DataModule1->ADOQueryAccessComm, n, error))
    qWarning("%s", qPrintable(error));
}

// A BatchResult with only the sent flag and the status set, which is all that summary reads in
// these cases.
BatchResult result(bool sent, DeliveryStatus status) {
  BatchResult row;
  row.sent = sent;
  row.result.status = status;
  return row;
}
}  // namespace

class TestSendResults : public QObject {
  Q_OBJECT

 private slots:
  void rowStatus_data();
  void rowStatus();
  void withoutRecord();
  void summary_data();
  void summary();
};

// Each case sets the row's send flag, its err_msg and its mails in order. "-" means a mail with no
// notice. The case then gives the expected status name, reason prefix, HH:mm time, account and
// advice.
void TestSendResults::rowStatus_data() {
  QTest::addColumn<bool>("sent");
  QTest::addColumn<QString>("errMsg");
  QTest::addColumn<QStringList>("mails");  // per mail of the row: its notice, or "-" for none
  QTest::addColumn<QString>("status");
  QTest::addColumn<QString>("reason");
  QTest::addColumn<QString>("time");
  QTest::addColumn<QString>("account");
  QTest::addColumn<QString>("advice");

  const QString failure = QStringLiteral("发送收件人地址失败：550 5.1.1 User unknown");
  const QString held = QStringLiteral("已推迟发送（人事部QQ暂停至10:30）：发送过于频繁");
  QTest::newRow("unsent") << false << QString() << QStringList() << "unsent"
                          << ""
                          << ""
                          << ""
                          << "尚未发送";
  // An unsent row with an error message reads as failed, and the message is its reason.
  QTest::newRow("failed") << false << failure << QStringList() << "failed" << failure << ""
                          << ""
                          << "请按原因处理后重新发送";
  // An unsent row held back by a sending limit reads as deferred rather than failed.
  QTest::newRow("held back by a limit")
      << false << held << QStringList() << "deferred" << held << ""
      << ""
      << "对方暂未接收，发件服务器会自动重试，暂不需要处理";
  // A mail with no notice shows the mail's own time (09:00) and account.
  QTest::newRow("sent") << true << QString() << QStringList{"-"} << "sent"
                        << ""
                        << "09:00"
                        << "人事部QQ"
                        << "已发出，尚未收到员工确认";
  // A sent flag with no mail in the record still reads as sent, but has no time or account.
  QTest::newRow("sent before the record was kept") << true << QString() << QStringList() << "sent"
                                                   << ""
                                                   << ""
                                                   << ""
                                                   << "已发出，尚未收到员工确认";
  // With a notice, the time shown is the notice's: mail at 09:00 plus 20 min gives 09:20.
  QTest::newRow("delayed") << true << QString() << QStringList{"deferred"} << "deferred"
                           << "4.4.1"
                           << "09:20"
                           << "人事部QQ"
                           << "对方暂未接收，发件服务器会自动重试，暂不需要处理";
  QTest::newRow("bounced") << true << QString() << QStringList{"bounced"} << "bounced"
                           << "5.1.1 用户不存在（550 5.1.1 Recipient address rejected）"
                           << "09:20"
                           << "人事部QQ"
                           << "请核对员工的邮箱地址，更正后重新发送";
  QTest::newRow("confirmed") << true << QString() << QStringList{"confirmed"} << "confirmed"
                             << "收到，谢谢"
                             << "09:20"
                             << "人事部QQ"
                             << "";
  // The latest mail decides. The first mail is at 09:00 and bounces at 09:20; the second, at
  // 09:40, has no notice, so the row is sent at 09:40.
  QTest::newRow("sent again after a bounce")
      << true << QString() << QStringList{"bounced", "-"} << "sent"
      << ""
      << "09:40"
      << "人事部QQ"
      << "已发出，尚未收到员工确认";
  // An unsent flag overrides an earlier bounce in the record, so the row reads as unsent with no
  // time.
  QTest::newRow("set to go again after a bounce")
      << false << QString() << QStringList{"bounced"} << "unsent"
      << ""
      << ""
      << ""
      << "尚未发送";
}

// Each case gets a fresh program folder with the ledger tables created.
void TestSendResults::rowStatus() {
  QFETCH(bool, sent);
  QFETCH(QString, errMsg);
  QFETCH(QStringList, mails);
  TestProgramFolder folder;
  QVERIFY(folder.open());
  QString error;
  QVERIFY2(EnsureMailLedgerTables(DataModule1->ADOQueryAccessComm, error), qPrintable(error));
  // A neighbour row keeps its own record and notices out of the row under test.
  QList<int> ids = SendFixture::addPayslips({QStringLiteral("other@korvane.test")}, true);
  ids += SendFixture::addPayslips({QStringLiteral("alice@korvane.test")}, sent);
  notice(recordMail(ids[0], QStringLiteral("other@korvane.test"), QTime(8, 0)),
         QStringLiteral("confirmed"), QTime(8, 30));
  if (!errMsg.isEmpty())
    QVERIFY(Exec(QStringLiteral("update payslip set err_msg='%1' where payslip_id=%2")
                     .arg(errMsg)
                     .arg(ids[1])));
  // Each mail is 40 min after the previous one, and its notice 20 min after the mail.
  QTime at(9, 0);
  for (const QString &mail : mails) {
    const qint64 record = recordMail(ids[1], QStringLiteral("alice@korvane.test"), at);
    if (mail != QLatin1String("-")) notice(record, mail, at.addSecs(20 * 60));
    at = at.addSecs(40 * 60);
  }

  QList<BatchResult> rows;
  // Rows come back in payslip order, so rows[1] is the row under test.
  QVERIFY2(SendResults(DataModule1->ADOConnectionAccess).read(rows, error), qPrintable(error));
  QCOMPARE(rows.size(), 2);
  QCOMPARE(rows[0].result.status, DeliveryStatus::Confirmed);
  const BatchResult &row = rows[1];
  QCOMPARE(row.payslipId, ids[1]);
  QCOMPARE(row.row, 3);
  QCOMPARE(row.sent, sent);
  QCOMPARE(row.result.name, QStringLiteral("员工1"));
  QCOMPARE(row.result.address, QStringLiteral("alice@korvane.test"));
  QTEST(DeliveryStatusName(row.result.status), "status");
  QFETCH(QString, reason);
  // A reason's start: the server's words after it vary.
  QVERIFY2(reason.isEmpty() ? row.result.reason.isEmpty() : row.result.reason.startsWith(reason),
           qPrintable(row.result.reason));
  // An invalid time compares as an empty string.
  QTEST(row.result.time.isValid() ? row.result.time.toString(QStringLiteral("HH:mm")) : QString(),
        "time");
  QTEST(row.result.account, "account");
  QTEST(row.result.advice, "advice");
}

// Without ledger tables, recorded() is false and each row's status comes only from send_status.
void TestSendResults::withoutRecord() {
  // A folder that never kept a record: the batch reads as the pass left it.
  TestProgramFolder folder;
  QVERIFY(folder.open());
  const QList<int> ids = SendFixture::addPayslips(
      {QStringLiteral("a@korvane.test"), QStringLiteral("b@korvane.test")}, false);
  QVERIFY(
      Exec(QStringLiteral("update payslip set send_status=true where payslip_id=%1").arg(ids[0])));
  SendResults results(DataModule1->ADOConnectionAccess);
  QVERIFY(!results.recorded());
  QList<BatchResult> rows;
  QString error;
  QVERIFY2(results.read(rows, error), qPrintable(error));
  QCOMPARE(rows.size(), 2);
  QCOMPARE(rows[0].result.status, DeliveryStatus::Sent);
  QCOMPARE(rows[1].result.status, DeliveryStatus::Unsent);
  QCOMPARE(SendResults::summary(rows), QStringLiteral("已发送1，未发送1"));
  // Reading must not create the ledger tables.
  QVERIFY(!Scalar(QStringLiteral("select count(*) from sqlite_master where name in "
                                 "('mail_record','mail_delivery')"))
               .toBool());
}

// The sent count is the number of rows with sent set, whatever their status. The other parts count
// statuses, in a fixed order, and zero counts are left out.
void TestSendResults::summary_data() {
  QTest::addColumn<QList<BatchResult>>("rows");
  QTest::addColumn<QString>("summary");
  using S = DeliveryStatus;
  QTest::newRow("empty batch") << QList<BatchResult>() << "已发送0";
  QTest::newRow("all sent") << QList<BatchResult>{result(true, S::Sent), result(true, S::Sent)}
                            << "已发送2";
  QTest::newRow("returned and confirmed count among the sent")
      << QList<BatchResult>{result(true, S::Sent), result(true, S::Bounced),
                            result(true, S::Confirmed), result(true, S::Confirmed)}
      << "已发送4，退信1，已确认2";
  // Worked case: four rows are sent (4), and one unsent and one sent row are deferred (延迟2).
  // Bounced, confirmed, failed and unsent each count 1.
  QTest::newRow("every kind") << QList<BatchResult>{result(false, S::Unsent),
                                                    result(false, S::Failed),
                                                    result(false, S::Deferred),
                                                    result(true, S::Deferred),
                                                    result(true, S::Bounced),
                                                    result(true, S::Confirmed),
                                                    result(true, S::Sent)}
                              << "已发送4，退信1，延迟2，已确认1，发送失败1，未发送1";
}

void TestSendResults::summary() {
  QFETCH(QList<BatchResult>, rows);
  QTEST(SendResults::summary(rows), "summary");
}

QTEST_GUILESS_MAIN(TestSendResults)
#include "tst_send_results.moc"
