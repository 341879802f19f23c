// An account's inbox from the command line: stored by account add, shown by account list.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "data/Data.h"
#include "mailservers/AccountInbox.h"
#include "support/CliRun.h"

namespace {
// A minimal valid account add; each test appends its own folder and inbox options.
const QStringList kAccount{"account",     "add",    "--name", "人事",   "--host",
                           "smtp.qq.com", "--port", "465",    "--from", "hr@qq.com"};

// Each test passes its own temporary folder, so every run starts without a payslip.mdb.
QStringList withFolder(const QString &folder, const QStringList &extra) {
  return kAccount + QStringList{"--folder", folder} + extra;
}

QJsonObject listedAccount(const QString &folder) {
  const CliRun list = RunCli({"account", "list", "--folder", folder});
  // The first listed account. Output that is not a JSON array, or an empty array, gives an empty
  // object, so a failed list shows up as missing keys.
  return QJsonDocument::fromJson(list.out).array().at(0).toObject();
}
}  // namespace

class TestAccountInbox : public QObject {
  Q_OBJECT

 private slots:
  void storedAndListed_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("stdinText");
    QTest::addColumn<QString>("listed");  // host port security username own_password
    // The username column is empty when no --imap-user is given, hence the two blanks; TLS
    // defaults to port 993 and STARTTLS to 143.
    QTest::newRow("TLS, port by default") << QStringList{"--imap-host", "imap.qq.com"} << ""
                                          << "imap.qq.com 993 tls  false";
    QTest::newRow("STARTTLS, port by default")
        << QStringList{"--imap-host", "imap.example.com", "--imap-starttls"} << ""
        << "imap.example.com 143 starttls  false";
    QTest::newRow("plain on a port of its own, own login")
        << QStringList{"--imap-host",
                       "192.168.1.5",
                       "--imap-plain",
                       "--imap-port",
                       "1143",
                       "--imap-user",
                       "postmaster",
                       "--password-stdin",
                       "--imap-password-stdin"}
        << "smtp-secret\nimap-secret\n"
        << "192.168.1.5 1143 plain postmaster true";
  }
  void storedAndListed() {
    QFETCH(QStringList, options);
    QFETCH(QString, stdinText);
    QFETCH(QString, listed);
    QTemporaryDir dir;
    const CliRun add = RunCli(withFolder(dir.path(), options), stdinText.toUtf8());
    QVERIFY2(add.status == 0, qPrintable(add.errText()));
    const QJsonObject imap = listedAccount(dir.path()).value("imap").toObject();
    QCOMPARE(
        QStringList({imap.value("host").toString(), QString::number(imap.value("port").toInt()),
                     imap.value("security").toString(), imap.value("username").toString(),
                     imap.value("own_password").toBool() ? "true" : "false"})
            .join(' '),
        listed);
    // Only the row that uses standard input has stored passwords to check.
    if (!stdinText.isEmpty()) {
      // Both passwords, each from its own line.
      DbConnection connection;
      DbQuery query(connection);
      QString error;
      QVERIFY(OpenPayslipDatabase(connection, dir.path() + '/', error));
      // Account 1 is the one just added to the empty folder.
      QCOMPARE(ReadAccountInbox(query, 1).password, QStringLiteral("imap-secret"));
      QVERIFY(query.open("select pwd from smtp_server", error));
      QCOMPARE(query.field(0).toString(), QStringLiteral("smtp-secret"));
    }
  }

  void withoutInboxNothingIsStored() {
    QTemporaryDir dir;
    // With no inbox options the add still succeeds, but the listed account has no imap object.
    QCOMPARE(RunCli(withFolder(dir.path(), {})).status, 0);
    QVERIFY(!listedAccount(dir.path()).contains("imap"));
    DbConnection connection;
    DbQuery query(connection);
    QString error;
    QVERIFY(OpenPayslipDatabase(connection, dir.path() + '/', error));
    QVERIFY(!AccountInboxesExist(query));
    // And the inbox check has nothing to read.
    const CliRun inbox = RunCli({"inbox", "--folder", dir.path()});
    // Like refused options, this ends with status 2, and the error text is checked below.
    QCOMPARE(inbox.status, 2);
    QVERIFY2(inbox.errText().contains(QStringLiteral("没有设置收件服务器的发件账户")),
             qPrintable(inbox.errText()));
  }

  void refused_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("error");
    // A port needs a host; the error names the missing option.
    QTest::newRow("port without host") << QStringList{"--imap-port", "993"} << "--imap-host";
    QTest::newRow("two securities")
        << QStringList{"--imap-host", "imap.qq.com", "--imap-tls", "--imap-plain"} << "choose one";
    QTest::newRow("host with port")
        << QStringList{"--imap-host", "imap.qq.com:993"} << QStringLiteral("服务器地址无效");
    QTest::newRow("port out of range")
        << QStringList{"--imap-host", "imap.qq.com", "--imap-port", "70000"} << "not a port";
  }
  void refused() {
    QFETCH(QStringList, options);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const CliRun add = RunCli(withFolder(dir.path(), options));
    // Refused options end with status 2 before any database file is created in the folder.
    QCOMPARE(add.status, 2);
    QVERIFY2(add.errText().contains(error), qPrintable(add.errText()));
    QVERIFY(!QFile::exists(dir.filePath("payslip.mdb")));
  }
};

QTEST_GUILESS_MAIN(TestAccountInbox)
#include "tst_account_inbox.moc"
