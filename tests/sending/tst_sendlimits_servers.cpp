#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include "SendFixture.h"
#include "data/Data.h"
#include "sending/MailTransport.h"
#include "sending/PayslipList.h"
#include "sending/SendEngine.h"
#include "sending/SendPacer.h"
#include "support/PostfixServer.h"
#include "support/ServerPrerequisites.h"
#include "support/SmtpTestServer.h"
#include "support/TestDatabase.h"

using namespace SendFixture;

namespace {
// Sixty times faster than the wall clock: an account's minute of rest passes in a second,
// while a real server's rate window runs in real time.
class FastClock : public Clock {
 public:
  FastClock() { elapsed_.start(); }
  QDateTime now() const override { return start_.addMSecs(elapsed_.elapsed() * 60); }
  void sleepMs(int milliseconds) override {
    QThread::msleep(static_cast<unsigned long>(qMax(1, milliseconds / 60)));
  }
  int randomBelow(int) override { return 0; }

 private:
  QDateTime start_ = QDateTime(QDate(2026, 11, 30), QTime(9, 0));
  QElapsedTimer elapsed_;
};

struct Pass {
  FastClock clock;
  DirectMailTransport transport{clock};
  ClockPacer pacer{clock};
  SendEngine engine{DataModule1->ADOConnectionAccess, clock, transport, pacer};
  PayslipList list;
  EngineEvents seen;
  Pass() { seen.listen(engine); }
  void run(int serverId) {
    QString error;
    QVERIFY2(list.open(DataModule1->ADOQueryAccessComm, error), qPrintable(error));
    list.selectUnsent();
    SendOptions options;
    options.serverId = serverId;
    options.sendInterval = 0;
    options.deferOnLimits = true;
    options.emailTitle = QStringLiteral("11月工资条");
    QCOMPARE(engine.start(list, options), SendEngine::Start::Started);
  }
};
}  // namespace

// Limits as real servers answer them, with "遇到发送限制时暂停该账户" on.
class TestSendLimitsServers : public QObject {
  Q_OBJECT

 private slots:
  void postfixThrottleIsWaitedOut();
  void providerTextsOverSmtp_data();
  void providerTextsOverSmtp();
};

// Postfix allows three mails a second from 127.0.0.1: the fourth meets "450 4.7.1 Error: too
// much mail", the account rests, and every employee still gets exactly one payslip.
void TestSendLimitsServers::postfixThrottleIsWaitedOut() {
  KORVANE_REQUIRE_SERVER(PostfixServer::missingPrerequisite());
  TestProgramFolder folder;
  QVERIFY(folder.open());
  PostfixServer postfix;
  PostfixServer::Options options;
  options.messageRateLimit = 3;
  options.rateTimeUnitSeconds = 1;
  QVERIFY(postfix.start(options));
  const int account = addAccount(QStringLiteral("公司"), postfix.host(), postfix.port(),
                                 postfix.address(QStringLiteral("hr")));
  QStringList addresses;
  for (const char *user : {"alice", "bob", "hr", "alice", "bob", "hr"})
    addresses << postfix.address(QLatin1String(user));
  addPayslips(addresses);

  Pass pass;
  pass.run(account);
  QCOMPARE(pass.seen.sent, 6);
  QCOMPARE(pass.seen.failed, 0);
  QCOMPARE(sendStatuses(), QList<bool>(6, true));
  const QStringList deferred = pass.seen.logLines.filter(QStringLiteral("推迟"));
  QVERIFY2(!deferred.isEmpty(), qPrintable(pass.seen.logLines.join('\n')));
  QVERIFY2(
      deferred.first().contains(QStringLiteral("450 4.7.1 Error: too much mail from 127.0.0.1")),
      qPrintable(deferred.first()));
  for (const char *user : {"alice", "bob", "hr"}) {
    const QString address = postfix.address(QLatin1String(user));
    QVERIFY(postfix.waitForMessages(address, 2));
    QCOMPARE(postfix.deliveredMessages(address).size(), 2);
  }
}

// Provider replies from a scripted server, as the row keeps them: Chinese first, the server's
// line, the advice. A refused login makes the account rest for the pass, so its row fails at
// the end of the pass with the same text. (The provider-specific advice, which goes by the
// account's host name, is tested without a server.)
void TestSendLimitsServers::providerTextsOverSmtp_data() {
  QTest::addColumn<QString>("reply");
  QTest::addColumn<QString>("errMsg");
  QTest::newRow("163 spam") << "554 DT:SPM 163 smtp3,GdxpCgDnL mail rejected"
                            << "邮件被判定为垃圾邮件：554 DT:SPM 163 smtp3,GdxpCgDnL mail rejected "
                               "建议：请修改邮件主题或页脚，避免使用链接";
  QTest::newRow("bad recipient") << "550 5.1.1 User unknown"
                                 << "收件人地址被拒绝：550 5.1.1 User unknown";
  QTest::newRow("login") << "535 Login Fail. Please enter your authorization code"
                         << "登录被拒绝：535 Login Fail. Please enter your authorization code "
                            "建议：请检查登录名和密码";
  QTest::newRow("gmail day")
      << "550 5.4.5 Daily user sending quota exceeded."
      << "已推迟发送（甲暂停至00:00）：该账户今日的发送数量已达上限：550 5.4.5 "
         "Daily user sending quota exceeded. 建议：请明天再发，或改用其他账户";
}

void TestSendLimitsServers::providerTextsOverSmtp() {
  QFETCH(QString, reply);
  QFETCH(QString, errMsg);
  TestProgramFolder folder;
  QVERIFY(folder.open());
  SmtpTestServer server;
  SmtpTestServer::Options options;
  options.replyToMail = reply;
  QVERIFY(server.start(options));
  const int account = addAccount(QStringLiteral("甲"), server.host(), server.port());
  addPayslips({"a@example.com"});
  Pass pass;
  const bool deferred = errMsg.startsWith(QStringLiteral("已推迟"));
  // The day's rest lasts until midnight: the test stops the pass once the row is deferred.
  if (deferred)
    QObject::connect(&pass.engine, &SendEngine::rowWritten, &pass.engine,
                     [&pass] { pass.engine.requestStop(); });
  pass.run(account);
  QCOMPARE(pass.seen.sent, 0);
  QCOMPARE(pass.seen.failed, deferred ? 0 : 1);
  QCOMPARE(errorTexts().at(0), errMsg);
}

QTEST_GUILESS_MAIN(TestSendLimitsServers)
#include "tst_sendlimits_servers.moc"
