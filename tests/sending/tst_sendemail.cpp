/*
 * Sends one payslip message per test through SmtpClient to an SmtpTestServer, mostly via
 * SendEmailBySMTP. Each test then checks either the server's JSON record of what arrived or the
 * error text the call returned. payslipMessage builds the HTML message, and trusting builds an
 * SmtpPolicy that trusts the test server's certificate. The cases cover plain, STARTTLS and
 * implicit TLS delivery, sending without login, the Date header taken from the given clock,
 * failures at each SMTP stage that never reveal the password, a read timeout, refused
 * certificates, and port checks made before any connection.
 */
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>
#include <QTimeZone>

#include "network/SmtpSecurity.h"
#include "sending/MailOperations.h"
#include "sending/MimeMessage.h"
#include "sending/SmtpClient.h"
#include "support/FakeClock.h"
#include "support/SmtpTestServer.h"

using Tls = SmtpTestServer::Tls;
// Registers the Tls enum so it can serve as a data column and be fetched in data-driven tests.
Q_DECLARE_METATYPE(SmtpTestServer::Tls)

namespace {
// The credentials the server is started with, so only these log in.
const QString kUser = QStringLiteral("hr@example.com");
const QString kPassword = QStringLiteral("s3cret-Pa55");
// Long enough to need several encoded words.
const QString kSubject = QStringLiteral(
    "2026年11月工资条——张三，请查收您本月的工资明细，如有疑问请联系人力资源部（分机 8021）");
// Contains a line that starts with ".", which the SMTP DATA stage must escape, and mixes "\n" with
// "\r\n". The server must still return the body unchanged.
const QString kHtml = QStringLiteral(
    "<html><head><meta charset=\"utf-8\"></head><body>\n"
    "<table border=1><tr><td>姓名</td><td>实发工资</td></tr>\n"
    ".<tr><td>张三</td><td>8,888.00</td></tr></table>\r\n"
    "<p>如有疑问请联系人事部 &amp; 财务部。</p></body></html>");

// The recipients text is split by setRecipientsText; the delivery test passes spaces, ";", "," and
// a trailing comma and expects two trimmed addresses.
MimeMessage payslipMessage(const QString &recipients) {
  MimeMessage message;
  message.ContentType = QStringLiteral("text/html");
  message.CharSet = QStringLiteral("UTF-8");
  message.Subject = kSubject;
  message.From = kUser;
  message.setRecipientsText(recipients);
  message.Body.clear();
  message.Body << kHtml;
  return message;
}

// The policy for one test server: its CA trusted, its port speaking TLS from the first byte
// when it does.
SmtpPolicy trusting(const SmtpTestServer &server, Tls tls) {
  SmtpPolicy policy;
  policy.caBundle = server.certificatePath();
  if (tls == Tls::Implicit) policy.implicitTlsPorts << server.port();
  return policy;
}

// Listening on port 0 lets the system pick a free port, which the test then uses as a port with
// nothing listening.
quint16 unusedPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();  // closed again when probe goes
}

// Turns a JSON array of strings into a list; anything that is not an array gives an empty list.
QStringList strings(const QJsonValue &array) {
  QStringList list;
  for (const QJsonValue &v : array.toArray()) list << v.toString();
  return list;
}

}  // namespace

// One session per mail against aiosmtpd on loopback; what arrived is read back with Python's
// email package.
class TestSendEmail : public QObject {
  Q_OBJECT

 private slots:
  void deliversThePayslip_data();
  void deliversThePayslip();
  void loginOffSendsWithoutAuthentication();
  void dateIsTheCallersClock();
  void failuresCarryAClearText_data();
  void failuresCarryAClearText();
  void connectionRefused();
  void silentServerTimesOut();
  void unverifiedCertificateIsRefused_data();
  void unverifiedCertificateIsRefused();
  void validPorts_data();
  void validPorts();
  void portOutsideTheRangeIsRefused_data();
  void portOutsideTheRangeIsRefused();
};

// Each row gives the server's TLS mode and whether the server should report the session as
// encrypted.
void TestSendEmail::deliversThePayslip_data() {
  QTest::addColumn<Tls>("tls");
  QTest::addColumn<bool>("encrypted");
  QTest::newRow("plain when no STARTTLS is offered") << Tls::None << false;
  QTest::newRow("STARTTLS when offered") << Tls::StartTls << true;
  QTest::newRow("implicit TLS") << Tls::Implicit << true;
}

// Checks the envelope sender and recipients, LOGIN authentication and the TLS flag. It also checks
// the headers, where the subject is sent as base64 encoded words but decodes back intact. The body
// must survive base64 unchanged, with no parser defects and no line over 78 characters.
void TestSendEmail::deliversThePayslip() {
  QFETCH(Tls, tls);
  QFETCH(bool, encrypted);
  SmtpTestServer server;
  SmtpTestServer::Options options;
  options.tls = tls;
  options.user = kUser;
  options.password = kPassword;
  QVERIFY(server.start(options));
  Clock clock;
  SmtpClient client(clock, trusting(server, tls));
  const MimeMessage message =
      payslipMessage(QStringLiteral(" zhang.san@example.com ; li.si@example.org,"));
  // A preset text, so a failure that leaves the error unset still prints something.
  QString error = QStringLiteral("untouched");
  QVERIFY2(
      SendEmailBySMTP(client, message, server.host(), kUser, kPassword, server.port(), true, error),
      qPrintable(error));

  const QList<QJsonObject> received = server.received();
  QCOMPARE(received.size(), 1);
  const QJsonObject mail = received.first();
  QCOMPARE(mail.value("mail_from").toString(), kUser);
  QCOMPARE(strings(mail.value("rcpt_tos")),
           (QStringList{"zhang.san@example.com", "li.si@example.org"}));
  QCOMPARE(mail.value("authenticated").toBool(), true);
  QCOMPARE(mail.value("auth_mechanism").toString(), QStringLiteral("LOGIN"));
  QCOMPARE(mail.value("auth_login").toString(), kUser);
  QCOMPARE(mail.value("tls").toBool(), encrypted);

  QCOMPARE(mail.value("from").toString(), kUser);
  QCOMPARE(mail.value("to").toString(), QStringLiteral("zhang.san@example.com, li.si@example.org"));
  QCOMPARE(mail.value("subject").toString(), kSubject);
  QVERIFY(mail.value("raw_subject").toString().startsWith(QStringLiteral("=?UTF-8?B?")));
  QCOMPARE(mail.value("content_type").toString(), QStringLiteral("text/html"));
  QCOMPARE(mail.value("charset").toString(), QStringLiteral("utf-8"));
  QCOMPARE(mail.value("transfer_encoding").toString(), QStringLiteral("base64"));
  QCOMPARE(mail.value("mime_version").toString(), QStringLiteral("1.0"));
  QCOMPARE(mail.value("body").toString(), kHtml);
  QVERIFY(mail.value("message_id").toString().endsWith(QStringLiteral("@example.com>")));
  QVERIFY(!mail.value("date").toString().isEmpty());
  QCOMPARE(mail.value("defects").toArray().size(), 0);
  QVERIFY2(mail.value("longest_line").toInt() <= 78,
           qPrintable(QString::number(mail.value("longest_line").toInt())));
}

// The Date field is the time of the clock the caller gave, not the system's.
void TestSendEmail::dateIsTheCallersClock() {
  // The clock's fixed offset is +08:00; the expected header keeps that offset, which shows the
  // date is not converted to the system's zone.
  FakeClock clock(QDateTime(QDate(2021, 3, 5), QTime(9, 30), QTimeZone(8 * 3600)));
  SmtpTestServer server;
  QVERIFY(server.start());
  SmtpClient client(clock);
  QString error;
  QVERIFY2(SendEmailBySMTP(client, payslipMessage(QStringLiteral("zhang.san@example.com")),
                           server.host(), kUser, kPassword, server.port(), false, error),
           qPrintable(error));
  const QList<QJsonObject> received = server.received();
  QCOMPARE(received.size(), 1);
  QCOMPARE(received.first().value("date").toString(),
           QStringLiteral("Fri, 05 Mar 2021 09:30:00 +0800"));
}

// With login off, no AUTH is sent even though credentials are passed.
void TestSendEmail::loginOffSendsWithoutAuthentication() {
  SmtpTestServer server;
  QVERIFY(server.start());
  Clock clock;
  SmtpClient client(clock);
  QString error;
  QVERIFY2(SendEmailBySMTP(client, payslipMessage(QStringLiteral("zhang.san@example.com")),
                           server.host(), kUser, kPassword, server.port(), false, error),
           qPrintable(error));
  const QList<QJsonObject> received = server.received();
  QCOMPARE(received.size(), 1);
  QCOMPARE(received.first().value("authenticated").toBool(), false);
  QCOMPARE(received.first().value("auth_mechanism").toString(), QString());
}

// Each row sets the server's behaviour and gives the text the error must start with.
void TestSendEmail::failuresCarryAClearText_data() {
  QTest::addColumn<QString>("password");
  QTest::addColumn<bool>("login");
  QTest::addColumn<QStringList>("refuse");
  QTest::addColumn<QString>("replyToMail");
  QTest::addColumn<QString>("replyToData");
  QTest::addColumn<bool>("dropInData");
  QTest::addColumn<bool>("authRequired");
  QTest::addColumn<QString>("errorStart");

  const QStringList none;
  QTest::newRow("wrong password") << "wrong-password" << true << none << ""
                                  << "" << false << false
                                  << "535 5.7.8 Authentication credentials invalid";
  QTest::newRow("recipient refused")
      << kPassword << true << QStringList{"li.si@example.org"} << ""
      << "" << false << false << "550 5.1.1 <li.si@example.org>: Recipient address rejected";
  QTest::newRow("sender refused for now")
      << kPassword << true << none << "451 4.3.0 Try again later"
      << "" << false << false << "451 4.3.0 Try again later";
  QTest::newRow("content rejected") << kPassword << true << none << ""
                                    << "554 5.7.1 Message rejected as spam" << false << false
                                    << "554 5.7.1 Message rejected as spam";
  // A dropped connection gives no server reply, so the error starts with the client's own prefix.
  QTest::newRow("connection dropped during data") << kPassword << true << none << ""
                                                  << "" << true << false << "发送邮件内容失败：";
  QTest::newRow("server wants a login that is off")
      << kPassword << false << none << ""
      << "" << false << true << "530 5.7.0 Authentication required";
}

// Every row must fail without the password in the error, either plain or in the base64 form used
// by AUTH LOGIN. Nothing may be recorded, even when only one of the two recipients is refused.
void TestSendEmail::failuresCarryAClearText() {
  QFETCH(QString, password);
  QFETCH(bool, login);
  QFETCH(QStringList, refuse);
  QFETCH(QString, replyToMail);
  QFETCH(QString, replyToData);
  QFETCH(bool, dropInData);
  QFETCH(bool, authRequired);
  QFETCH(QString, errorStart);

  SmtpTestServer server;
  SmtpTestServer::Options options;
  options.user = kUser;
  options.password = kPassword;
  options.refuseRecipients = refuse;
  options.replyToMail = replyToMail;
  options.replyToData = replyToData;
  options.dropInData = dropInData;
  options.authRequired = authRequired;
  QVERIFY(server.start(options));

  Clock clock;
  SmtpClient client(clock);
  QString error;
  const MimeMessage message =
      payslipMessage(QStringLiteral("zhang.san@example.com;li.si@example.org"));
  QVERIFY(!SendEmailBySMTP(client, message, server.host(), kUser, password, server.port(), login,
                           error));
  QVERIFY2(error.startsWith(errorStart), qPrintable(error));
  QVERIFY(!error.contains(password));
  QVERIFY(!error.contains(QString::fromLatin1(password.toUtf8().toBase64())));
  QCOMPARE(server.received().size(), 0);
}

// Nothing listens on the chosen port, so the connection is refused and the error carries the
// connection prefix.
void TestSendEmail::connectionRefused() {
  Clock clock;
  SmtpClient client(clock);
  QString error;
  QVERIFY(!SendEmailBySMTP(client, payslipMessage(QStringLiteral("zhang.san@example.com")),
                           QStringLiteral("127.0.0.1"), kUser, kPassword, unusedPort(), true,
                           error));
  QVERIFY2(error.startsWith(QStringLiteral("连接邮件服务器失败：")), qPrintable(error));
  QVERIFY(!error.contains(kPassword));
}

// A silent server never sends its greeting. The client is set up directly with a 1 s read timeout
// and must fail with the timeout text well within 10 s.
void TestSendEmail::silentServerTimesOut() {
  SmtpTestServer server;
  SmtpTestServer::Options options;
  options.silent = true;
  QVERIFY(server.start(options));

  Clock clock;
  SmtpClient client(clock);
  client.Host = server.host();
  client.Port = server.port();
  client.Policy.readTimeoutMs = 1000;
  QString error;
  QElapsedTimer timer;
  timer.start();
  QVERIFY(!client.send(payslipMessage(QStringLiteral("zhang.san@example.com")), error));
  QVERIFY2(error.startsWith(QStringLiteral("邮件服务器响应超时")), qPrintable(error));
  QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
}

// Rows cover an issuer that is not trusted, because no CA bundle is given, and a trusted issuer
// whose certificate names another host.
void TestSendEmail::unverifiedCertificateIsRefused_data() {
  QTest::addColumn<Tls>("tls");
  QTest::addColumn<bool>("trusted");
  QTest::addColumn<QString>("names");
  QTest::newRow("STARTTLS, unknown issuer") << Tls::StartTls << false << QString();
  QTest::newRow("STARTTLS, another host's name")
      << Tls::StartTls << true << QStringLiteral("DNS:mail.example.net");
  QTest::newRow("implicit TLS, unknown issuer") << Tls::Implicit << false << QString();
}

void TestSendEmail::unverifiedCertificateIsRefused() {
  // Verification of the issuer and of the host name stays on in the product; only the issuer
  // can be made known, through the policy's CA bundle.
  QFETCH(Tls, tls);
  QFETCH(bool, trusted);
  QFETCH(QString, names);
  SmtpTestServer server;
  SmtpTestServer::Options options;
  options.tls = tls;
  options.certificateNames = names;
  QVERIFY(server.start(options));
  SmtpPolicy policy;
  if (tls == Tls::Implicit) policy.implicitTlsPorts << server.port();
  // The server's CA is trusted only in rows marked trusted, so those rows fail on the host name
  // alone.
  if (trusted) policy.caBundle = server.certificatePath();
  Clock clock;
  SmtpClient client(clock, policy);
  QString error;
  const bool sent = SendEmailBySMTP(client, payslipMessage(QStringLiteral("zhang.san@example.com")),
                                    server.host(), kUser, kPassword, server.port(), true, error);
  QVERIFY(!sent);
  // TLS failures carry their own prefix and nothing is delivered.
  QVERIFY2(error.startsWith(QStringLiteral("建立加密连接(TLS)失败：")), qPrintable(error));
  QCOMPARE(server.received().size(), 0);
}

// qint64 ports allow values beyond int. 4294967321 is 2^32 + 25, so cut to 32 bits it would become
// 25.
void TestSendEmail::validPorts_data() {
  QTest::addColumn<qint64>("port");
  QTest::addColumn<bool>("valid");
  for (qint64 port : {0LL, 1LL, 25LL, 65535LL, 65536LL, 105351LL, -1LL, 4294967321LL})
    QTest::newRow(qPrintable(QString::number(port))) << port << (port >= 1 && port <= 65535);
}

void TestSendEmail::validPorts() {
  QFETCH(qint64, port);
  QFETCH(bool, valid);
  QCOMPARE(IsValidSmtpPort(port), valid);
}

// These ports fit in an int but lie outside 1 to 65535.
void TestSendEmail::portOutsideTheRangeIsRefused_data() {
  QTest::addColumn<int>("port");
  for (int port : {0, 65536, 105351, -1}) QTest::newRow(qPrintable(QString::number(port))) << port;
}

void TestSendEmail::portOutsideTheRangeIsRefused() {
  // Cut to 16 bits, the port would reach another one: 105351 is 39815, 65536 is 0, -1 is 65535.
  QFETCH(int, port);
  QTcpServer wrapped;
  const quint16 low16 = quint16(port & 0xFFFF);
  // A listener is opened on the 16-bit wrap of the port, so a client that truncated the port
  // before checking it would connect. A wrap of 0 is skipped because listening on 0 picks an
  // arbitrary port.
  const bool listening = low16 != 0 && wrapped.listen(QHostAddress::LocalHost, low16);
  Clock clock;
  SmtpClient client(clock);
  QString error;
  QVERIFY(!SendEmailBySMTP(client, payslipMessage(QStringLiteral("zhang.san@example.com")),
                           QStringLiteral("127.0.0.1"), kUser, kPassword, port, true, error));
  // The refusal quotes the port exactly as it was passed, not its 16-bit wrap.
  QCOMPARE(error, QStringLiteral("端口号无效：%1（端口号应为1到65535之间的整数）").arg(port));
  // No connection may arrive, because the range check must refuse before connecting.
  if (listening) QVERIFY(!wrapped.waitForNewConnection(200));
}

QTEST_GUILESS_MAIN(TestSendEmail)
#include "tst_sendemail.moc"
