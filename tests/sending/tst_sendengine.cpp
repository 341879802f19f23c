/*
 * Exercises the send engine end to end against a local SMTP test server and a temporary program
 * folder. Each test adds accounts and payslip rows, runs one or more passes through the Pass
 * helper, and checks the row statuses, error texts, archive, received mails and the engine's
 * recorded signals. Pass wires one RecordingClock into transport, pacer and engine, so waits and
 * random-draw bounds are recorded and draws can be scripted; open() must come before run() so the
 * list holds rows. Data-driven cases cover the pacing arithmetic, commits refused by SQLite
 * triggers, and refusal when a database file is read-only.
 */
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include "SendFixture.h"
#include "data/Data.h"
#include "sending/MailTransport.h"
#include "sending/PayslipList.h"
#include "sending/SendEngine.h"
#include "sending/SendPacer.h"
#include "sending/SendPassLock.h"
#include "support/ReadOnlyFile.h"
#include "support/SmtpTestServer.h"
#include "support/TestDatabase.h"
#include "support/TestRequirement.h"

using namespace SendFixture;

namespace {
// Five recipients; rows are numbered 员工1 to 员工5 in this order, which the expected log lines rely
// on.
const QStringList kFive = {"a@example.com", "b@example.com", "c@example.com", "d@example.com",
                           "e@example.com"};

// One pass on the data module's connection, with the real SMTP client on this thread and the
// recording clock.
struct Pass {
  // Declared first because transport, pacer and engine take it at construction; members initialise
  // in declaration order, so moving it below them would hand them an unconstructed clock.
  RecordingClock clock;
  DirectMailTransport transport{clock};
  ClockPacer pacer{clock};
  SendEngine engine{DataModule1->ADOConnectionAccess, clock, transport, pacer};
  PayslipList list;
  EngineEvents seen;

  Pass() {
    // listen() connects before any test adds its own slots, so seen records each signal before
    // later connections run.
    seen.listen(engine);
    // Lets the clock append its "wait <ms>" entries to the same list as the engine's signals, so
    // tests can check where each wait falls between log and progress events.
    clock.events = &seen.events;
  }
  bool open() {
    QString error;
    // A failed open only warns; the isOpen() result returned below is what the caller's QVERIFY
    // checks.
    if (!list.open(DataModule1->ADOQueryAccessComm, error)) qWarning("%s", qPrintable(error));
    // Only unsent rows start selected; tests that want others call setSelected or selectAll
    // afterwards.
    list.selectUnsent();
    return list.isOpen();
  }
  // The checks right after each call assume start() has finished the whole pass by the time it
  // returns.
  SendEngine::Start run(const SendOptions &options) { return engine.start(list, options); }
};

// The default interval of 7 seconds is what produces the "wait 7000" entries; tests that do not
// care about waits pass 0.
SendOptions fixedAccount(int serverId, int interval = 7) {
  SendOptions o;
  o.serverId = serverId;
  o.sendInterval = interval;
  o.emailTitle = QStringLiteral("11月工资条");
  return o;
}

QString sentLine(const QString &account, int n, const QString &address) {
  return QStringLiteral("通过%1向员工%2(%3)发送工资条邮件成功！").arg(account).arg(n).arg(address);
}
}  // namespace

// Each private slot is one Qt Test case; a slot ending in _data supplies the rows for the slot of
// the same name.
class TestSendEngine : public QObject {
  Q_OBJECT

 private slots:
  void batchWithARefusedRecipientThenRetry();
  void rotationDrawsAnAccountPerMail();
  void accountWithoutHostIsSkipped();
  void accountNotFound();
  void selectionDecidesWhatIsSent();
  void pacing_data();
  void pacing();
  void stopAfterTheCurrentMailAndItsWaits();
  void mailLimit();
  void emptyOrClosedList();
  void sentRowAndArchiveAreOneCommit_data();
  void sentRowAndArchiveAreOneCommit();
  void rowSentOrRemovedMeanwhileIsSkipped();
  void onePassPerFolder();
  void refusedWhenTheDatabaseCannotBeWritten_data();
  void refusedWhenTheDatabaseCannotBeWritten();
};

void TestSendEngine::batchWithARefusedRecipientThenRetry() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  SmtpTestServer server;
  SmtpTestServer::Options refusing;
  // Only c is refused; the server's 550 reply becomes that row's error text and is appended to its
  // failure log line.
  refusing.refuseRecipients = {QStringLiteral("c@example.com")};
  QVERIFY(server.start(refusing));
  const int account = addAccount(QStringLiteral("公司邮箱"), server.host(), server.port(),
                                 QStringLiteral("payroll@example.com"));
  addPayslips(kFive);

  Pass pass;
  QVERIFY(pass.open());
  QCOMPARE(pass.run(fixedAccount(account)), SendEngine::Start::Started);

  const QString refused = QStringLiteral("550 5.1.1 <c@example.com>: Recipient address rejected");
  // Statuses are in row order: the refused third row stays unsent while the pass carries on with d
  // and e.
  QCOMPARE(sendStatuses(), (QList<bool>{true, true, false, true, true}));
  QCOMPARE(errorTexts(), (QStringList{"", "", refused, "", ""}));
  // Archive entries read "employee:address:1"; the refused row has no archive copy.
  QCOMPARE(archive(), (QStringList{"员工1:a@example.com:1", "员工2:b@example.com:1",
                                   "员工4:d@example.com:1", "员工5:e@example.com:1"}));
  QCOMPARE(
      pass.seen.logLines,
      (QStringList{
          sentLine("公司邮箱", 1, "a@example.com"), sentLine("公司邮箱", 2, "b@example.com"),
          QStringLiteral("通过公司邮箱向员工3(c@example.com)发送工资条邮件失败！") + refused,
          sentLine("公司邮箱", 4, "d@example.com"), sentLine("公司邮箱", 5, "e@example.com")}));
  QCOMPARE(pass.seen.sent, 4);
  QCOMPARE(pass.seen.failed, 1);
  QCOMPARE(SendTexts::EndOfPass(pass.seen.sent, pass.seen.failed),
           QStringLiteral("发送完毕!成功4条,失败1条!"));
  // A refused recipient is reported only through its row and log line, not as a pass message.
  QVERIFY(pass.seen.messages.isEmpty());
  // Each mail: the row, its log line, its archive copy, the wait; the status before it.
  QCOMPARE(pass.seen.events.mid(0, 8),
           (QStringList{"progress 1", "status 正在发邮件到a@example.com", "row 0",
                        "log " + sentLine("公司邮箱", 1, "a@example.com"), "archived 0",
                        "wait 7000", "progress 2", "status 正在发邮件到b@example.com"}));
  QCOMPARE(pass.seen.statusTexts.last(), QStringLiteral("发送过程完毕"));

  const QList<QJsonObject> received = server.received();
  // Four mails arrived because c's was refused at RCPT time.
  QCOMPARE(received.size(), 4);
  QCOMPARE(received.at(0).value("mail_from").toString(), QStringLiteral("payroll@example.com"));
  QCOMPARE(received.at(0).value("subject").toString(), QStringLiteral("11月工资条"));
  QCOMPARE(received.at(0).value("content_type").toString(), QStringLiteral("text/html"));
  QCOMPARE(received.at(0).value("body").toString().trimmed(), QStringLiteral("<p>工资条 1</p>"));

  // The retry pass: the list reopened, every unsent row selected, the server now accepting.
  SmtpTestServer accepting;
  QVERIFY(accepting.start());
  // Points every account at the new server; the account id used by fixedAccount stays valid.
  QVERIFY(Exec(QStringLiteral("update smtp_server set port=%1").arg(accepting.port())));
  Pass retry;
  QVERIFY(retry.open());
  // After the first pass only the third row is unsent, so selectUnsent selects exactly one.
  QCOMPARE(retry.list.selectedCount(), 1);
  retry.run(fixedAccount(account));
  QCOMPARE(retry.seen.logLines, QStringList{sentLine("公司邮箱", 3, "c@example.com")});
  QCOMPARE(SendTexts::EndOfPass(retry.seen.sent, retry.seen.failed),
           QStringLiteral("发送完毕!共发送1条"));
  QCOMPARE(sendStatuses(), (QList<bool>{true, true, true, true, true}));
  // A row that failed once keeps its error text after it went out.
  QCOMPARE(errorTexts().at(2), refused);
  QCOMPARE(archive().size(), 5);
  QCOMPARE(accepting.received().size(), 1);
}

void TestSendEngine::rotationDrawsAnAccountPerMail() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  SmtpTestServer server;
  QVERIFY(server.start());
  addAccount(QStringLiteral("甲"), server.host(), server.port(), QStringLiteral("a@corp.cn"));
  addAccount(QStringLiteral("乙"), server.host(), server.port(), QStringLiteral("b@corp.cn"));
  addAccount(QStringLiteral("丙"), server.host(), server.port(), QStringLiteral("c@corp.cn"));
  addPayslips(kFive);

  Pass pass;
  QVERIFY(pass.open());
  // Draws index the accounts in insertion order (0 = 甲, 1 = 乙, 2 = 丙), one draw per mail.
  pass.clock.draws = {2, 0, 0, 1, 2};
  SendOptions options = fixedAccount(0);
  options.inTurn = true;
  pass.run(options);
  // Every draw is bounded by the account count, 3.
  QCOMPARE(pass.clock.bounds, (QList<int>{3, 3, 3, 3, 3}));
  QStringList accounts;
  // Position 2 is the account name, just after the two-character prefix 通过, and each name here is
  // one character.
  for (const QString &line : pass.seen.logLines) accounts << line.mid(2, 1);
  QCOMPARE(accounts, (QStringList{"丙", "甲", "甲", "乙", "丙"}));
  QStringList senders;
  for (const QJsonObject &r : server.received()) senders << r.value("mail_from").toString();
  QCOMPARE(senders, (QStringList{"c@corp.cn", "a@corp.cn", "a@corp.cn", "b@corp.cn", "c@corp.cn"}));
}

void TestSendEngine::accountWithoutHostIsSkipped() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  // An account with an empty host: each row is logged and skipped with no send, no wait, no row
  // event and no error text, and counts as neither sent nor failed.
  const int account = addAccount(QStringLiteral("空"), QString(), 25);
  addPayslips({"a@example.com", "b@example.com"});
  Pass pass;
  QVERIFY(pass.open());
  pass.run(fixedAccount(account));
  QCOMPARE(pass.seen.logLines, (QStringList{"获取邮件服务器信息失败：,无法发送邮件给！员工1",
                                            "获取邮件服务器信息失败：,无法发送邮件给！员工2"}));
  QVERIFY(pass.clock.waitsMs.isEmpty());
  QCOMPARE(pass.seen.only({"row"}), QStringList());
  QCOMPARE(sendStatuses(), (QList<bool>{false, false}));
  QCOMPARE(errorTexts(), (QStringList{"", ""}));
  QCOMPARE(SendTexts::EndOfPass(pass.seen.sent, pass.seen.failed),
           QStringLiteral("发送完毕!共发送0条"));
}

void TestSendEngine::accountNotFound() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  addPayslips({"a@example.com"});
  Pass pass;
  QVERIFY(pass.open());
  // Id 42 matches no account; unlike the empty host, the row counts as failed, stores the error
  // text and still waits the 7000 ms interval.
  pass.run(fixedAccount(42));
  QCOMPARE(pass.seen.logLines,
           QStringList{"通过向员工1(a@example.com)发送工资条邮件失败！ 没有找到邮件服务器信息"});
  QCOMPARE(errorTexts(), QStringList{"没有找到邮件服务器信息"});
  QCOMPARE(pass.clock.waitsMs, QList<int>{7000});
  QCOMPARE(pass.seen.failed, 1);
}

void TestSendEngine::selectionDecidesWhatIsSent() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  SmtpTestServer server;
  QVERIFY(server.start());
  const int account = addAccount(QStringLiteral("a"), server.host(), server.port());
  // Passing true adds rows already sent; the status list after the run shows b still true without
  // any mail.
  addPayslips({"a@example.com", "b@example.com"}, true);
  addPayslips({"c@example.com"});
  Pass pass;
  QVERIFY(pass.open());
  // A selected row that went out before is sent again; an unselected unsent one is skipped.
  pass.list.setSelected(0, true);
  pass.list.setSelected(2, false);
  pass.run(fixedAccount(account, 0));
  // Progress counts every row, including the two not selected.
  QCOMPARE(pass.seen.only({"progress"}), (QStringList{"1", "2", "3"}));
  QCOMPARE(server.received().size(), 1);
  QCOMPARE(server.received().at(0).value("to").toString(), QStringLiteral("a@example.com"));
  QCOMPARE(sendStatuses(), (QList<bool>{true, true, false}));
}

void TestSendEngine::pacing_data() {
  QTest::addColumn<int>("mails");
  QTest::addColumn<QList<int>>("refused");  // 1-based mails the server refuses
  QTest::addColumn<int>("interval");
  QTest::addColumn<bool>("random");
  QTest::addColumn<int>("after");
  QTest::addColumn<int>("pause");
  QTest::addColumn<QList<int>>("draws");
  QTest::addColumn<QList<int>>("waits");  // seconds

  // Thirty sevens for mails 1 to 30, then mail 31's interval; mails 31 to 33 each add the
  // 10-second pause because the sent count has passed 30.
  QList<int> thirtyOne(31, 7);
  QTest::newRow("interval 7, pause 10 after 30")
      << 33 << QList<int>{} << 7 << false << 30 << 10 << QList<int>{}
      << thirtyOne + QList<int>{10, 7, 10, 7, 10};
  // Failed mails (sent count 1,1,2,3,4) do not raise the count; once above 2 every mail pauses.
  QTest::newRow("failures do not count") << 5 << QList<int>{2} << 7 << false << 2 << 10
                                         << QList<int>{} << QList<int>{7, 7, 7, 7, 10, 7, 10};
  // Draw 0 falls back to the interval: 5, 0, 29, 1 gives waits 5, 7, 29, 1.
  QTest::newRow("random draws, 0 gives the interval")
      << 4 << QList<int>{} << 7 << true << 30 << 10 << QList<int>{5, 0, 29, 1}
      << QList<int>{5, 7, 29, 1};
  // With after 1: mail 1 waits its draw 3; mail 2 draws 0, so the interval 4, then pause 9; mail 3
  // waits 12, then 9.
  QTest::newRow("random with the long pause") << 3 << QList<int>{} << 4 << true << 1 << 9
                                              << QList<int>{3, 0, 12} << QList<int>{3, 4, 9, 12, 9};
  // An interval of 0 still records a zero-length wait per mail.
  QTest::newRow("no pacing") << 2 << QList<int>{} << 0 << false << 30 << 10 << QList<int>{}
                             << QList<int>{0, 0};
}

void TestSendEngine::pacing() {
  QFETCH(int, mails);
  QFETCH(QList<int>, refused);
  QFETCH(int, interval);
  QFETCH(bool, random);
  QFETCH(int, after);
  QFETCH(int, pause);
  QFETCH(QList<int>, draws);
  QFETCH(QList<int>, waits);
  TestProgramFolder folder;
  QVERIFY(folder.open());
  QStringList addresses;
  SmtpTestServer::Options options;
  for (int i = 1; i <= mails; ++i) {
    addresses << QStringLiteral("m%1@example.com").arg(i);
    // refused holds 1-based mail numbers, matching the m<i> address numbering.
    if (refused.contains(i)) options.refuseRecipients << addresses.last();
  }
  SmtpTestServer server;
  QVERIFY(server.start(options));
  const int account = addAccount(QStringLiteral("a"), server.host(), server.port());
  addPayslips(addresses);
  Pass pass;
  QVERIFY(pass.open());
  pass.clock.draws = draws;
  SendOptions o = fixedAccount(account, interval);
  o.waitSecondRandom = random;
  o.afterSendCnt = after;
  o.waitSecond = pause;
  pass.run(o);
  QList<int> seconds;
  // Integer division turns each recorded millisecond wait into whole seconds for comparison.
  for (int ms : pass.clock.waitsMs) seconds << ms / 1000;
  QCOMPARE(seconds, waits);
  // Random draws are bounded at 30 for every mail, whatever the interval.
  if (random) QCOMPARE(pass.clock.bounds, QList<int>(mails, 30));
  QCOMPARE(pass.seen.failed, static_cast<int>(refused.size()));
}

void TestSendEngine::stopAfterTheCurrentMailAndItsWaits() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  SmtpTestServer server;
  QVERIFY(server.start());
  const int account = addAccount(QStringLiteral("a"), server.host(), server.port());
  addPayslips(kFive);
  Pass pass;
  QVERIFY(pass.open());
  // Runs after seen's slot, which was connected first, so the second log line has already been
  // counted when the stop is requested.
  QObject::connect(&pass.engine, &SendEngine::logLine, [&](const QString &) {
    if (pass.seen.logLines.size() == 2) pass.engine.requestStop();
  });
  SendOptions o = fixedAccount(account);
  // A sent count above 1 after the second mail triggers the pause; 10000 ms comes from the default
  // waitSecond, since this test leaves it unset.
  o.afterSendCnt = 1;
  pass.run(o);
  // mid(2) drops the first mail's log and wait. The stop takes effect only after mail 2's interval
  // and pause, then ends as stopped with 2 sent and 0 failed.
  QCOMPARE(pass.seen.only({"log", "wait", "message", "finished"}).mid(2),
           (QStringList{"log " + sentLine("a", 2, "b@example.com"), "wait 7000", "wait 10000",
                        "message 发送过程被中断", "finished 2/0 stopped"}));
  QCOMPARE(sendStatuses(), (QList<bool>{true, true, false, false, false}));
  QVERIFY(!pass.engine.isRunning());
}

void TestSendEngine::mailLimit() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  SmtpTestServer server;
  QVERIFY(server.start());
  const int account = addAccount(QStringLiteral("a"), server.host(), server.port());
  addPayslips(kFive);
  Pass pass;
  QVERIFY(pass.open());
  // The limit stops the pass after two mails without a pass message; the other rows stay unsent.
  pass.engine.setMailLimit(2);
  pass.run(fixedAccount(account, 0));
  QCOMPARE(server.received().size(), 2);
  QVERIFY(pass.seen.messages.isEmpty());
  QCOMPARE(sendStatuses(), (QList<bool>{true, true, false, false, false}));
}

void TestSendEngine::emptyOrClosedList() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  Pass pass;
  // Before open() the list is not open; after it, the folder has no rows. Neither case emits any
  // signal.
  QCOMPARE(pass.run(fixedAccount(1)), SendEngine::Start::NotOpen);
  QVERIFY(pass.open());
  QCOMPARE(pass.run(fixedAccount(1)), SendEngine::Start::NoRows);
  QVERIFY(pass.seen.events.isEmpty());
}

void TestSendEngine::sentRowAndArchiveAreOneCommit_data() {
  QTest::addColumn<QString>("trigger");
  QTest::addColumn<QList<bool>>("statuses");
  QTest::addColumn<int>("archived");
  QTest::addColumn<bool>("recordFailed");
  QTest::newRow("both written") << QString() << QList<bool>{true, true} << 2 << false;
  // The archive copy is not checked: the row still counts as sent.
  QTest::newRow("archive refused")
      << "create trigger t before insert on slip begin select raise(abort,'full'); end"
      << QList<bool>{true, true} << 0 << false;
  // The mail went out but the row could not be marked: the pass ends, nothing half-written.
  QTest::newRow("status refused") << "create trigger t before update of send_status on payslip "
                                     "begin select raise(abort,'locked'); end"
                                  << QList<bool>{false, false} << 0 << true;
}

void TestSendEngine::sentRowAndArchiveAreOneCommit() {
  QFETCH(QString, trigger);
  QFETCH(QList<bool>, statuses);
  QFETCH(int, archived);
  QFETCH(bool, recordFailed);
  TestProgramFolder folder;
  QVERIFY(folder.open());
  SmtpTestServer server;
  QVERIFY(server.start());
  const int account = addAccount(QStringLiteral("a"), server.host(), server.port());
  addPayslips({"a@example.com", "b@example.com"});
  if (!trigger.isEmpty()) QVERIFY(Exec(trigger));
  Pass pass;
  QVERIFY(pass.open());
  pass.run(fixedAccount(account, 0));
  QCOMPARE(sendStatuses(), statuses);
  QCOMPARE(archive().size(), archived);
  QCOMPARE(pass.seen.recordFailed, recordFailed);
  QCOMPARE(server.received().size(), recordFailed ? 1 : 2);
  // The full sync is for those commits only; the connection keeps its own level.
  QCOMPARE(Scalar(QStringLiteral("PRAGMA synchronous")).toInt(), 1);
}

// The list is a snapshot: a row another pass sent since, or that a new conversion removed, is
// read again before its mail and skipped, with no count and no wait. A row the user chose
// although the list already showed it sent is still sent again.
void TestSendEngine::rowSentOrRemovedMeanwhileIsSkipped() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  SmtpTestServer server;
  QVERIFY(server.start());
  const int account = addAccount(QStringLiteral("a"), server.host(), server.port());
  const QList<int> ids = addPayslips({"a@example.com", "b@example.com", "c@example.com"});
  // The first row is marked sent before open(), so selectUnsent leaves it out and selectAll below
  // puts it back.
  QVERIFY(Exec(QStringLiteral("update payslip set send_status=1 where payslip_id=%1").arg(ids[0])));
  Pass pass;
  QVERIFY(pass.open());
  pass.list.selectAll();
  // Meanwhile, through a connection of its own: b sent by another pass, c gone.
  {
    // A second connection changes the database behind the engine's snapshot of the list.
    DbConnection other;
    other.setDatabasePath(PayslipDatabasePath(folder.path()));
    DbQuery query(other);
    QString error;
    QVERIFY2(query.exec(
                 QStringLiteral("update payslip set send_status=1 where payslip_id=%1").arg(ids[1]),
                 error),
             qPrintable(error));
    QVERIFY2(
        query.exec(QStringLiteral("delete from payslip where payslip_id=%1").arg(ids[2]), error),
        qPrintable(error));
  }
  QCOMPARE(pass.run(fixedAccount(account)), SendEngine::Start::Started);
  QCOMPARE(
      pass.seen.logLines,
      (QStringList{sentLine("a", 1, "a@example.com"),
                   QStringLiteral("员工2(b@example.com)的工资条已由另一个发送过程发出，不再发送。"),
                   QStringLiteral("员工3(c@example.com)的工资条已不在本批中，不再发送。")}));
  QCOMPARE(server.received().size(), 1);
  QCOMPARE(pass.seen.sent, 1);
  QCOMPARE(pass.seen.failed, 0);
  // Only the mail actually sent waits; both skipped rows add no wait.
  QCOMPARE(pass.seen.only({"wait"}), QStringList{"7000"});
  // The skipped row's stale snapshot is refreshed to sent, and a row event for index 1 reports
  // that.
  QVERIFY(pass.list.row(1).sendStatus);
  QVERIFY(pass.seen.only({"row"}).contains(QStringLiteral("1")));
}

// A second pass on the same folder is refused while the first holds it, with the holder's
// process id; nothing is sent and nothing changes. Once the first is over, the folder is free.
void TestSendEngine::onePassPerFolder() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  SmtpTestServer server;
  QVERIFY(server.start());
  const int account = addAccount(QStringLiteral("a"), server.host(), server.port());
  addPayslips({"a@example.com", "b@example.com"});
  QString error;
  // The holder runs in this process, so the refusal names this test's own pid.
  auto holder = std::make_unique<SendPassLock>(PayslipDatabasePath(folder.path()));
  QVERIFY2(holder->acquire(error), qPrintable(error));
  Pass pass;
  QVERIFY(pass.open());
  QCOMPARE(pass.run(fixedAccount(account)), SendEngine::Start::Refused);
  QCOMPARE(pass.engine.refusal(),
           QStringLiteral("另一个发送过程正在使用此文件夹（进程号%1），请等它结束后再发送。")
               .arg(QCoreApplication::applicationPid()));
  QVERIFY(pass.seen.events.isEmpty());
  QVERIFY(server.received().isEmpty());
  QCOMPARE(sendStatuses(), (QList<bool>{false, false}));

  // Releasing the lock lets the same Pass start again with the list it already opened.
  holder.reset();
  QCOMPARE(pass.run(fixedAccount(account, 0)), SendEngine::Start::Started);
  QCOMPARE(server.received().size(), 2);
  // The pass gave the folder back at its end.
  SendPassLock next(PayslipDatabasePath(folder.path()));
  QVERIFY2(next.acquire(error), qPrintable(error));
}

// payslip.mdb or one of its side files cannot be written: the pass does not start, the message
// names that file, and no mail goes out (a mail whose outcome cannot be recorded would go out
// again with every later pass).
void TestSendEngine::refusedWhenTheDatabaseCannotBeWritten_data() {
  QTest::addColumn<QString>("file");
  QTest::newRow("payslip.mdb") << "payslip.mdb";
  QTest::newRow("the -wal file") << "payslip.mdb-wal";
  QTest::newRow("the -shm file") << "payslip.mdb-shm";
}

void TestSendEngine::refusedWhenTheDatabaseCannotBeWritten() {
  QFETCH(QString, file);
  TestProgramFolder folder;
  QVERIFY(folder.open());
  SmtpTestServer server;
  QVERIFY(server.start());
  const int account = addAccount(QStringLiteral("a"), server.host(), server.port());
  addPayslips({"a@example.com", "b@example.com"});
  // Makes the chosen file unwritable for the length of the test; when that cannot be done, the
  // reason goes to KORVANE_REQUIRE.
  ReadOnlyFile readOnly(folder.file(file));
  if (!readOnly.ok()) KORVANE_REQUIRE(readOnly.error());
  Pass pass;
  QVERIFY(pass.open());
  QCOMPARE(pass.run(fixedAccount(account)), SendEngine::Start::Refused);
  // The refusal names the full path of the unwritable file.
  QCOMPARE(pass.engine.refusal(), QStringLiteral("数据库文件不能写入：") + folder.file(file) +
                                      QStringLiteral("，请检查该文件的写入权限。"));
  QVERIFY(server.received().isEmpty());
  QVERIFY(pass.seen.events.isEmpty());
}

// Runs the tests under a QCoreApplication with no GUI; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSendEngine)
#include "tst_sendengine.moc"
