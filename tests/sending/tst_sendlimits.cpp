/*
 * Tests the per-account daily limit and minimum interval, the mail_record table of sent mails, the
 * command line's account limit options and the estimate shown before a batch. Most tests open a
 * fresh TestProgramFolder, add accounts and payslips through SendFixture, then run a SimulatedPass
 * and read back its transport's calls, its event counts and the database. Each call the transport
 * records is a string of the account name, the recipient and the clock time, separated by spaces.
 * Limits are saved with setLimits and the record made with ensureRecord before mail_record rows
 * are inserted by hand.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "ScriptedSend.h"
#include "SendFixture.h"
#include "SimulatedPass.h"
#include "data/Data.h"
#include "sending/MailLedger.h"
#include "sending/PayslipList.h"
#include "sending/PayslipMessageId.h"
#include "sending/SendEngine.h"
#include "sending/SendEstimate.h"
#include "sending/SendPacer.h"
#include "support/CliRun.h"
#include "support/TestDatabase.h"

using namespace SendFixture;

namespace {
using Pass = SimulatedPass;

// The tests pass 0 for whichever of the two limits they leave unset, as the plain account later
// lists daily_limit 0.
void setLimits(int serverId, int daily, int interval) {
  AccountLimits limits;
  limits.dailyLimit = daily;
  limits.minIntervalSeconds = interval;
  QString error;
  QVERIFY2(SaveAccountLimits(DataModule1->ADOQueryAccessComm, serverId, limits, error),
           qPrintable(error));
}

// The record as an earlier pass left it (limits alone do not make it).
void ensureRecord() {
  // Must run before any hand-made insert into mail_record; on failure the test fails with the
  // error text.
  QString error;
  QVERIFY2(EnsureMailLedgerTables(DataModule1->ADOQueryAccessComm, error), qPrintable(error));
}

QStringList accountsUsed(const QStringList &calls) {
  QStringList names;
  for (const QString &call : calls) names << call.section(QLatin1Char(' '), 0, 0);
  return names;
}
}  // namespace

// The accounts' own daily limit and minimum interval, and the record of every mail sent.
class TestSendLimits : public QObject {
  Q_OBJECT

 private slots:
  void dailyLimitCountsTheDaysRecord();
  void minimumIntervalSpacesTheAccountsMails();
  void recordHoldsEveryMail();
  void withoutLimitsNothingIsRecorded();
  void commandLineStoresAndListsLimits();
  void estimateBeforeTheBatch();
};

void TestSendLimits::dailyLimitCountsTheDaysRecord() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  const int a = addAccount(QStringLiteral("A"), QStringLiteral("127.0.0.1"), 25);
  addAccount(QStringLiteral("B"), QStringLiteral("127.0.0.1"), 25);
  setLimits(a, 2, 0);
  ensureRecord();
  // One mail of A this morning, one yesterday (which does not count).
  for (const char *at : {"2026-11-30 08:00:00", "2026-11-29 18:00:00"})
    QVERIFY(Exec(QStringLiteral("insert into mail_record(sent_at, server_id) values('%1', %2)")
                     .arg(QLatin1String(at))
                     .arg(a)));
  addPayslips({"a@example.com", "b@example.com", "c@example.com", "d@example.com"});
  Pass pass;
  SendOptions options;
  options.inTurn = true;
  options.sendInterval = 7;
  pass.run(options);  // draws 0: A whenever it is awake
  // A has limit 2 and one mail already recorded for today, so it has room for one more: it takes
  // the first row, then is full, and B takes the other three. MailsSentOn then counts today's
  // hand-made record plus the new mail, 2, leaving out yesterday's.
  QCOMPARE(accountsUsed(pass.transport.calls), (QStringList{"A", "B", "B", "B"}));
  QCOMPARE(pass.seen.sent, 4);
  QCOMPARE(MailsSentOn(DataModule1->ADOQueryAccessComm, a, QDate(2026, 11, 30)), 2);
}

void TestSendLimits::minimumIntervalSpacesTheAccountsMails() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  const int a = addAccount(QStringLiteral("A"), QStringLiteral("127.0.0.1"), 25);
  setLimits(a, 0, 60);
  addPayslips({"a@example.com", "b@example.com", "c@example.com"});
  Pass pass;
  SendOptions options;
  options.serverId = a;
  options.sendInterval = 7;
  pass.run(options);
  // The 60 s minimum interval outweighs the 7 s window interval, so each of A's mails starts a
  // minute after the last: 09:00:00, 09:01:00, 09:02:00.
  QCOMPARE(pass.transport.calls,
           (QStringList{"A a@example.com 09:00:00", "A b@example.com 09:01:00",
                        "A c@example.com 09:02:00"}));
}

void TestSendLimits::recordHoldsEveryMail() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  const int a = addAccount(QStringLiteral("A"), QStringLiteral("127.0.0.1"), 25,
                           QStringLiteral("hr@corp.example.cn"));
  const QList<int> ids = addPayslips({"a@example.com", "b@example.com"});
  Pass pass;
  SendOptions options;
  options.serverId = a;
  // deferOnLimits alone, with no limits saved, is enough for the record to be kept, unlike the
  // pass in withoutLimitsNothingIsRecorded.
  options.deferOnLimits = true;
  pass.run(options);
  DbQuery &q = DataModule1->ADOQueryAccessComm;
  QString error;
  QVERIFY(q.open(QStringLiteral("select sent_at, server_id, account_name, recipient, payslip_id, "
                                "subject, reply, message_id from mail_record order by record_id"),
                 error));
  QStringList rows;
  QByteArrayList messageIds;
  for (; !q.eof(); q.next()) {
    QStringList fields;
    // The first seven fields are joined with | for one comparison; the message id, the eighth,
    // differs per mail and is checked on its own.
    for (int i = 0; i < 7; ++i) fields << q.field(i).toString();
    rows << fields.join(QLatin1Char('|'));
    messageIds << q.field(7).toString().toLatin1();
  }
  q.close();
  // sent_at steps 7 s between the rows and the subject is 11月工资条, though neither an interval nor a
  // title is set in options above.
  QCOMPARE(rows, (QStringList{
                     QStringLiteral("2026-11-30 09:00:00|%1|A|a@example.com|%2|11月工资条|250 "
                                    "2.0.0 Ok: queued")
                         .arg(a)
                         .arg(ids.at(0)),
                     QStringLiteral("2026-11-30 09:00:07|%1|A|b@example.com|%2|11月工资条|250 "
                                    "2.0.0 Ok: queued")
                         .arg(a)
                         .arg(ids.at(1)),
                 }));
  for (const QByteArray &id : messageIds) {
    QVERIFY2(IsPayslipMessageId(id), id.constData());
    QVERIFY(id.endsWith("@corp.example.cn>"));
  }
  QVERIFY(messageIds.at(0) != messageIds.at(1));
}

void TestSendLimits::withoutLimitsNothingIsRecorded() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  const int a = addAccount(QStringLiteral("A"), QStringLiteral("127.0.0.1"), 25);
  addPayslips({"a@example.com"});
  Pass pass;
  SendOptions options;
  options.serverId = a;
  pass.run(options);
  QCOMPARE(pass.seen.sent, 1);
  // With neither limits nor deferOnLimits, the mail still goes out and no mail_record table is
  // made.
  QVERIFY(!MailLedgerExists(DataModule1->ADOQueryAccessComm));
}

void TestSendLimits::commandLineStoresAndListsLimits() {
  QTemporaryDir dir;
  const QString folder = dir.path();
  QCOMPARE(RunCli({"account", "add", "--folder", folder, "--name", "plain", "--host", "127.0.0.1",
                   "--port", "25", "--from", "a@b.cn", "--no-login"})
               .status,
           0);
  // Without limits the list keeps its classic fields.
  CliRun before = RunCli({"account", "list", "--folder", folder});
  // Only the plain account exists here, so no entry yet carries the limit fields.
  QVERIFY(!QJsonDocument::fromJson(before.out).array().at(0).toObject().contains("daily_limit"));
  CliRun add = RunCli({"account", "add", "--folder", folder, "--name", "QQ", "--host",
                       "smtp.qq.com", "--port", "465", "--from", "a@qq.com", "--no-login",
                       "--daily-limit", "100", "--min-interval", "20"});
  QCOMPARE(add.status, 0);
  // The command prints the new account's id, 2 after the first.
  QCOMPARE(add.outText(), QStringLiteral("2\n"));
  CliRun list = RunCli({"account", "list", "--folder", folder});
  QCOMPARE(list.status, 0);
  const QJsonArray accounts = QJsonDocument::fromJson(list.out).array();
  QCOMPARE(accounts.size(), 2);
  // Once one account has limits, the list carries the fields for every entry, the plain account
  // with daily_limit 0.
  QCOMPARE(accounts.at(0).toObject().value("daily_limit").toInt(), 0);
  const QJsonObject qq = accounts.at(1).toObject();
  QCOMPARE(qq.value("daily_limit").toInt(), 100);
  QCOMPARE(qq.value("min_interval").toInt(), 20);
  QCOMPARE(qq.value("sent_today").toInt(), 0);
  // A negative daily limit is refused with exit status 2.
  QCOMPARE(RunCli({"account", "add", "--folder", folder, "--name", "x", "--host", "h", "--port",
                   "25", "--from", "a@b.cn", "--daily-limit", "-1"})
               .status,
           2);
}

void TestSendLimits::estimateBeforeTheBatch() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  const int qq = addAccount(QStringLiteral("QQ"), QStringLiteral("smtp.qq.com"), 465);
  const int gmail = addAccount(QStringLiteral("Gmail"), QStringLiteral("smtp.gmail.com"), 465);
  addAccount(QStringLiteral("公司"), QStringLiteral("mail.corp.example.cn"), 25);
  setLimits(qq, 500, 0);
  ensureRecord();
  SimulatedClock clock;
  for (int i = 0; i < 120; ++i)
    QVERIFY(Exec(QStringLiteral("insert into mail_record(sent_at, server_id) values("
                                "'2026-11-30 08:00:00', %1)")
                     .arg(qq)));
  DbQuery &query = DataModule1->ADOQueryAccessComm;
  SendOptions options;
  options.sendInterval = 7;
  options.afterSendCnt = 200;
  options.serverId = qq;
  // QQ's limit of 500 minus the 120 mails recorded today leaves 380; 120 mails at 7 s each are 840
  // s, the 14 minutes shown.
  QCOMPARE(SendEstimateText(EstimateSend(query, clock, options, 120)),
           QStringLiteral("本批120封，预计需要约14分钟；QQ账户今日还可发送380封"));
  // In rotation every account; Gmail by its published limit, the company's has none known.
  options.inTurn = true;
  options.afterSendCnt = 30;
  // Gmail reports 500 though no limit is saved for it, and the company account, with no limit
  // known, is left out of the text.
  QCOMPARE(SendEstimateText(EstimateSend(query, clock, options, 100)),
           QStringLiteral(
               "本批100封，预计需要约24分钟；QQ账户今日还可发送380封，Gmail账户今日还可发送500封"));
  // A single account's minimum interval over the window's interval; an hour and more.
  setLimits(gmail, 0, 60);
  options.inTurn = false;
  options.serverId = gmail;
  options.afterSendCnt = 1000;
  // Gmail's 60 s minimum interval replaces the 7 s: 90 × 60 s = 5400 s, shown as 1小时30分钟.
  QCOMPARE(SendEstimateText(EstimateSend(query, clock, options, 90)),
           QStringLiteral("本批90封，预计需要约1小时30分钟；Gmail账户今日还可发送500封"));
}

QTEST_GUILESS_MAIN(TestSendLimits)
#include "tst_sendlimits.moc"
