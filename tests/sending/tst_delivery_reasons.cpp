// The words of delivery results: reasons from status codes and server texts, advice, status
// names and labels, and our own Message-IDs.
#include <QSet>
#include <QTest>

#include "sending/DeliveryReasons.h"
#include "sending/DeliveryStatus.h"
#include "sending/PayslipMessageId.h"
#include "support/FakeClock.h"

namespace {}  // namespace

// Each slot checks one function of the delivery-reason layer against fixed inputs; every slot
// ending in _data feeds its rows to the slot of the same name, so a new case is one more row
// there.
class TestDeliveryReasons : public QObject {
  Q_OBJECT

 private slots:
  void explains_data();
  void explains();
  void enhancedCode_data();
  void enhancedCode();
  void advice();
  void statusNamesAndLabels();
  void noticeOutweighs_data();
  void noticeOutweighs();
  void messageIdShape();
  void messageIdsAreUnique();
  void messageIdsInText();
};

// Each row gives an enhanced status, the server's reply and whether the failure is temporary, with
// the expected text. As the rows show, that text is a code and a summary, followed by the reply in
// full-width parentheses when there is one. When the status is empty, the code is inferred from
// the reply's wording, as in the Chinese full-mailbox row, which becomes 5.2.2.
void TestDeliveryReasons::explains_data() {
  QTest::addColumn<QString>("status");
  QTest::addColumn<QString>("serverText");
  QTest::addColumn<bool>("temporary");
  QTest::addColumn<QString>("text");
  QTest::newRow("code only") << "5.1.1"
                             << "" << false << "5.1.1 用户不存在";
  // The status carries its own parenthetical, yet only its code 5.1.1 reaches the text; the reply
  // is appended unchanged.
  QTest::newRow("code and reply") << "5.1.1 (bad destination mailbox)"
                                  << "550 5.1.1 <a@b.cn>: Recipient address rejected: User unknown"
                                  << false
                                  << "5.1.1 用户不存在（550 5.1.1 <a@b.cn>: Recipient address "
                                     "rejected: User unknown）";
  QTest::newRow("full mailbox") << "5.2.2"
                                << "552 Mailbox full" << false
                                << "5.2.2 邮箱已满（552 Mailbox full）";
  QTest::newRow("Chinese full mailbox")
      << ""
      << "收件人邮箱空间已满" << false << "5.2.2 邮箱已满（收件人邮箱空间已满）";
  // 5.0.0 names no particular cause, so the phrase "No such user" picks the summary, while the
  // code shown stays 5.0.0.
  QTest::newRow("phrase beats a vague code")
      << "5.0.0"
      << "550 No such user here" << false << "5.0.0 用户不存在（550 No such user here）";
  // 5.4.1 with "Access denied" is read as an unknown recipient, not as a routing fault.
  QTest::newRow("Microsoft edge block")
      << "5.4.1"
      << "550 5.4.1 Recipient address rejected: Access denied" << false
      << "5.4.1 用户不存在（550 5.4.1 Recipient address rejected: "
         "Access denied）";
  // Here the code is specific and the phrase is only vague, so 4.4.7 keeps both the code and its
  // summary.
  QTest::newRow("precise code beats a vague phrase")
      << "4.4.7"
      << "delivery temporarily suspended: connection timed out" << true
      << "4.4.7 投递超时（delivery temporarily suspended: connection timed out）";
  // With no status given, each of these replies yields 5.7.1 from its wording alone.
  QTest::newRow("NetEase spam") << ""
                                << "554 DT:SPM 163 smtp14" << false
                                << "5.7.1 被判为垃圾邮件（554 DT:SPM 163 smtp14）";
  QTest::newRow("QQ content") << ""
                              << "550 Mail content denied" << false
                              << "5.7.1 被判为垃圾邮件（550 Mail content denied）";
  QTest::newRow("delay phrase") << ""
                                << "Connection timed out" << true
                                << "4.4.7 投递超时（Connection timed out）";
  QTest::newRow("disabled account") << ""
                                    << "550 User account is disabled" << false
                                    << "5.2.1 收件人邮箱已停用（550 User account is disabled）";
  QTest::newRow("domain") << "5.4.4"
                          << "Host or domain name not found. Name service error" << false
                          << "5.4.4 收件人域名不存在（Host or domain name not found. Name service "
                             "error）";
  // The summary itself contains parentheses; the reply still follows it in its own pair.
  QTest::newRow("DMARC")
      << "5.7.26"
      << "550-5.7.26 Unauthenticated email is not accepted" << false
      << "5.7.26 发件人域名认证失败（SPF/DKIM/DMARC）（550-5.7.26 Unauthenticated "
         "email is not accepted）";
  // 5.3.9 gets a summary from its 5.3 part, with no entry of its own.
  QTest::newRow("code from the class") << "5.3.9"
                                       << "" << false << "5.3.9 对方邮件系统故障";
  // Without a code or a known phrase, only the generic word remains; with no reply at all and a
  // temporary failure, it is just the delay word.
  QTest::newRow("nothing known") << ""
                                 << "something odd" << false << "投递失败（something odd）";
  QTest::newRow("nothing known, delayed") << ""
                                          << "" << true << "投递延迟";
}

void TestDeliveryReasons::explains() {
  QFETCH(QString, status);
  QFETCH(QString, serverText);
  QFETCH(bool, temporary);
  QFETCH(QString, text);
  QCOMPARE(ExplainDelivery(status, serverText, temporary).text(), text);
}

// EnhancedStatusCode pulls a class.subject.detail code out of free text. As the rows show, it
// strips leading zeros (4.04.007 gives 4.4.7) and keeps a three-digit detail (5.1.10), but yields
// nothing for a version number, a four-part dotted address or a subject of 9.
void TestDeliveryReasons::enhancedCode_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("code");
  QTest::newRow("bare") << "5.1.1"
                        << "5.1.1";
  QTest::newRow("in a reply") << "550-5.1.1 The email account"
                              << "5.1.1";
  QTest::newRow("three digits") << "smtp;550 5.1.10 RESOLVER"
                                << "5.1.10";
  QTest::newRow("leading zeros") << "4.04.007"
                                 << "4.4.7";
  QTest::newRow("a version, not a code") << "Postfix 3.7.10 says"
                                         << "";
  QTest::newRow("an address") << "at 10.5.1.1 port 25"
                              << "";
  QTest::newRow("subject out of range") << "5.9.1"
                                        << "";
}

void TestDeliveryReasons::enhancedCode() {
  QFETCH(QString, text);
  QFETCH(QString, code);
  QCOMPARE(EnhancedStatusCode(text), code);
}

// For bounces the advice depends on the code. A confirmed mail gets none, and a deferral gets some
// text whose wording is not pinned here.
void TestDeliveryReasons::advice() {
  QCOMPARE(DeliveryAdvice(DeliveryStatus::Bounced, QStringLiteral("5.1.1")),
           QStringLiteral("请核对员工的邮箱地址，更正后重新发送"));
  QCOMPARE(DeliveryAdvice(DeliveryStatus::Bounced, QStringLiteral("5.2.2")),
           QStringLiteral("请提醒员工清理邮箱后重新发送"));
  QCOMPARE(DeliveryAdvice(DeliveryStatus::Bounced, QStringLiteral("5.7.1")),
           QStringLiteral("请修改标题或页脚、避免链接后重新发送，或请员工将发件人加入白名单"));
  QCOMPARE(DeliveryAdvice(DeliveryStatus::Confirmed, QString()), QString());
  QVERIFY(!DeliveryAdvice(DeliveryStatus::Deferred, QStringLiteral("4.4.1")).isEmpty());
}

// Every status survives a round trip through its name, and names and labels come out in the order
// of the list. The last check shows the name lookup is case-sensitive: "Sent" is refused.
void TestDeliveryReasons::statusNamesAndLabels() {
  const QList<DeliveryStatus> all{DeliveryStatus::Unsent,  DeliveryStatus::Sent,
                                  DeliveryStatus::Failed,  DeliveryStatus::Deferred,
                                  DeliveryStatus::Bounced, DeliveryStatus::Confirmed};
  QStringList names;
  QStringList labels;
  for (DeliveryStatus s : all) {
    names << DeliveryStatusName(s);
    labels << DeliveryStatusLabel(s);
    DeliveryStatus back = DeliveryStatus::Unsent;
    QVERIFY(DeliveryStatusFromName(DeliveryStatusName(s), back));
    QCOMPARE(back, s);
  }
  QCOMPARE(names.join(u','), QStringLiteral("unsent,sent,failed,deferred,bounced,confirmed"));
  QCOMPARE(labels.join(u','), QStringLiteral("未发送,已发送,发送失败,延迟,退信,已确认"));
  DeliveryStatus unchanged = DeliveryStatus::Sent;
  QVERIFY(!DeliveryStatusFromName(QStringLiteral("Sent"), unchanged));
}

// The rows give a ranking: Confirmed outweighs Bounced, which outweighs Deferred, which outweighs
// Sent. A weaker notice leaves the current status as it is.
void TestDeliveryReasons::noticeOutweighs_data() {
  QTest::addColumn<DeliveryStatus>("current");
  QTest::addColumn<DeliveryStatus>("notice");
  QTest::addColumn<DeliveryStatus>("after");
  using S = DeliveryStatus;
  QTest::newRow("bounce after sent") << S::Sent << S::Bounced << S::Bounced;
  QTest::newRow("delay after sent") << S::Sent << S::Deferred << S::Deferred;
  QTest::newRow("delay after bounce") << S::Bounced << S::Deferred << S::Bounced;
  QTest::newRow("bounce after delay") << S::Deferred << S::Bounced << S::Bounced;
  QTest::newRow("reply after bounce") << S::Bounced << S::Confirmed << S::Confirmed;
  QTest::newRow("bounce after reply") << S::Confirmed << S::Bounced << S::Confirmed;
  // A Sent notice never changes a status that came from a real notice.
  QTest::newRow("sent is no notice") << S::Bounced << S::Sent << S::Bounced;
}

void TestDeliveryReasons::noticeOutweighs() {
  QFETCH(DeliveryStatus, current);
  QFETCH(DeliveryStatus, notice);
  QFETCH(DeliveryStatus, after);
  QCOMPARE(StatusAfterNotice(current, notice), after);
}

// A fixed time and fixed draws make the generated id reproducible. The domain is taken from the
// sender address and lower-cased.
void TestDeliveryReasons::messageIdShape() {
  FakeClock clock(QDateTime::fromMSecsSinceEpoch(1715302800123));
  clock.draws = {1, 2};
  const QByteArray id = NewPayslipMessageId(QStringLiteral("HR@Example-Corp.CN"), 17, clock);
  // The time and the draws (1 << 25 | 2) in base 36.
  QCOMPARE(id, QByteArray("<korvane.lvzyzz7f.jz6rm.17@example-corp.cn>"));
  QVERIFY(IsPayslipMessageId(id));
  // Only the domain part is compared: the non-ASCII domain comes out in its ACE (xn--) form.
  QCOMPARE(NewPayslipMessageId(QStringLiteral("hr@工资.中国"), 1, clock).split('@').last(),
           QByteArray("xn--est976h.xn--fiqs8s>"));
  // A missing sender address still gives an id, under a fixed .invalid domain.
  QVERIFY(NewPayslipMessageId(QString(), 1, clock).endsWith("@korvane.invalid>"));
  QVERIFY(!IsPayslipMessageId("<CAF=abc@mail.gmail.com>"));
  QVERIFY(!IsPayslipMessageId("<korvane.x@y>"));
  // Normalising trims the spaces and lower-cases only the domain, keeping the local part's case.
  // Text without an @ gives an empty result.
  QCOMPARE(NormalizedMessageId(" <Abc@Example.COM> "), QByteArray("<Abc@example.com>"));
  QCOMPARE(NormalizedMessageId("no-at-sign"), QByteArray());
}

// 10000 ids are made from the real clock with the same sender and number, so only the time and
// random parts keep them apart; all of them must differ.
void TestDeliveryReasons::messageIdsAreUnique() {
  QSet<QByteArray> seen;
  Clock &real = Clock::instance();
  for (int i = 0; i < 10000; ++i)
    seen.insert(NewPayslipMessageId(QStringLiteral("a@b.cn"), 1, real));
  QCOMPARE(seen.size(), 10000);
}

// The scan takes every <…@…> token, even when tokens are adjacent, and lower-cases its domain. It
// returns duplicates once, in order of first appearance. "<not an id>" and the token with a
// 300-character local part are not returned. The second argument caps how many ids are returned.
void TestDeliveryReasons::messageIdsInText() {
  const QByteArray references = "<a@x.cn>\r\n <b@Y.CN> <a@x.cn> <not an id> <korvane.1.2.3@x.cn><" +
                                QByteArray(300, 'z') + "@x.cn>";
  QCOMPARE(MessageIdsIn(references),
           (QList<QByteArray>{"<a@x.cn>", "<b@y.cn>", "<korvane.1.2.3@x.cn>"}));
  QCOMPARE(MessageIdsIn(references, 1), QList<QByteArray>{"<a@x.cn>"});
}

QTEST_GUILESS_MAIN(TestDeliveryReasons)
#include "tst_delivery_reasons.moc"
