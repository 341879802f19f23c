#include <QJsonArray>
#include <QProcess>
#include <QTest>

#include "ScriptedSend.h"
#include "SendFixture.h"
#include "SimulatedPass.h"
#include "data/Data.h"
#include "sending/MailLedger.h"
#include "sending/MailTransport.h"
#include "sending/PayslipList.h"
#include "sending/SendEngine.h"
#include "sending/SendPacer.h"
#include "support/CliRun.h"
#include "support/ScriptedTcpServer.h"
#include "support/SmtpTestServer.h"
#include "support/TestDatabase.h"

using namespace SendFixture;

namespace {
using Pass = SimulatedPass;

SendOptions sideBySide(int interval) {
  SendOptions o;
  o.inTurn = true;
  o.parallel = true;
  o.sendInterval = interval;
  o.afterSendCnt = 1000;
  return o;
}

QStringList addresses(int n) {
  QStringList list;
  for (int i = 1; i <= n; ++i) list << QStringLiteral("p%1@example.com").arg(i);
  return list;
}

// Each account's mails as "HH:mm:ss" times, from the transport's record.
QHash<QString, QList<QTime>> timesByAccount(const QStringList &calls) {
  QHash<QString, QList<QTime>> times;
  for (const QString &call : calls)
    times[call.section(QLatin1Char(' '), 0, 0)]
        << QTime::fromString(call.section(QLatin1Char(' '), 2, 2), QStringLiteral("HH:mm:ss"));
  return times;
}

// Sessions and waits as the send window runs them, in real time: account "慢" on a server that
// greets only after six seconds, and then with a refusal; "快1" and "快2" on the aiosmtpd server.
struct SlowAndFast {
  ScriptedTcpServer slow{{{0, "421 4.3.2 Service not available\r\n", 6000}}};
  SmtpTestServer fast;
  ThreadedMailTransport transport{Clock::instance()};
  TimerPacer pacer;
  SendEngine engine{DataModule1->ADOConnectionAccess, Clock::instance(), transport, pacer};
  EngineEvents seen;
  PayslipList list;

  // The accounts, one payslip per address, and the pass started side by side at 1 s.
  bool start(int rows) {
    if (!slow.listen() || !fast.start()) return false;
    addAccount(QStringLiteral("慢"), QStringLiteral("127.0.0.1"), slow.port());
    addAccount(QStringLiteral("快1"), fast.host(), fast.port());
    addAccount(QStringLiteral("快2"), fast.host(), fast.port());
    addPayslips(addresses(rows));
    seen.listen(engine);
    QString error;
    if (!list.open(DataModule1->ADOQueryAccessComm, error)) return false;
    list.selectUnsent();
    SendOptions options = sideBySide(1);
    options.emailTitle = QStringLiteral("11月工资条");
    return engine.start(list, options) == SendEngine::Start::Started;
  }
};

// The recipients the server received, sorted: sessions side by side arrive in any order.
QStringList recipients(const SmtpTestServer &server) {
  QStringList list;
  for (const QJsonObject &mail : server.received())
    list << mail.value("rcpt_tos").toArray().at(0).toString();
  list.sort();
  return list;
}
}  // namespace

// "多个账户同时发送": the accounts side by side, each at its own pace.
class TestSendParallel : public QObject {
  Q_OBJECT

 private slots:
  void accountsSendSideBySide();
  void slowServerHoldsOnlyItsAccount();
  void stopWaitsForEverySession();
  void stopEndsAfterTheCurrentMail();
  void killedPassLeavesRowsToConfirm();
};

void TestSendParallel::accountsSendSideBySide() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  for (const char *name : {"A", "B", "C"})
    addAccount(QLatin1String(name), QStringLiteral("127.0.0.1"), 25);
  addPayslips(addresses(9));
  Pass pass;
  pass.run(sideBySide(10));
  // Rows in list order, each to the account free the longest.
  QCOMPARE(pass.transport.calls.mid(0, 4),
           (QStringList{"A p1@example.com 09:00:00", "B p2@example.com 09:00:00",
                        "C p3@example.com 09:00:00", "A p4@example.com 09:00:10"}));
  QCOMPARE(pass.seen.sent, 9);
  const auto times = timesByAccount(pass.transport.calls);
  QCOMPARE(times.size(), 3);
  for (const QList<QTime> &t : times) {
    QCOMPARE(t.size(), 3);
    for (int i = 1; i < t.size(); ++i) QVERIFY(t.at(i - 1).secsTo(t.at(i)) >= 10);
  }
  // The last round starts after 20 s; one account after the other would take 9 × 10 s.
  QCOMPARE(pass.clock.time.time(), QTime(9, 0, 20));
  QCOMPARE(sendStatuses(), QList<bool>(9, true));
  QVERIFY(UnconfirmedMails(DataModule1->ADOQueryAccessComm).isEmpty());
}

// Real sessions, real time: one account's server takes seconds to greet; the others' mails go
// out meanwhile at their own pace, and its own row is written when its reply comes.
void TestSendParallel::slowServerHoldsOnlyItsAccount() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  SlowAndFast pass;
  QVERIFY(pass.start(7));

  // The slow account took the first row; the other two send the remaining six, three each.
  QTRY_COMPARE_WITH_TIMEOUT(sendStatuses(),
                            (QList<bool>{false, true, true, true, true, true, true}), 20000);
  QCOMPARE(pass.seen.sent, -1);  // the pass waits for the slow session
  QCOMPARE(errorTexts().first(), QString());
  QCOMPARE(UnconfirmedMails(DataModule1->ADOQueryAccessComm).size(), 1);
  QCOMPARE(recipients(pass.fast), addresses(7).mid(1));

  QTRY_COMPARE_WITH_TIMEOUT(pass.seen.sent, 6, 20000);
  QCOMPARE(pass.seen.failed, 1);
  QVERIFY2(errorTexts().first().contains(QStringLiteral("421")), qPrintable(errorTexts().first()));
  QVERIFY(UnconfirmedMails(DataModule1->ADOQueryAccessComm).isEmpty());
}

// A stop while the slow session is out: no account takes another row, and the pass ends only
// once that session's outcome is written.
void TestSendParallel::stopWaitsForEverySession() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  SlowAndFast pass;
  QVERIFY(pass.start(7));
  QTRY_VERIFY_WITH_TIMEOUT(sendStatuses().count(true) >= 2, 20000);
  pass.engine.requestStop();
  const int sentAtStop = sendStatuses().count(true);
  QTRY_VERIFY_WITH_TIMEOUT(pass.seen.sent >= 0, 20000);
  QVERIFY(pass.seen.stopped);
  QCOMPARE(pass.seen.messages, QStringList{SendTexts::Interrupted});
  QVERIFY2(errorTexts().first().contains(QStringLiteral("421")), qPrintable(errorTexts().first()));
  // Only mails already under way at the stop went out after it.
  QVERIFY(pass.seen.sent <= sentAtStop + 2);
  QVERIFY(sendStatuses().count(true) < 6);
  QCOMPARE(pass.seen.sent, sendStatuses().count(true));
  QVERIFY(UnconfirmedMails(DataModule1->ADOQueryAccessComm).isEmpty());
}

void TestSendParallel::stopEndsAfterTheCurrentMail() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  for (const char *name : {"A", "B"})
    addAccount(QLatin1String(name), QStringLiteral("127.0.0.1"), 25);
  addPayslips(addresses(6));
  Pass pass;
  pass.clock.onTime = [&pass](const QDateTime &t) {
    if (t.time() >= QTime(9, 0, 5)) pass.engine.requestStop();
  };
  pass.run(sideBySide(10));
  QVERIFY(pass.seen.stopped);
  QCOMPARE(pass.transport.calls.size(), 2);
  QCOMPARE(sendStatuses(), (QList<bool>{true, true, false, false, false, false}));
}

// Killed while a mail is with the server: the next pass lists it as "待确认" and goes on only
// with the user's choice; marked sent, it is not mailed twice.
void TestSendParallel::killedPassLeavesRowsToConfirm() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  SmtpTestServer slow;
  SmtpTestServer::Options options;
  options.dataDelayMs = 3000;
  QVERIFY(slow.start(options));
  addAccount(QStringLiteral("甲"), slow.host(), slow.port());
  addAccount(QStringLiteral("乙"), slow.host(), slow.port());
  addPayslips(addresses(4));

  QProcess run;
  run.start(CliProgram(),
            {"send", "--folder", folder.path(), "--rotate", "--parallel", "--interval", "0"});
  // Both accounts' sessions are under way at once, each with one mail.
  QVERIFY(QTest::qWaitFor([&] { return slow.received().size() >= 2; }, 30000));
  run.kill();
  QVERIFY(run.waitForFinished(5000));

  const QStringList args = {"send",       "--folder", folder.path(), "--rotate", "--parallel",
                            "--interval", "0"};
  CliRun asked = RunCli(args);
  QCOMPARE(asked.status, 2);
  QVERIFY2(asked.outText().startsWith(QStringLiteral("待确认\t员工1\tp1@example.com\t甲")),
           qPrintable(asked.outText()));
  QCOMPARE(sendStatuses(), QList<bool>(4, false));

  CliRun settled = RunCli(args + QStringList{"--unconfirmed", "sent"});
  QCOMPARE(settled.status, 0);
  QCOMPARE(sendStatuses(), QList<bool>(4, true));
  QCOMPARE(archive().size(), 4);
  // p1 and p2 once: the mails the killed pass handed over
  QCOMPARE(recipients(slow), addresses(4));
}

QTEST_GUILESS_MAIN(TestSendParallel)
#include "tst_sendparallel.moc"
