// What comes back to the sender's mailbox, classified and matched to the payslip mails: the
// provider-shaped fixtures of tests/sending/mailbox and a report captured from real Postfix.
#include <QTest>

#include "MailboxFixtures.h"
#include "sending/DeliveryMatcher.h"
#include "sending/MailText.h"
#include "sending/MailboxMessage.h"
#include "sending/PayslipMessageId.h"

// Needed so MailboxMessageKind can be used as a column type and with QFETCH.
Q_DECLARE_METATYPE(MailboxMessageKind)

namespace {
// Only MessageId prints as "id"; any other MatchedBy value prints as "subject".
QString matchedByText(DeliveryNotice::MatchedBy how) {
  return how == DeliveryNotice::MatchedBy::MessageId ? QStringLiteral("id")
                                                     : QStringLiteral("subject");
}
}  // namespace

// ClassifyMailboxMessage turns raw bytes into a MailboxMessage. MatchMailboxMessage then looks
// that message up in a SentMailIndex and returns one DeliveryNotice for each sent mail it
// concerns.
class TestMailboxClassifier : public QObject {
  Q_OBJECT

 private slots:
  void classifiesAndMatchesFixtures_data();
  void classifiesAndMatchesFixtures();
  void realPostfixReport();
  void neverMatchesAMailOutsideTheIndex();
  void resentMailMatchesTheCopySentBeforeTheNotice();
  void firstMeaningfulLine_data();
  void firstMeaningfulLine();
  void htmlAsText();
  void damagedInputIsOther_data();
  void damagedInputIsOther();
};

void TestMailboxClassifier::classifiesAndMatchesFixtures_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<MailboxMessageKind>("kind");
  QTest::addColumn<bool>("standard");
  QTest::addColumn<qint64>("key");  // 0: no notice for any of our mails
  QTest::addColumn<QString>("status");
  QTest::addColumn<QString>("reason");  // the start of the reason text, or the detail
  QTest::addColumn<QString>("matchedBy");

  using K = MailboxMessageKind;
  // Names, files, statuses and match kinds pass through fromLatin1. The reason is a QString
  // because it holds non-Latin-1 text.
  auto row = [](const char *name, const char *file, K kind, bool standard, qint64 key,
                const char *status, const QString &reason, const char *by) {
    QTest::newRow(name) << QString::fromLatin1(file) << kind << standard << key
                        << QString::fromLatin1(status) << reason << QString::fromLatin1(by);
  };
  row("QQ bounce", "qq_bounce.eml", K::Bounce, false, 1, "bounced",
      QStringLiteral("5.1.1 用户不存在（收件人邮箱地址不存在，请核对后重新发送。；550 Mailbox not "
                     "found or access denied）"),
      "id");
  // This bounce names no Message-ID, so it can only match by subject.
  row("163 bounce without Message-ID", "netease_163_bounce.eml", K::Bounce, false, 2, "bounced",
      QStringLiteral("5.1.1 用户不存在（对方邮箱不存在（550 User not found"), "subject");
  row("126 delay", "netease_126_delay.eml", K::Delay, false, 3, "deferred",
      QStringLiteral("4.4.1 对方服务器无应答（451 4.4.1 Connection timed out）"), "id");
  row("Exmail mailbox full", "exmail_bounce.eml", K::Bounce, false, 4, "bounced",
      QStringLiteral("5.2.2 邮箱已满（收件人邮箱已满 / Mailbox is full；552 5.2.2"), "id");
  row("Gmail failure", "gmail_failure.eml", K::Bounce, true, 5, "bounced",
      QStringLiteral("5.1.1 用户不存在（550-5.1.1 The email account that you tried to reach does "
                     "not exist."),
      "id");
  row("Gmail delay", "gmail_delay.eml", K::Delay, true, 6, "deferred",
      QStringLiteral("4.4.1 对方服务器无应答（The recipient server did not accept"), "id");
  row("Microsoft 365", "m365_undeliverable.eml", K::Bounce, true, 7, "bounced",
      QStringLiteral("5.1.10 用户不存在（550 5.1.10 RESOLVER.ADR.RecipientNotFound"), "id");
  row("Exim", "exim_failed.eml", K::Bounce, false, 8, "bounced",
      QStringLiteral("5.1.1 用户不存在（550 5.1.1 <zheng@partner.org>: Recipient address "
                     "rejected: User unknown"),
      "id");
  row("QQ reply", "reply_qq.eml", K::Reply, false, 9, "confirmed", QStringLiteral("收到，谢谢！"),
      "id");
  row("Outlook reply in HTML", "reply_outlook_html.eml", K::Reply, false, 10, "confirmed",
      QStringLiteral("工资条已收到，核对无误。"), "id");
  row("bottom-posted reply", "reply_bottom_posted.eml", K::Reply, false, 11, "confirmed",
      QStringLiteral("第三项扣款是什么？请说明。"), "id");
  // A reply whose subject carries the word in the row name is still classified as a Reply, and it
  // matches key 9 like the other reply.
  row("reply titled 退信", "reply_asking_about_bounce.eml", K::Reply, false, 9, "confirmed",
      QStringLiteral("我这边显示退信了吗？其实已经收到了。"), "id");
  row("automatic reply", "auto_reply.eml", K::AutoReply, false, 0, "", QString(), "");
  row("read receipt", "read_receipt_displayed.eml", K::ReadReceipt, true, 11, "confirmed",
      QStringLiteral("已读"), "id");
  row("receipt of a deleted mail", "read_receipt_deleted.eml", K::ReadReceipt, true, 0, "",
      QString(), "");
  row("bounce of another program's mail", "bounce_of_another_mail.eml", K::Bounce, true, 0, "",
      QString(), "");
  row("newsletter", "newsletter.eml", K::Other, false, 0, "", QString(), "");
}

void TestMailboxClassifier::classifiesAndMatchesFixtures() {
  QFETCH(QString, file);
  QFETCH(MailboxMessageKind, kind);
  QFETCH(bool, standard);
  QFETCH(qint64, key);
  QFETCH(QString, status);
  QFETCH(QString, reason);
  QFETCH(QString, matchedBy);

  // Every fixture, whatever its kind, must yield a non-empty Message-ID and a valid date.
  const MailboxMessage message = ClassifyMailboxMessage(MailboxFixture(file));
  QCOMPARE(message.kind, kind);
  QCOMPARE(message.standardReport, standard);
  QVERIFY(!message.messageId.isEmpty());
  QVERIFY(message.date.isValid());

  const QList<DeliveryNotice> notices = MatchMailboxMessage(message, FixtureSentMails());
  // Key 0 means the message must concern none of the mails in FixtureSentMails.
  if (key == 0) {
    QCOMPARE(notices.size(), 0);
    return;
  }
  QCOMPARE(notices.size(), 1);
  const DeliveryNotice &notice = notices[0];
  QCOMPARE(notice.key, key);
  QCOMPARE(DeliveryStatusName(notice.status), status);
  QCOMPARE(matchedByText(notice.matchedBy), matchedBy);
  // The notice carries the incoming message's own Message-ID and date, not those of the mail it is
  // about.
  QCOMPARE(notice.noticeMessageId, message.messageId);
  QCOMPARE(notice.time, message.date);
  // A Confirmed notice carries its text in `detail`; every other status carries it in `reason`.
  // The text is compared by prefix only.
  const QString said =
      notice.status == DeliveryStatus::Confirmed ? notice.detail : notice.reason.text();
  QVERIFY2(said.startsWith(reason), qPrintable(said));
}

void TestMailboxClassifier::realPostfixReport() {
  // Postfix's own report for an unknown user, as the test server produced it.
  const MailboxMessage message =
      ClassifyMailboxMessage(MailboxFixture(QStringLiteral("postfix_dsn_unknown_user.eml")));
  QCOMPARE(message.kind, MailboxMessageKind::Bounce);
  QVERIFY(message.standardReport);
  QCOMPARE(message.recipients.size(), 1);
  QCOMPARE(message.recipients[0].recipient, QStringLiteral("nobody1@korvane.test"));
  QCOMPARE(message.recipients[0].reason.code, QStringLiteral("5.1.1"));
  QCOMPARE(message.recipients[0].reason.summary, QStringLiteral("用户不存在"));
  // The report's quoted original Message-ID must be recognised as one of our own ids, and the
  // subject of the returned mail must end with the payslip word.
  QVERIFY(IsPayslipMessageId(message.originalMessageIds.value(0)));
  QVERIFY2(message.originalSubject.endsWith(QStringLiteral("工资条")),
           qPrintable(message.originalSubject));
}

// The index here holds only key 42, under another Message-ID, address and subject. None of these
// fixtures may match it, and none may match an empty index.
void TestMailboxClassifier::neverMatchesAMailOutsideTheIndex() {
  // The same bounces against a folder that sent other mails (another batch, another sender).
  SentMailIndex others;
  others.add({42, "<korvane.aaa.bbb.42@example-corp.cn>", QStringLiteral("wangwu@qq.com"),
              QStringLiteral("王五,2024年4月工资条"), QDateTime()});
  for (const char *file : {"qq_bounce.eml", "netease_163_bounce.eml", "gmail_failure.eml",
                           "reply_qq.eml", "read_receipt_displayed.eml", "exim_failed.eml"}) {
    const MailboxMessage message = ClassifyMailboxMessage(MailboxFixture(QLatin1String(file)));
    QVERIFY2(MatchMailboxMessage(message, others).isEmpty(), file);
    QVERIFY2(MatchMailboxMessage(message, SentMailIndex()).isEmpty(), file);
  }
}

// Three copies of the mail are sent at 08:00, 09:00 and 10:00. The bounce is dated 09:02:10, so
// the copy from 10:00 was sent after it and the copy from 08:00 is older than the one from 09:00.
// Only key 2, the latest copy sent before the notice, may match.
void TestMailboxClassifier::resentMailMatchesTheCopySentBeforeTheNotice() {
  // 163's bounce names no Message-ID: of two copies under one subject, the one it can be about.
  const QString subject = QStringLiteral("赵六,2024年5月工资条");
  const QString to = QStringLiteral("zhaoliu@163.com");
  SentMailIndex sent;
  sent.add({1, "<korvane.a.b.1@example-corp.cn>", to, subject,
            QDateTime::fromString(QStringLiteral("2024-05-10T08:00:00+08:00"), Qt::ISODate)});
  sent.add({2, "<korvane.a.c.2@example-corp.cn>", to, subject,
            QDateTime::fromString(QStringLiteral("2024-05-10T09:00:00+08:00"), Qt::ISODate)});
  sent.add({3, "<korvane.a.d.3@example-corp.cn>", to, subject,
            QDateTime::fromString(QStringLiteral("2024-05-10T10:00:00+08:00"), Qt::ISODate)});
  const MailboxMessage bounce =
      ClassifyMailboxMessage(MailboxFixture(QStringLiteral("netease_163_bounce.eml")));
  QCOMPARE(bounce.date,
           QDateTime::fromString(QStringLiteral("2024-05-10T09:02:10+08:00"), Qt::ISODate));
  const QList<DeliveryNotice> notices = MatchMailboxMessage(bounce, sent);
  QCOMPARE(notices.size(), 1);
  QCOMPARE(notices[0].key, 2);
}

// Inner runs of blanks collapse to one space, and the line is trimmed. Quoted lines, a sent-from
// line followed by the original-mail separator, a From/Sent header block, and a signature after
// "-- " all give an empty result. A quoting intro line is skipped in favour of the answer after
// it. A 300-character line is cut to its first 200 characters.
void TestMailboxClassifier::firstMeaningfulLine_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("line");
  QTest::newRow("plain") << "好的\n"
                         << "好的";
  QTest::newRow("leading blanks") << "\n\n   \n  收到  了\n"
                                  << "收到 了";
  QTest::newRow("quote only") << "> 实发工资\n>\n"
                              << "";
  QTest::newRow("device line")
      << "发自我的iPhone\n\n------------------ 原始邮件 ------------------\n"
         "发件人: hr"
      << "";
  QTest::newRow("Gmail intro then answer")
      << "On Fri, May 10, 2024 at 9:00 AM HR <hr@x.cn> wrote:\n> 工资条\n\n没问题"
      << "没问题";
  QTest::newRow("Outlook block") << "\nFrom: HR <hr@x.cn>\nSent: Friday\n\n工资"
                                 << "";
  QTest::newRow("signature only") << "-- \n张三\n"
                                  << "";
  QTest::newRow("long line") << QString(300, QLatin1Char('x')) << QString(200, QLatin1Char('x'));
}

void TestMailboxClassifier::firstMeaningfulLine() {
  QFETCH(QString, text);
  QFETCH(QString, line);
  QCOMPARE(FirstMeaningfulLine(text), line);
}

// Block elements turn into newlines, and &nbsp; becomes a plain space. Named and numeric entities
// are decoded, and script content is dropped. An unknown entity and a lone & are kept as they
// stand.
void TestMailboxClassifier::htmlAsText() {
  QCOMPARE(PlainTextOfHtml(QStringLiteral("<p>a&nbsp;&amp;&lt;b&gt;</p><script>x<y</script>"
                                          "<div>c&#x4E2D;&#25991;</div>&bogus;&")),
           QStringLiteral("\na &<b>\n\nc中文\n&bogus;&"));
}

// None of these inputs is a readable mail. They include 100000 nested message/rfc822 parts, 50000
// nested multiparts, and the first 120 bytes of a real fixture cut inside its header.
void TestMailboxClassifier::damagedInputIsOther_data() {
  QTest::addColumn<QByteArray>("raw");
  QTest::newRow("empty") << QByteArray();
  static const char garbage[] = "\x00\xff\xfe garbage\r\n\r\n";
  // Subtracting 1 from sizeof drops the terminating zero but keeps the embedded NUL byte.
  QTest::newRow("garbage") << QByteArray(garbage, sizeof garbage - 1);
  QTest::newRow("report without fields") << QByteArray(
      "Content-Type: multipart/report; report-type=delivery-status; boundary=b\r\n\r\n"
      "--b\r\nContent-Type: message/delivery-status\r\n\r\n\r\n--b--\r\n");
  QTest::newRow("messages nested deep")
      << QByteArray("Content-Type: message/rfc822\r\n\r\n").repeated(100000);
  QTest::newRow("multiparts nested deep")
      << QByteArray("Content-Type: multipart/mixed; boundary=a\r\n\r\n--a\r\n").repeated(50000);
  QTest::newRow("cut inside the header")
      << MailboxFixture(QStringLiteral("m365_undeliverable.eml")).left(120);
}

// Each damaged input must come back as Other, and it must match nothing in the fixture index.
void TestMailboxClassifier::damagedInputIsOther() {
  QFETCH(QByteArray, raw);
  const MailboxMessage message = ClassifyMailboxMessage(raw);
  QCOMPARE(message.kind, MailboxMessageKind::Other);
  QVERIFY(MatchMailboxMessage(message, FixtureSentMails()).isEmpty());
}

QTEST_GUILESS_MAIN(TestMailboxClassifier)
#include "tst_mailbox_classifier.moc"
