/*
 * Tests the send engine's defer-on-limits option through SimulatedPass, which runs one pass with a
 * scripted transport and a simulated clock instead of a network and real waiting. Each test adds
 * accounts and payslips, scripts replies per account name in pass.transport.replies, and runs with
 * options built by deferring. It then checks the transport's call log of "account recipient time"
 * entries, starting at 09:00:00, along with the counts the pass reported and the statuses and
 * error texts stored for each row. When an account rests, its rows either go to another account,
 * wait until the rest ends, or fail when resting lasts for the whole pass.
 */
#include <QTest>

#include "ScriptedSend.h"
#include "SendFixture.h"
#include "SimulatedPass.h"
#include "data/Data.h"
#include "sending/PayslipList.h"
#include "sending/SendEngine.h"
#include "sending/SendPacer.h"
#include "support/TestDatabase.h"

using namespace SendFixture;

namespace {
// A temporary 450 reply that the tests script as throttling.
const QString kThrottle = QStringLiteral("450 4.7.1 Error: too much mail from 127.0.0.1");

using Pass = SimulatedPass;

// serverId 0 together with inTurn rotates across all accounts; the other tests pass one account's
// id.
SendOptions deferring(int interval, bool inTurn, int serverId = 0) {
  SendOptions o;
  o.sendInterval = interval;
  o.inTurn = inTurn;
  o.serverId = serverId;
  o.deferOnLimits = true;
  return o;
}
}  // namespace

// The option "遇到发送限制时暂停该账户": limited accounts rest, their rows go out later.
class TestSendDefer : public QObject {
  Q_OBJECT

 private slots:
  void rotationSkipsTheRestingAccount();
  void allAccountsRestingWaitsThenGoesOn();
  void refusedLoginRestsForThePass();
  void stopEndsTheWait();
  void withoutTheOptionTheRowFailsAsBefore();
};

// A's first call gets the throttle reply and A rests one minute. Meanwhile B takes the next row at
// the 30 s interval, and A's later calls succeed. The deferred row a is retried last, at 09:02:00.
void TestSendDefer::rotationSkipsTheRestingAccount() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  addAccount(QStringLiteral("A"), QStringLiteral("127.0.0.1"), 25);
  addAccount(QStringLiteral("B"), QStringLiteral("127.0.0.1"), 25);
  addPayslips({"a@example.com", "b@example.com", "c@example.com", "d@example.com"});
  Pass pass;
  pass.transport.replies[QStringLiteral("A")] = {kThrottle};
  pass.run(deferring(30, true));

  // A throttled at 09:00 rests a minute; B alone is awake at 09:00:30, both again from 09:01.
  QCOMPARE(pass.transport.calls,
           (QStringList{"A a@example.com 09:00:00", "B b@example.com 09:00:30",
                        "A c@example.com 09:01:00", "A d@example.com 09:01:30",
                        "A a@example.com 09:02:00"}));
  QCOMPARE(pass.seen.sent, 4);
  QCOMPARE(pass.seen.failed, 0);
  QCOMPARE(sendStatuses(), (QList<bool>{true, true, true, true}));
  QCOMPARE(archive().size(), 4);
  // The deferral note stays as the first row's error text even after that row is sent, and it ends
  // with the server's reply and advice.
  QVERIFY2(
      errorTexts().at(0).startsWith(QStringLiteral("已推迟发送（A暂停至09:01）：发送过于频繁")),
      qPrintable(errorTexts().at(0)));
  QVERIFY(errorTexts().at(0).endsWith(
      kThrottle + QStringLiteral(" 建议：请加大发送间隔，或使用多个账户轮流发送")));
}

// The 421 reply puts the only account to rest until 09:05. The pass logs and shows the wait, sends
// b at 09:05:00, then retries a one 7 s interval later.
void TestSendDefer::allAccountsRestingWaitsThenGoesOn() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  const int id = addAccount(QStringLiteral("A"), QStringLiteral("127.0.0.1"), 25);
  addPayslips({"a@example.com", "b@example.com"});
  Pass pass;
  pass.transport.replies[QStringLiteral("A")] = {
      QStringLiteral("421 4.7.0 Too many messages, try again in 5 minutes")};
  pass.run(deferring(7, false, id));

  QVERIFY(pass.seen.logLines.contains(QStringLiteral("所有邮件账户暂时受限，将于09:05继续")));
  QVERIFY(pass.seen.statusTexts.contains(QStringLiteral("所有邮件账户暂时受限，将于09:05继续")));
  QCOMPARE(pass.transport.calls,
           (QStringList{"A a@example.com 09:00:00", "A b@example.com 09:05:00",
                        "A a@example.com 09:05:07"}));
  QCOMPARE(pass.seen.sent, 2);
  QCOMPARE(pass.seen.failed, 0);
}

// A refused login rests the account for the rest of the pass. The transport is called once, and
// both rows fail with the same reason and advice.
void TestSendDefer::refusedLoginRestsForThePass() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  const int id = addAccount(QStringLiteral("QQ"), QStringLiteral("smtp.qq.com"), 465);
  addPayslips({"a@example.com", "b@example.com"});
  Pass pass;
  pass.transport.replies[QStringLiteral("QQ")] = {QStringLiteral("535 Login Fail.")};
  pass.run(deferring(7, false, id));

  // One attempt: the other row fails without one, and so does the deferred row at the end.
  QCOMPARE(pass.transport.calls.size(), 1);
  QCOMPARE(pass.seen.sent, 0);
  QCOMPARE(pass.seen.failed, 2);
  const QString reason = QStringLiteral(
      "登录被拒绝：535 Login Fail. 建议：请在网页版“设置-账号”中"
      "开启SMTP服务，并以生成的授权码代替登录密码");
  QCOMPARE(errorTexts(), (QStringList{reason, reason}));
  QCOMPARE(sendStatuses(), (QList<bool>{false, false}));
}

// The clock hook requests a stop once simulated time reaches 09:00:30, during the rest. The pass
// must end within two seconds of that, with no second call and both rows unsent.
void TestSendDefer::stopEndsTheWait() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  const int id = addAccount(QStringLiteral("A"), QStringLiteral("127.0.0.1"), 25);
  addPayslips({"a@example.com", "b@example.com"});
  Pass pass;
  pass.transport.replies[QStringLiteral("A")] = {kThrottle};
  pass.clock.onTime = [&pass](const QDateTime &t) {
    if (t >= QDateTime(t.date(), QTime(9, 0, 30))) pass.engine.requestStop();
  };
  pass.run(deferring(7, false, id));

  QVERIFY(pass.seen.stopped);
  QVERIFY(pass.clock.time < QDateTime(pass.clock.time.date(), QTime(9, 0, 32)));
  QCOMPARE(pass.transport.calls.size(), 1);
  QCOMPARE(sendStatuses(), (QList<bool>{false, false}));
  QVERIFY(errorTexts().at(0).startsWith(QStringLiteral("已推迟发送")));
}

// With the option off, the throttled row fails with the bare reply, and b is still attempted and
// sent: two calls in all.
void TestSendDefer::withoutTheOptionTheRowFailsAsBefore() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  const int id = addAccount(QStringLiteral("A"), QStringLiteral("127.0.0.1"), 25);
  addPayslips({"a@example.com", "b@example.com"});
  Pass pass;
  pass.transport.replies[QStringLiteral("A")] = {kThrottle};
  SendOptions options = deferring(7, false, id);
  options.deferOnLimits = false;
  pass.run(options);
  QCOMPARE(pass.seen.sent, 1);
  QCOMPARE(pass.seen.failed, 1);
  QCOMPARE(errorTexts().at(0), kThrottle);
  QCOMPARE(pass.transport.calls.size(), 2);
}

QTEST_GUILESS_MAIN(TestSendDefer)
#include "tst_senddefer.moc"
