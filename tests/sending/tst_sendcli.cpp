/*
 * Runs the command-line program as a child process through RunCli and checks its exit status, its
 * output, the payslip database and what the SMTP test server recorded. The account tests add and
 * list accounts in a bare temporary folder. The send tests use a TestProgramFolder that
 * SendFixture fills with accounts and payslips, and they run against local servers. Consecutive
 * runs in one test share only the folder's database and Mass.ini, so each later run sees which
 * rows the earlier ones marked sent. Across these tests, status 0 means nothing failed, 1 means
 * some rows failed, and 2 means the command was refused before sending.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include "SendFixture.h"
#include "data/Data.h"
#include "support/CliRun.h"
#include "support/SmtpTestServer.h"
#include "support/TestDatabase.h"

using namespace SendFixture;

namespace {
// Empty pieces are dropped, so the trailing newline adds no empty last entry: "a\nb\n" gives {"a",
// "b"}.
QStringList lines(const QString &text) { return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

// Collects the "to" header of every message the server recorded, in arrival order, so duplicates
// show up as repeated entries.
QStringList recipients(const SmtpTestServer &server) {
  QStringList out;
  for (const QJsonObject &r : server.received()) out << r.value("to").toString();
  return out;
}
}  // namespace

// korvane-cli account and send against the SMTP fixture, on a program folder of the test's.
class TestSendCli : public QObject {
  Q_OBJECT

 private slots:
  void accounts();
  void accountUsageErrors_data();
  void accountUsageErrors();
  void sendsThenResendsOnlyTheUnsent();
  void dryRunSendsNothing();
  void optionsOfMassIni();
  void setUpErrors_data();
  void setUpErrors();
  void killedInTheMiddleOfABatch();
};

// The first add creates payslip.mdb and prints id 1; the second prints id 2. The list is checked
// for the stored fields and for the absence of the password, both in its text and as a key.
void TestSendCli::accounts() {
  QTemporaryDir dir;
  const QString folder = dir.path();
  // The quote checks that the password is stored exactly as typed. The newline ends it and is not
  // stored, as the direct read of the database confirms.
  CliRun add =
      RunCli({"account", "add", "--folder", folder, "--name", "公司邮箱", "--host",
              "smtp.example.cn", "--port", "465", "--from", "hr@example.cn", "--password-stdin"},
             "pa'ss\n");
  QCOMPARE(add.status, 0);
  QCOMPARE(add.outText(), QStringLiteral("1\n"));
  QVERIFY(QFile::exists(folder + "/payslip.mdb"));
  // Here --user overrides the login name, which otherwise follows --from (see the first account),
  // and --no-login stores login as false.
  CliRun relay =
      RunCli({"account", "add", "--folder", folder, "--name", "relay", "--host", "127.0.0.1",
              "--port", "25", "--from", "a@b.cn", "--user", "svc", "--no-login"});
  QCOMPARE(relay.outText(), QStringLiteral("2\n"));

  CliRun list = RunCli({"account", "list", "--folder", folder});
  QCOMPARE(list.status, 0);
  // The list is a JSON array in id order, so entry 0 is the first account added.
  const QJsonArray accounts = QJsonDocument::fromJson(list.out).array();
  QCOMPARE(accounts.size(), 2);
  const QJsonObject first = accounts.at(0).toObject();
  QCOMPARE(first.value("server_name").toString(), QStringLiteral("公司邮箱"));
  QCOMPARE(first.value("host").toString(), QStringLiteral("smtp.example.cn"));
  QCOMPARE(first.value("port").toInt(), 465);
  QCOMPARE(first.value("username").toString(), QStringLiteral("hr@example.cn"));
  QCOMPARE(first.value("login").toBool(), true);
  QCOMPARE(accounts.at(1).toObject().value("username").toString(), QStringLiteral("svc"));
  QCOMPARE(accounts.at(1).toObject().value("login").toBool(), false);
  QVERIFY(!list.out.contains("pa'ss"));
  QVERIFY(!first.contains("pwd"));

  // The password went where the account editor puts it.
  DbConnection connection;
  QString error;
  QVERIFY(OpenPayslipDatabase(connection, folder + "/", error));
  DbQuery query(connection);
  // Reads the password column straight from the table, bypassing the program's own code.
  QVERIFY(SqlOpen("select pwd from smtp_server where server_id=1", query, error));
  QCOMPARE(query.field(0).toString(), QStringLiteral("pa'ss"));
}

// Each row is an invalid account command. The DIR placeholder is replaced by a fresh temporary
// folder in each run.
void TestSendCli::accountUsageErrors_data() {
  QTest::addColumn<QStringList>("args");
  const QStringList base = {"account", "add", "--folder", "DIR", "--name", "n", "--from", "a@b.cn"};
  QTest::newRow("no host") << base + QStringList{"--port", "25"};
  QTest::newRow("port too big") << base + QStringList{"--host", "h", "--port", "70000"};
  QTest::newRow("port not a number") << base + QStringList{"--host", "h", "--port", "smtp"};
  QTest::newRow("unknown action") << QStringList{"account", "remove"};
  QTest::newRow("list of a folder without database")
      << QStringList{"account", "list", "--folder", "DIR"};
}

// Every row must exit with 2 and leave no payslip.mdb, so the refusal has to come before any
// database is created, even for list.
void TestSendCli::accountUsageErrors() {
  QFETCH(QStringList, args);
  QTemporaryDir dir;
  args.replaceInStrings(QStringLiteral("DIR"), dir.path());
  const CliRun r = RunCli(args);
  QCOMPARE(r.status, 2);
  QVERIFY(!QFile::exists(dir.filePath("payslip.mdb")));
}

// b is refused on the first run, so that run exits 1 with one line per row plus a summary. After
// the account is pointed at an accepting server, the second run sends only b. The third run finds
// nothing left to send.
void TestSendCli::sendsThenResendsOnlyTheUnsent() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  SmtpTestServer refusing;
  SmtpTestServer::Options options;
  options.refuseRecipients = {"b@example.com"};
  QVERIFY(refusing.start(options));
  const int account = addAccount("公司", refusing.host(), refusing.port());
  addPayslips({"a@example.com", "b@example.com", "c@example.com"});

  CliRun first = RunCli({"send", "--folder", folder.path(), "--account", QString::number(account),
                         "--interval", "0", "--subject", "11月工资条"});
  QCOMPARE(first.status, 1);
  QCOMPARE(lines(first.outText()),
           (QStringList{"通过公司向员工1(a@example.com)发送工资条邮件成功！",
                        "通过公司向员工2(b@example.com)发送工资条邮件失败！550 5.1.1 "
                        "<b@example.com>: Recipient address rejected",
                        "通过公司向员工3(c@example.com)发送工资条邮件成功！",
                        "发送完毕!成功2条,失败1条!"}));
  // Statuses are in payslip order; only the refused row stays unsent.
  QCOMPARE(sendStatuses(), (QList<bool>{true, false, true}));
  // Without --add-name, the subject goes out exactly as given.
  QCOMPARE(refusing.received().at(0).value("subject").toString(), QStringLiteral("11月工资条"));

  SmtpTestServer accepting;
  QVERIFY(accepting.start());
  // Only the port changes, so the same account id now reaches the accepting server.
  QVERIFY(Exec(QStringLiteral("update smtp_server set port=%1").arg(accepting.port())));
  CliRun second = RunCli({"send", "--folder", folder.path(), "--account", QString::number(account),
                          "--interval", "0"});
  QCOMPARE(second.status, 0);
  QCOMPARE(
      lines(second.outText()),
      (QStringList{"通过公司向员工2(b@example.com)发送工资条邮件成功！", "发送完毕!共发送1条"}));
  QCOMPARE(recipients(accepting), QStringList{"b@example.com"});
  // The archive holds one entry per row ever marked sent: two from the first run plus b.
  QCOMPARE(archive().size(), 3);

  CliRun third = RunCli({"send", "--folder", folder.path(), "--account", QString::number(account)});
  QCOMPARE(third.status, 0);
  QCOMPARE(third.outText(), QStringLiteral("没有尚未发送的工资条，无需发送！\n"));
}

// A dry run prints one tab-separated line per row: address, account name and subject. With
// --add-name, the subject is prefixed with the employee name and a comma. Nothing reaches the
// server and every status stays unsent.
void TestSendCli::dryRunSendsNothing() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  SmtpTestServer server;
  QVERIFY(server.start());
  const int account = addAccount("公司", server.host(), server.port());
  addPayslips({"a@example.com", "b@example.com"});
  CliRun r = RunCli({"send", "--folder", folder.path(), "--account", QString::number(account),
                     "--subject", "工资条", "--add-name", "--dry-run"});
  QCOMPARE(r.status, 0);
  QCOMPARE(lines(r.outText()),
           (QStringList{"a@example.com\t公司\t员工1,工资条", "b@example.com\t公司\t员工2,工资条"}));
  QVERIFY(server.received().isEmpty());
  QCOMPARE(sendStatuses(), (QList<bool>{false, false}));
}

// No --account or --subject is given, so the account, AddName and TITLE come from Mass.ini.
// --limit 1 stops after the first row, whose subject gets the name prefix.
void TestSendCli::optionsOfMassIni() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  SmtpTestServer server;
  QVERIFY(server.start());
  const int account = addAccount("公司", server.host(), server.port());
  addPayslips({"a@example.com", "b@example.com"});
  QFile ini(folder.file("Mass.ini"));
  QVERIFY(ini.open(QIODevice::WriteOnly));
  ini.write(QStringLiteral("[SMTP]\nServer=%1\nInTurn=0\nInterval=0\nAddName=1\n[EMAIL]\n"
                           "TITLE=十一月工资\n")
                .arg(account)
                .toUtf8());
  ini.close();
  CliRun r = RunCli({"send", "--folder", folder.path(), "--limit", "1"});
  QCOMPARE(r.status, 0);
  QCOMPARE(lines(r.outText()).last(), QStringLiteral("发送完毕!共发送1条"));
  QCOMPARE(server.received().size(), 1);
  QCOMPARE(server.received().at(0).value("subject").toString(), QStringLiteral("员工1,十一月工资"));
}

// Each row gives whether an account exists, the extra send flags, and a fragment the standard
// error must contain.
void TestSendCli::setUpErrors_data() {
  QTest::addColumn<bool>("withAccount");
  QTest::addColumn<QStringList>("flags");
  QTest::addColumn<QString>("error");
  QTest::newRow("no account at all")
      << false << QStringList{"--rotate"} << "您没有设置邮件服务器信息，请设置。";
  QTest::newRow("none chosen") << true << QStringList{} << "请选择邮件服务器！";
  QTest::newRow("unknown account")
      << true << QStringList{"--account", "99"} << "unknown account: 99";
  QTest::newRow("both modes") << true << QStringList{"--account", "1", "--rotate"}
                              << "exclude each other";
  QTest::newRow("bad interval") << true << QStringList{"--rotate", "--interval", "x"}
                                << "--interval";
}

// Each setup error must exit 2, name the problem on standard error and leave the payslip unsent. A
// folder without a database must also be refused without one being created.
void TestSendCli::setUpErrors() {
  QFETCH(bool, withAccount);
  QFETCH(QStringList, flags);
  QFETCH(QString, error);
  TestProgramFolder folder;
  QVERIFY(folder.open());
  if (withAccount) addAccount("公司", "127.0.0.1", 25);
  addPayslips({"a@example.com"});
  const CliRun r = RunCli(QStringList{"send", "--folder", folder.path()} + flags);
  QCOMPARE(r.status, 2);
  QVERIFY2(r.errText().contains(error), qPrintable(r.errText()));
  QCOMPARE(sendStatuses(), QList<bool>{false});

  QTemporaryDir empty;
  QCOMPARE(RunCli({"send", "--folder", empty.path(), "--rotate"}).status, 2);
  QVERIFY(!QFile::exists(empty.filePath("payslip.mdb")));
}

// A crash in the middle of a batch loses nothing and sends at most the mail in flight twice.
void TestSendCli::killedInTheMiddleOfABatch() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  SmtpTestServer slow;
  SmtpTestServer::Options options;
  // With a 400 ms delay on each message, the fourth mail is still being handled when the third
  // result line appears.
  options.dataDelayMs = 400;
  QVERIFY(slow.start(options));
  const int account = addAccount("公司", slow.host(), slow.port());
  QStringList addresses;
  for (int i = 1; i <= 8; ++i) addresses << QStringLiteral("p%1@example.com").arg(i);
  addPayslips(addresses);

  // A QProcess is used directly, so output can be read while the program runs and the process can
  // be killed.
  QProcess run;
  run.start(CliProgram(), {"send", "--folder", folder.path(), "--account", QString::number(account),
                           "--interval", "0"});
  QByteArray out;
  // Polls in 50 ms reads until three result lines have arrived, with a cap of 30 s.
  QVERIFY(QTest::qWaitFor(
      [&] {
        run.waitForReadyRead(50);
        out += run.readAllStandardOutput();
        return out.count('\n') >= 3;
      },
      30000));
  // The fourth mail is now with the server, recorded but not yet confirmed.
  QTest::qWait(200);
  run.kill();
  QVERIFY(run.waitForFinished(5000));
  QCOMPARE(run.exitStatus(), QProcess::CrashExit);

  QCOMPARE(Scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
  const int sentBefore = static_cast<int>(sendStatuses().count(true));
  // At least the three reported rows are marked sent, and not all eight, since the batch was cut
  // short.
  QVERIFY(sentBefore >= 3 && sentBefore < 8);
  // Every row marked sent has its archive entry, so the kill left no half-recorded row.
  QCOMPARE(archive().size(), sentBefore);

  CliRun second = RunCli({"send", "--folder", folder.path(), "--account", QString::number(account),
                          "--interval", "0"});
  QCOMPARE(second.status, 0);
  QCOMPARE(sendStatuses(), QList<bool>(8, true));
  QCOMPARE(archive().size(), 8);
  const QStringList delivered = recipients(slow);
  for (const QString &address : addresses) QVERIFY(delivered.contains(address));
  // Every address arrives at least once, and one extra message is allowed for the mail that was in
  // flight at the kill.
  QVERIFY2(delivered.size() <= 9, qPrintable(delivered.join(' ')));
}

QTEST_GUILESS_MAIN(TestSendCli)
#include "tst_sendcli.moc"
