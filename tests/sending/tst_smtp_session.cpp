// How one SMTP session logs in and when it gives up, against aiosmtpd on loopback.
#include <QJsonObject>
#include <QTest>

#include "data/Clock.h"
#include "network/SmtpSecurity.h"
#include "sending/MailOperations.h"
#include "sending/MimeMessage.h"
#include "sending/SmtpClient.h"
#include "support/SmtpTestServer.h"

using Tls = SmtpTestServer::Tls;
Q_DECLARE_METATYPE(SmtpTestServer::Tls)

namespace {
const QString kUser = QStringLiteral("hr@example.com");
const QString kPassword = QStringLiteral("s3cret-Pa55");

MimeMessage payslipMessage(const QString &body) {
  MimeMessage message;
  message.ContentType = QStringLiteral("text/html");
  message.CharSet = QStringLiteral("UTF-8");
  message.Subject = QStringLiteral("11月工资条");
  message.From = kUser;
  message.setRecipientsText(QStringLiteral("zhang.san@example.com"));
  message.Body << body;
  return message;
}
}  // namespace

class TestSmtpSession : public QObject {
  Q_OBJECT

 private slots:
  // The program has always spoken AUTH LOGIN and keeps to it where the server offers it; a
  // server that offers only PLAIN gets PLAIN (it once failed with a handshake text).
  void loginMechanism_data() {
    QTest::addColumn<QString>("offer");
    QTest::addColumn<Tls>("tls");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("used");   // the mechanism the server saw; empty: the mail failed
    QTest::addColumn<QString>("error");  // the error text, when the mail failed
    QTest::newRow("LOGIN and PLAIN offered: LOGIN")
        << "LOGIN,PLAIN" << Tls::None << kPassword << "LOGIN" << QString();
    QTest::newRow("only LOGIN") << "LOGIN" << Tls::None << kPassword << "LOGIN" << QString();
    QTest::newRow("only PLAIN") << "PLAIN" << Tls::None << kPassword << "PLAIN" << QString();
    QTest::newRow("only PLAIN, after STARTTLS")
        << "PLAIN" << Tls::StartTls << kPassword << "PLAIN" << QString();
    QTest::newRow("only PLAIN, wrong password: the server's refusal")
        << "PLAIN" << Tls::None << "wrong" << QString()
        << "535 5.7.8 Authentication credentials invalid";
    QTest::newRow("neither LOGIN nor PLAIN")
        << "CRAM-MD5" << Tls::None << kPassword << QString()
        << "登录验证失败：服务器不支持LOGIN或PLAIN登录方式（服务器提供：CRAM-MD5）";
  }
  void loginMechanism() {
    QFETCH(QString, offer);
    QFETCH(Tls, tls);
    QFETCH(QString, password);
    QFETCH(QString, used);
    QFETCH(QString, error);
    SmtpTestServer server;
    QVERIFY(server.start({.tls = tls,
                          .user = kUser,
                          .password = kPassword,
                          .authRequired = true,
                          .authOffer = offer}));
    SmtpPolicy policy;
    if (tls != Tls::None) policy.caBundle = server.certificatePath();

    Clock clock;
    SmtpClient client(clock, policy);
    QString errorText;
    const bool sent =
        SendEmailBySMTP(client, payslipMessage(QStringLiteral("<p>工资</p>")), server.host(), kUser,
                        password, server.port(), true, errorText);
    QCOMPARE(sent, !used.isEmpty());
    const QList<QJsonObject> received = server.received();
    if (!sent) {
      QCOMPARE(errorText, error);
      QVERIFY(received.isEmpty());
      return;
    }
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().value("authenticated").toBool(), true);
    QCOMPARE(received.first().value("auth_mechanism").toString(), used);
    QCOMPARE(received.first().value("auth_login").toString(), kUser);
    QCOMPARE(received.first().value("tls").toBool(), tls != Tls::None);
  }

  // A server that stops reading during DATA once held the pass for as long as it liked: no
  // byte taken for the read time-out (lowered here to a second) ends the mail with a time-out.
  void stalledContentIsAbandoned() {
    SmtpTestServer server;
    QVERIFY(server.start({.stopReadingInData = true}));
    SmtpPolicy policy;
    policy.readTimeoutMs = 1000;
    policy.connectTimeoutMs = 2000;
    // Far more than the socket buffers on both sides take in.
    const QString body = QStringLiteral("<p>%1</p>").arg(QString(16 << 20, QLatin1Char('x')));
    Clock clock;
    SmtpClient client(clock, policy);
    QString errorText;
    QVERIFY(!SendEmailBySMTP(client, payslipMessage(body), server.host(), kUser, kPassword,
                             server.port(), false, errorText));
    qInfo("%s", qPrintable(errorText));
    QVERIFY2(errorText.startsWith(QStringLiteral("邮件服务器响应超时，发送邮件内容失败：")),
             qPrintable(errorText));
    QVERIFY(server.received().isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestSmtpSession)
#include "tst_smtp_session.moc"
