// The account test tries the inbox too: real Dovecot over TLS beside a test SMTP server.
#include <QDialog>
#include <QPlainTextEdit>
#include <QTest>

#include "app/AppWindows.h"
#include "mailservers/UfrmTestSMTPServer.h"
#include "support/DovecotServer.h"
#include "support/PostfixServer.h"
#include "support/ScriptedInteraction.h"
#include "support/ServerPrerequisites.h"
#include "support/SmtpTestServer.h"

// Runs the account test once per password against a live IMAP server and a local SMTP test server,
// then reads the log window's text.
class TestAccountTestInbox : public QObject {
  Q_OBJECT

 private slots:
  void inboxIsTriedBesideTheConversation_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("right password")
        << "secret" << QStringLiteral("收件服务器：收件箱连接成功，共有0封邮件");
    QTest::newRow("wrong password")
        << "wrong" << QStringLiteral("收件服务器测试失败：登录收件服务器被拒绝：");
  }
  void inboxIsTriedBesideTheConversation() {
    QFETCH(QString, password);
    QFETCH(QString, outcome);
    KORVANE_REQUIRE_SERVER(DovecotServer::missingPrerequisite());
    PostfixServer mailRoot;  // only its folder of maildirs; not started
    DovecotServer dovecot;
    DovecotServer::Options options;
    options.mailRoot = mailRoot.mailRoot();
    options.users << DovecotServer::User{QStringLiteral("hr@korvane.test"),
                                         QStringLiteral("secret")};
    QVERIFY(dovecot.start(options));
    SmtpTestServer smtp;
    QVERIFY(smtp.start());
    RegisterStandardWindows();

    ScriptedInteraction ui;
    QString log;
    // Stands in for the log window's modal run: waits up to 20 s for either outcome, copies the
    // log, and closes the window as rejected. The wait's result is ignored, so a timeout shows up
    // as a failed check below with the log printed.
    ui.onModal = [&log](QDialog *window) {
      auto *memo = window->findChild<QPlainTextEdit *>(QStringLiteral("MemoLog"));
      // The window is live while the inbox is tried: the outcome arrives through its events.
      (void)QTest::qWaitFor(
          [memo] {
            return memo->toPlainText().contains(QStringLiteral("收件服务器：")) ||
                   memo->toPlainText().contains(QStringLiteral("测试失败"));
          },
          20000);
      log = memo->toPlainText();
      return int(QDialog::Rejected);
    };
    SmtpTestAccount account;
    account.host = smtp.host();
    account.port = smtp.port();
    account.needLogin = false;
    account.loginName = QStringLiteral("hr@korvane.test");
    account.password = password;
    account.inbox.host = dovecot.host();
    account.inbox.port = dovecot.imapsPort();
    account.caFile = dovecot.caCertificatePath();
    // No parent window. Control returns only after onModal has closed the log window.
    RunAccountTest(nullptr, account);
    QVERIFY2(
        log.contains(QStringLiteral("正在测试收件服务器127.0.0.1:%1……").arg(dovecot.imapsPort())),
        qPrintable(log));
    QVERIFY2(log.contains(outcome), qPrintable(log));
    // The wrong-password value itself must never appear in the log.
    QVERIFY(!log.contains(QStringLiteral("wrong")));
  }
};

QTEST_MAIN(TestAccountTestInbox)
#include "tst_account_test_inbox.moc"
