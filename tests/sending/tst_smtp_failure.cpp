/*
 * Checks ClassifySmtpFailure against server replies and transport errors, each paired with the
 * sending host. Each row fixes the failure kind, the cause text, a fragment the advice must
 * contain (or no advice at all), and the wait in seconds taken from the reply. The same reply can
 * get different advice depending on the host, as the rows for 535 show. A second test checks that
 * ExplainedFailureText joins the cause, the server's line and the advice. It also checks that a
 * transport error loses its stage prefix.
 */
#include <QTest>

#include "sending/SmtpFailure.h"

// Registers the enum so that a QTest data column can hold it.
Q_DECLARE_METATYPE(SmtpFailureKind)

// Replies as providers and our transport really word them: what the engine makes of each.
class TestSmtpFailure : public QObject {
  Q_OBJECT

 private slots:
  void classifies_data();
  void classifies();
  void explainedTextKeepsTheServerLine();
};

void TestSmtpFailure::classifies_data() {
  QTest::addColumn<QString>("reply");
  QTest::addColumn<QString>("host");
  QTest::addColumn<SmtpFailureKind>("kind");
  QTest::addColumn<QString>("cause");
  // The expected advice only has to be a substring, so the rows need not repeat the full wording.
  QTest::addColumn<QString>("advice");  // a part of it; empty: no advice
  // 0 when the reply names no wait. A wait named in minutes comes back in seconds.
  QTest::addColumn<int>("retryAfter");
  using K = SmtpFailureKind;
  const QString qq = QStringLiteral("smtp.qq.com");
  const QString n163 = QStringLiteral("smtp.163.com");
  const QString other = QStringLiteral("mail.example.com");
  const QString throttled = QStringLiteral("发送过于频繁，邮件服务器暂时限制了该账户");
  const QString quota = QStringLiteral("该账户今日的发送数量已达上限");
  const QString spam = QStringLiteral("邮件被判定为垃圾邮件");
  const QString login = QStringLiteral("登录被拒绝");
  const QString recipient = QStringLiteral("收件人地址被拒绝");
  const QString slower = QStringLiteral("加大发送间隔");
  const QString tomorrow = QStringLiteral("明天再发");
  const QString subject = QStringLiteral("修改邮件主题或页脚");

  // The Throttled rows carry codes 550, 554, 451, 450 and 421, so the kind is not decided by the
  // code class alone.
  QTest::newRow("qq frequency") << "550 Connection frequency limited" << qq << K::Throttled
                                << throttled << slower << 0;
  QTest::newRow("qq chinese") << "550 发送频次过快，请稍后再试" << qq << K::Throttled << throttled
                              << slower << 0;
  QTest::newRow("163 spam") << "554 DT:SPM 163 smtp14,EsCowAD3 Mail is rejected" << n163 << K::Spam
                            << spam << subject << 0;
  QTest::newRow("163 day") << "550 MI:STC 发件人当天内累计邮件数量超过限制" << n163 << K::DailyQuota
                           << quota << tomorrow << 0;
  QTest::newRow("163 fifteen minutes") << "451 MI:SFQ 发信人在15分钟内的发信数量超过限制" << n163
                                       << K::Throttled << throttled << slower << 0;
  QTest::newRow("gmail day") << "550 5.4.5 Daily user sending quota exceeded."
                             << "smtp.gmail.com" << K::DailyQuota << quota
                             << QStringLiteral("Gmail每个账户每天最多发送约500封") << 0;
  QTest::newRow("microsoft day")
      << "554 5.2.0 STOREDRV.Submission.Exception:SubmissionQuotaExceededException"
      << "smtp.office365.com" << K::DailyQuota << quota << QStringLiteral("10000") << 0;
  QTest::newRow("qq words") << "550 The mail may contain inappropriate words or content." << qq
                            << K::Spam << spam << subject << 0;
  QTest::newRow("aliyun batch") << "554 5.7.1 ANTISPAM_BAT_01 sending too fast"
                                << "smtp.qiye.aliyun.com" << K::Throttled << throttled << slower
                                << 0;
  QTest::newRow("postfix rate") << "450 4.7.1 Error: too much mail from 127.0.0.1" << other
                                << K::Throttled << throttled << slower << 0;
  // "try again in 5 minutes" becomes 5 × 60 = 300 seconds.
  QTest::newRow("asks a wait") << "421 4.7.0 Too many messages, try again in 5 minutes" << other
                               << K::Throttled << throttled << slower << 300;
  // A bare 421 with no wording about rates is still treated as throttling, and its wait is 0.
  QTest::newRow("bare 421") << "421 4.7.0 Service not available" << other << K::Throttled
                            << throttled << slower << 0;
  QTest::newRow("qq login") << "535 Login Fail. Please enter your authorization code to login."
                            << qq << K::LoginRefused << login << QStringLiteral("设置-账号") << 0;
  QTest::newRow("163 login") << "535 Error: authentication failed" << n163 << K::LoginRefused
                             << login << QStringLiteral("设置-POP3/SMTP/IMAP") << 0;
  // The same reply as the row before gets different advice on this host, so the host picks the
  // advice.
  QTest::newRow("exmail login") << "535 Error: authentication failed"
                                << "smtp.exmail.qq.com" << K::LoginRefused << login
                                << QStringLiteral("客户端专用密码") << 0;
  QTest::newRow("unknown login") << "535 5.7.8 Authentication credentials invalid" << other
                                 << K::LoginRefused << login << QStringLiteral("登录名和密码") << 0;
  QTest::newRow("unknown user") << "550 5.1.1 <nobody@korvane.test>: Recipient address rejected"
                                << other << K::Recipient << recipient << QString() << 0;
  QTest::newRow("bad syntax") << "501 5.1.3 Bad recipient address syntax" << other << K::Recipient
                              << recipient << QString() << 0;
  QTest::newRow("553") << "553 Mailbox name not allowed" << other << K::Recipient << recipient
                       << QString() << 0;
  // 452 "over quota" belongs to the recipient's mailbox. It is classified as Recipient, not as the
  // account's DailyQuota.
  QTest::newRow("full mailbox is the recipient's")
      << "452 4.2.2 The email account that you tried to reach is over quota" << other
      << K::Recipient << recipient << QString() << 0;
  // These transport texts have no SMTP code. Each maps to Connection with its own cause, depending
  // on its content.
  QTest::newRow("refused") << "连接邮件服务器失败：Failed to connect to 127.0.0.1 port 9: "
                              "Connection refused"
                           << other << K::Connection << QStringLiteral("连接被拒绝")
                           << QStringLiteral("端口") << 0;
  QTest::newRow("timeout") << "邮件服务器响应超时，与邮件服务器握手失败：Operation timed out"
                           << other << K::Connection << QStringLiteral("连接超时")
                           << QStringLiteral("防火墙") << 0;
  QTest::newRow("name") << "无法解析邮件服务器地址：Could not resolve host: smtp.nowhere.invalid"
                        << other << K::Connection << QStringLiteral("无法解析服务器地址")
                        << QStringLiteral("拼写") << 0;
  QTest::newRow("certificate")
      << "建立加密连接(TLS)失败：SSL certificate problem: unable to get local issuer certificate"
      << other << K::Connection << QStringLiteral("服务器证书无法验证")
      << QStringLiteral("证书文件") << 0;
  // A reply matching none of the rows above falls to Other, with a generic cause and no advice.
  QTest::newRow("other") << "554 5.7.1 Relay access denied" << other << K::Other
                         << QStringLiteral("邮件服务器拒绝了邮件") << QString() << 0;
}

void TestSmtpFailure::classifies() {
  QFETCH(QString, reply);
  QFETCH(QString, host);
  QFETCH(SmtpFailureKind, kind);
  QFETCH(QString, cause);
  QFETCH(QString, advice);
  QFETCH(int, retryAfter);
  const SmtpFailure failure = ClassifySmtpFailure(reply, host);
  QCOMPARE(failure.kind, kind);
  QCOMPARE(failure.cause, cause);
  // An empty expected advice demands that the actual advice be empty as well.
  if (advice.isEmpty())
    QVERIFY2(failure.advice.isEmpty(), qPrintable(failure.advice));
  else
    QVERIFY2(failure.advice.contains(advice), qPrintable(failure.advice));
  QCOMPARE(failure.retryAfterSeconds, retryAfter);
}

void TestSmtpFailure::explainedTextKeepsTheServerLine() {
  // The form is the cause, the server's line, then 建议 and the advice. This host gets the same
  // POP3/SMTP/IMAP advice as smtp.163.com.
  QCOMPARE(ExplainedFailureText(ClassifySmtpFailure(
               QStringLiteral("535 Error: authentication failed"), QStringLiteral("smtp.126.com"))),
           QStringLiteral("登录被拒绝：535 Error: authentication failed 建议：请在网页版“设置-POP3/"
                          "SMTP/IMAP”中开启SMTP服务，并以生成的授权码代替登录密码"));
  // The transport's reason stays, without our stage text before it.
  QCOMPARE(ExplainedFailureText(ClassifySmtpFailure(
               QStringLiteral("连接邮件服务器失败：Failed to connect to 127.0.0.1 port 9: "
                              "Connection refused"),
               QStringLiteral("127.0.0.1"))),
           QStringLiteral("连接被拒绝：Failed to connect to 127.0.0.1 port 9: Connection refused "
                          "建议：请检查服务器地址和端口是否正确"));
}

QTEST_GUILESS_MAIN(TestSmtpFailure)
#include "tst_smtp_failure.moc"
