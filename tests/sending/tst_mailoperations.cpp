/*
 * Tests the SMTP account look-up and the send counts against a fresh test database. Each test
 * opens its own TestProgramFolder, adds rows through addAccount or raw SQL with Exec, then calls
 * GetSMTPServerInfo, GetSMTPServerCount or GetTodaySendCount and compares the result. The failure
 * cases start from untouchedAccount, so they can show that a failed look-up writes nothing into
 * the caller's struct. Random mode is driven by a FakeClock: its queued draws pick the account,
 * and its recorded bounds show how many accounts each draw chose among. The port cases write the
 * port as SQL text, so values outside int can be stored.
 */
#include <QTest>
#include <limits>

#include "sending/MailOperations.h"
#include "support/FakeClock.h"
#include "support/TestAccount.h"
#include "support/TestDatabase.h"

namespace {
// Adds one account whose user is "u<id>" and password "p'<id>". The apostrophe checks that the
// value survives SQL quoting on the way in and out. The check requires AddTestAccount to return
// the id it was given, so tests can look accounts up by the ids they chose.
void addAccount(int id, const QString &name, const QString &host, int port, bool login) {
  TestAccount account;
  account.id = id;
  account.name = name;
  account.host = host;
  account.port = port;
  account.user = QStringLiteral("u%1").arg(id);
  account.password = QStringLiteral("p'%1").arg(id);
  account.login = login;
  account.address = QStringLiteral("hr%1@example.com").arg(id);
  account.emailType = 0;
  QVERIFY(AddTestAccount(account) == id);
}

// Holds values that no look-up here would produce, so any field that a failed call changes shows
// up in the comparisons.
SmtpAccount untouchedAccount() {
  SmtpAccount account;
  account.host = QStringLiteral("untouched");
  account.port = 1;
  account.login = false;
  return account;
}
}  // namespace

// The account look-up and the counts on a real payslip.mdb.
class TestMailOperations : public QObject {
  Q_OBJECT

 private slots:
  void readsTheChosenAccount();
  void failuresLeaveTheAccountAlone_data();
  void failuresLeaveTheAccountAlone();
  void randomModeDrawsEachTime();
  void serverCount();
  void todaySendCount();
  void storedPortIsReadWithoutWrapping_data();
  void storedPortIsReadWithoutWrapping();
};

void TestMailOperations::readsTheChosenAccount() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  addAccount(3, QStringLiteral("公司邮箱"), QStringLiteral("smtp.corp.example.cn"), 465, true);
  addAccount(7, QStringLiteral("relay"), QStringLiteral("10.1.2.3"), 25, false);

  SmtpAccount account;
  // The error text starts out non-empty, so the test proves that a successful look-up leaves it as
  // it was.
  QString error = QStringLiteral("kept");
  QVERIFY(GetSMTPServerInfo(3, false, account, error));
  QCOMPARE(error, QStringLiteral("kept"));
  QCOMPARE(account.host, QStringLiteral("smtp.corp.example.cn"));
  QCOMPARE(account.username, QStringLiteral("u3"));
  QCOMPARE(account.pwd, QStringLiteral("p'3"));
  QCOMPARE(account.serverName, QStringLiteral("公司邮箱"));
  QCOMPARE(account.port, 465);
  QCOMPARE(account.login, true);
  QCOMPARE(account.emailAddress, QStringLiteral("hr3@example.com"));

  // The same struct is reused, so the second look-up must overwrite serverName and login with the
  // values from row 7.
  QVERIFY(GetSMTPServerInfo(7, false, account, error));
  QCOMPARE(account.serverName, QStringLiteral("relay"));
  QCOMPARE(account.login, false);
}

void TestMailOperations::failuresLeaveTheAccountAlone_data() {
  QTest::addColumn<bool>("withAccounts");
  QTest::addColumn<bool>("dropTable");
  QTest::addColumn<bool>("random");
  QTest::addColumn<QString>("error");
  // The columns are withAccounts, dropTable, random and the expected error. Only a missing id gets
  // the not-found text. A failed query gets the query-failed text, and so does random mode over an
  // empty table.
  QTest::newRow("unknown id") << true << false << false << "没有找到邮件服务器信息";
  QTest::newRow("random with no accounts") << false << false << true << "查询服务器信息失败！";
  QTest::newRow("query fails") << true << true << false << "查询服务器信息失败！";
  QTest::newRow("random query fails") << true << true << true << "查询服务器信息失败！";
}

void TestMailOperations::failuresLeaveTheAccountAlone() {
  QFETCH(bool, withAccounts);
  QFETCH(bool, dropTable);
  QFETCH(bool, random);
  QFETCH(QString, error);
  TestProgramFolder folder;
  QVERIFY(folder.open());
  if (withAccounts)
    addAccount(3, QStringLiteral("a"), QStringLiteral("smtp.example.com"), 25, true);
  // Dropping smtp_server after the insert makes the select itself fail, which is different from
  // the select returning no rows.
  if (dropTable) QVERIFY(Exec(QStringLiteral("drop table smtp_server")));

  SmtpAccount account = untouchedAccount();
  QString text;
  // Id 99 is never inserted, so in non-random rows it cannot match.
  QVERIFY(!GetSMTPServerInfo(99, random, account, text));
  QCOMPARE(text, error);
  QCOMPARE(account.host, QStringLiteral("untouched"));
  QCOMPARE(account.port, 1);
  QCOMPARE(account.login, false);
}

void TestMailOperations::randomModeDrawsEachTime() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  addAccount(9, QStringLiteral("nine"), QStringLiteral("h9"), 25, true);
  addAccount(3, QStringLiteral("three"), QStringLiteral("h3"), 25, true);
  addAccount(7, QStringLiteral("seven"), QStringLiteral("h7"), 25, true);
  FakeClock clock;
  // Accounts sorted by server_id are 3, 7, 9. The draws 1, 1, 2, 0 therefore pick seven, seven,
  // nine, three, whatever the insertion order 9, 3, 7 was.
  clock.draws = {1, 1, 2, 0};
  const ProgramContext context(folder.path(), clock);
  QStringList used;
  for (int i = 0; i < 4; ++i) {
    SmtpAccount account;
    QString error;
    // The id given is not used in random mode.
    QVERIFY(GetSMTPServerInfo(12345, true, account, error));
    used << account.serverName;
  }
  // The draw indexes the accounts in server_id order; the same one may serve twice in a row.
  QCOMPARE(used, (QStringList{"seven", "seven", "nine", "three"}));
  // Each draw is bounded by the three stored accounts, so the count is taken again on every call.
  QCOMPARE(clock.bounds, (QList<int>{3, 3, 3, 3}));
}

void TestMailOperations::serverCount() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  // A newly opened folder has an empty smtp_server table.
  QCOMPARE(GetSMTPServerCount(), 0);
  addAccount(1, QStringLiteral("a"), QStringLiteral("h"), 25, true);
  addAccount(2, QStringLiteral("b"), QStringLiteral("h"), 25, true);
  QCOMPARE(GetSMTPServerCount(), 2);
  QVERIFY(Exec(QStringLiteral("drop table smtp_server")));
  // With the table gone the count is 0 rather than an error, so a missing table and an empty table
  // look alike to the caller.
  QCOMPARE(GetSMTPServerCount(), 0);
}

void TestMailOperations::todaySendCount() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  QCOMPARE(GetTodaySendCount(), 0);
  // Rows as the archive gets them: send_time is the creation date from the column default.
  QVERIFY(Exec(QStringLiteral("insert into slip(f2,send_status) values('sent today',true)")));
  // A send_status of 1 counts as sent, the same as true.
  QVERIFY(Exec(QStringLiteral("insert into slip(f2,send_status) values('also today',1)")));
  // This row is not sent, so it is not counted.
  QVERIFY(Exec(QStringLiteral("insert into slip(f2,send_status) values('unsent',false)")));
  // This row is sent but dated the day before, so the date check excludes it.
  QVERIFY(
      Exec(QStringLiteral("insert into slip(f2,send_status,send_time) values('yesterday',"
                          "true,date('now','localtime','-1 day'))")));
  // Only the two rows that are both sent and dated today count.
  QCOMPARE(GetTodaySendCount(), 2);
  QVERIFY(Exec(QStringLiteral("drop table slip")));
  // As with the server count, a missing table gives 0.
  QCOMPARE(GetTodaySendCount(), 0);
}

void TestMailOperations::storedPortIsReadWithoutWrapping_data() {
  QTest::addColumn<QString>("stored");
  QTest::addColumn<int>("port");
  QTest::newRow("in range") << "587" << 587;
  // The read does not check the 16-bit port range: 105351 comes back as 105351.
  QTest::newRow("beyond 16 bits stays beyond") << "105351" << 105351;
  // 2^32 + 25: cut to 32 bits it would read 25 and be sent to.
  QTest::newRow("beyond 32 bits does not wrap") << "4294967321" << std::numeric_limits<int>::max();
  // Below int's range the value clamps to the minimum, mirroring the upper case.
  QTest::newRow("far below") << "-4294967321" << std::numeric_limits<int>::min();
}

void TestMailOperations::storedPortIsReadWithoutWrapping() {
  QFETCH(QString, stored);
  QFETCH(int, port);
  TestProgramFolder folder;
  QVERIFY(folder.open());
  // stored is pasted into the SQL text, so the column holds the full number rather than a value Qt
  // already narrowed. Only host and port are set, and the look-up still succeeds.
  QVERIFY(Exec("insert into smtp_server(server_id,host,port) values(1,'smtp.example.cn'," + stored +
               ")"));
  SmtpAccount account;
  QString error;
  QVERIFY(GetSMTPServerInfo(1, false, account, error));
  QCOMPARE(account.port, port);
}

QTEST_GUILESS_MAIN(TestMailOperations)
#include "tst_mailoperations.moc"
