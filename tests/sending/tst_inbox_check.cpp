// The inbox check end to end: a batch sent by the send engine through real Postfix, which
// bounces the mails to unknown users back to the sender with real delivery status
// notifications; one employee replies; korvane-cli inbox reads the sender's mailbox from real
// Dovecot over TLS and marks the rows, changing nothing in the mailbox.
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "SendFixture.h"
#include "data/Data.h"
#include "mailservers/AccountInbox.h"
#include "mailservers/AccountOptions.h"
#include "sending/DeliveryEvidence.h"
#include "sending/DeliveryStore.h"
#include "sending/InboxCheck.h"
#include "sending/MailTransport.h"
#include "sending/MimeMessage.h"
#include "sending/PayslipList.h"
#include "sending/SendEngine.h"
#include "sending/SendPacer.h"
#include "support/CliRun.h"
#include "support/DovecotServer.h"
#include "support/PostfixServer.h"
#include "support/ServerPrerequisites.h"
#include "support/TestDatabase.h"
#include "support/TestPaths.h"

using namespace SendFixture;

namespace {
// Runs the inbox command as a child process against two mail servers that are started once in
// initTestCase. Postfix holds mailboxes for hr and the real users and bounces mail to every other
// address. Dovecot serves hr's maildir from the same mail root. sendBatch registers an account
// that sends through Postfix and reads through Dovecot, seeds payslips and drives SendEngine. The
// slots then compare mail_delivery state, rendered by deliveryLines, and maildir snapshots from
// maildirFiles taken before and after the reads. The receipt slot checks only the header of the
// delivered mail.
const QString kPassword = QStringLiteral("secret");  // SendFixture's accounts have it too
// The batch: three users the test domain does not have.
const QStringList kUsers{"alice",   "bob",  "nobody1", "carol",   "dave",
                         "nobody2", "erin", "frank",   "nobody3", "grace"};

// Runs the Python mail helper and parses only the first line of its stdout as JSON, while its
// stderr passes through to the test's own. If the helper takes more than 60 s, whatever it printed
// so far is read. A blank or non-JSON line gives an empty object, so a caller's check on "stage"
// then fails.
QJsonObject runMailClient(const QStringList &args) {
  QProcess client;
  client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  client.start(SystemPython(),
               QStringList{TestDataDir() + QStringLiteral("/support/mail_client.py")} << args);
  client.waitForFinished(60000);
  return QJsonDocument::fromJson(client.readAllStandardOutput().split('\n').value(0)).object();
}

// Each message file of the maildir with its name (which carries the flags) and content.
QStringList maildirFiles(const QString &maildir) {
  QStringList files;
  // Both new/ and cur/ are listed because a message can sit in either. A move or a flag change
  // alters the file name and therefore the snapshot.
  for (const QString &sub : {QStringLiteral("new"), QStringLiteral("cur")}) {
    QDir dir(maildir + QLatin1Char('/') + sub);
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
      QFile file(dir.filePath(name));
      if (file.open(QIODevice::ReadOnly))
        files << sub + QLatin1Char('/') + name + QLatin1Char(' ') +
                     QString::fromLatin1(file.readAll().toBase64());
    }
  }
  return files;
}

// mail_delivery as lines "recipient status code detail", sorted.
QStringList deliveryLines() {
  // Produces one line per mail_record row. A row with no stored delivery prints as "user sent". An
  // empty detail leaves a trailing space, for example "nobody1 bounced 5.1.1 ".
  const QHash<qint64, StoredDelivery> stored = StoredDeliveries(DataModule1->ADOQueryAccessComm);
  QStringList lines;
  DbQuery &query = DataModule1->ADOQueryAccessComm;
  QString error;
  if (!query.open(QStringLiteral("select record_id, recipient from mail_record"), error))
    return {error};
  for (; !query.eof(); query.next()) {
    const auto d = stored.constFind(query.field(0).toLongLong());
    // Only the local part before @ is kept, so the lines do not depend on the server's domain.
    const QString user = query.field(1).toString().section(QLatin1Char('@'), 0, 0);
    lines << (d == stored.constEnd()
                  ? user + QStringLiteral(" sent")
                  : user + QLatin1Char(' ') + DeliveryStatusName(d->status) + QLatin1Char(' ') +
                        d->code + QLatin1Char(' ') + d->detail);
  }
  query.close();
  // Sorting makes the result independent of the order in which records are read.
  lines.sort();
  return lines;
}

// Runs the CLI inbox command on the given program folder. A wrong exit status only produces a
// warning. The stdout is still parsed and returned, and gives an empty object if it is not JSON.
QJsonObject inboxCommand(const QString &folder, int expectedStatus = 0) {
  const CliRun run = RunCli({QStringLiteral("inbox"), QStringLiteral("--folder"), folder});
  if (run.status != expectedStatus)
    qWarning("inbox exited %d: %s", run.status, qPrintable(run.errText()));
  return QJsonDocument::fromJson(run.out).object();
}
}  // namespace

class TestInboxCheck : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void bouncesAndReplyMarkTheBatch();
  void readReceiptIsAskedOnlyWhenChosen();

 private:
  int addInboxAccount();
  void sendBatch(const QStringList &users, bool readReceipt);

  // Both servers live for the whole test case; dovecot_ reads the mail root that postfix_ delivers
  // into.
  std::unique_ptr<PostfixServer> postfix_;
  std::unique_ptr<DovecotServer> dovecot_;
  // hr's full address: the sender of every batch and the mailbox the inbox command reads.
  QString hr_;
};

void TestInboxCheck::initTestCase() {
  KORVANE_REQUIRE_SERVER(PostfixServer::missingPrerequisite());
  KORVANE_REQUIRE_SERVER(DovecotServer::missingPrerequisite());
  postfix_ = std::make_unique<PostfixServer>();
  dovecot_ = std::make_unique<DovecotServer>();
  hr_ = postfix_->address(QStringLiteral("hr"));
  DovecotServer::Options dovecotOptions;
  // Sharing the mail root makes every mail Postfix delivers to hr readable over IMAP.
  dovecotOptions.mailRoot = postfix_->mailRoot();
  dovecotOptions.users << DovecotServer::User{hr_, kPassword};
  QVERIFY(dovecot_->start(dovecotOptions));
  PostfixServer::Options options;
  options.users = QStringList{QStringLiteral("hr")};
  for (const QString &user : kUsers)
    if (!user.startsWith(QStringLiteral("nobody"))) options.users << user;
  // Only hr and the non-"nobody" users get mailboxes. Mail to the nobody addresses is accepted and
  // then bounced back to the sender as a delivery status notification.
  options.unknownRecipients = PostfixServer::UnknownRecipients::Bounce;
  QVERIFY(postfix_->start(options));
}

// The account sends through Postfix without login and reads hr's inbox over TLS, trusting the
// test CA through the account's certificate file; the inbox login is the account's own.
int TestInboxCheck::addInboxAccount() {
  // The account sends through Postfix, while its inbox points at Dovecot's IMAPS port with
  // Dovecot's CA file. Each call creates a new account.
  const int id = addAccount(QStringLiteral("人事"), postfix_->host(), postfix_->port(), hr_);
  AccountInbox inbox;
  inbox.host = dovecot_->host();
  inbox.port = dovecot_->imapsPort();
  AccountOptions options;
  options.caFile = dovecot_->caCertificatePath();
  QString error;
  DbQuery &query = DataModule1->ADOQueryAccessComm;
  // Because of the short-circuit, the options are not saved if saving the inbox fails; either
  // failure is only warned about.
  if (!SaveAccountInbox(query, id, inbox, error) || !SaveAccountOptions(query, id, options, error))
    qWarning("%s", qPrintable(error));
  return id;
}

void TestInboxCheck::sendBatch(const QStringList &users, bool readReceipt) {
  const int account = addInboxAccount();
  QStringList addresses;
  for (const QString &user : users) addresses << postfix_->address(user);
  addPayslips(addresses);
  // The transport, the pacer and the engine share one RecordingClock, and sendInterval is 0.
  RecordingClock clock;
  DirectMailTransport transport(clock);
  ClockPacer pacer(clock);
  SendEngine engine(DataModule1->ADOConnectionAccess, clock, transport, pacer);
  EngineEvents seen;
  seen.listen(engine);
  PayslipList list;
  QString error;
  QVERIFY2(list.open(DataModule1->ADOQueryAccessComm, error), qPrintable(error));
  // Selects only unsent payslips, which here is the batch just added.
  list.selectUnsent();
  SendOptions options;
  options.serverId = account;
  options.sendInterval = 0;
  options.addNameToTitle = true;
  // With addNameToTitle the subject becomes name, comma, title. The stray mail below copies the
  // third payslip's subject "员工3,11月工资条" but goes to nobody4.
  options.emailTitle = QStringLiteral("11月工资条");
  options.readReceipt = readReceipt;
  QCOMPARE(engine.start(list, options), SendEngine::Start::Started);
  // All ten count as sent, the unknown users included, because Postfix accepts them and bounces
  // them later.
  QCOMPARE(seen.sent, int(users.size()));
}

void TestInboxCheck::bouncesAndReplyMarkTheBatch() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  sendBatch(kUsers, false);
  // A mail this folder did not send, under a payslip's subject, bounces too: it matches nothing.
  QCOMPARE(runMailClient({QStringLiteral("send"), QStringLiteral("--port"),
                          QString::number(postfix_->port()), QStringLiteral("--from"), hr_,
                          QStringLiteral("--to"), postfix_->address(QStringLiteral("nobody4")),
                          QStringLiteral("--subject"),
                          QString::fromLatin1(MimeMessage::encodeHeaderText(
                              QStringLiteral("员工3,11月工资条"), 7))})
               .value(QStringLiteral("stage"))
               .toString(),
           QStringLiteral("sent"));
  // The queue must drain so that every bounce exists. hr then holds 4 messages: the bounces for
  // nobody1-3 and the one for nobody4.
  QVERIFY(postfix_->waitForEmptyQueue(30000));
  QVERIFY(postfix_->waitForMessages(hr_, 4, 30000));

  // bob answers his payslip mail.
  const QString bob = postfix_->address(QStringLiteral("bob"));
  // bob's Message-ID must be in the engine's own format, because the reply's In-Reply-To and
  // References refer to it.
  const QByteArray bobsMail =
      Scalar(QStringLiteral("select message_id from mail_record where recipient='%1'").arg(bob))
          .toString()
          .toLatin1();
  QVERIFY(bobsMail.startsWith("<korvane."));
  // Only the first body line ends up in bob's expected detail; the quoted "> 工资条 2" part does not
  // appear in it.
  const QByteArray reply =
      "From: " + bob.toUtf8() + "\r\nTo: " + hr_.toUtf8() +
      "\r\nSubject: " + MimeMessage::encodeHeaderText(QStringLiteral("回复：员工2,11月工资条"), 7) +
      "\r\nMessage-ID: <reply.bob@korvane.test>\r\nIn-Reply-To: " + bobsMail +
      "\r\nReferences: " + bobsMail +
      "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
      "Content-Transfer-Encoding: 8bit\r\n\r\n收到，谢谢！\r\n\r\n> 工资条 2\r\n";
  QTemporaryDir scratch;
  const QString replyPath = scratch.filePath(QStringLiteral("reply.eml"));
  QFile file(replyPath);
  QVERIFY(file.open(QIODevice::WriteOnly) && file.write(reply) == reply.size());
  file.close();
  QCOMPARE(runMailClient({QStringLiteral("send"), QStringLiteral("--port"),
                          QString::number(postfix_->port()), QStringLiteral("--from"), bob,
                          QStringLiteral("--to"), hr_, QStringLiteral("--raw-file"), replyPath})
               .value(QStringLiteral("stage"))
               .toString(),
           QStringLiteral("sent"));
  // Five messages in all: four bounces plus bob's reply.
  QVERIFY(postfix_->waitForMessages(hr_, 5, 30000));
  // This snapshot is taken before any inbox read, so the final comparison covers every run below.
  const QStringList mailboxBefore = maildirFiles(postfix_->maildirPath(hr_));
  QCOMPARE(mailboxBefore.size(), 5);

  // All five messages are read, but the nobody4 bounce matches no record. That leaves 3 bounced
  // and 1 confirmed.
  const QJsonObject first = inboxCommand(folder.path());
  QCOMPARE(first.value(QStringLiteral("messages_read")).toInt(), 5);
  QCOMPARE(first.value(QStringLiteral("bounced")).toInt(), 3);
  QCOMPARE(first.value(QStringLiteral("confirmed")).toInt(), 1);
  QCOMPARE(first.value(QStringLiteral("summary")).toString(),
           QStringLiteral("检查收件箱完毕：读取新邮件5封，退信3封，延迟0封，已确认1封"));
  // bob's line has two spaces because a confirmation has an empty code between the status and the
  // detail.
  const QStringList expected{"alice sent",
                             "bob confirmed  收到，谢谢！",
                             "carol sent",
                             "dave sent",
                             "erin sent",
                             "frank sent",
                             "grace sent",
                             "nobody1 bounced 5.1.1 ",
                             "nobody2 bounced 5.1.1 ",
                             "nobody3 bounced 5.1.1 "};
  QCOMPARE(deliveryLines(), expected);
  for (const StoredDelivery &d : StoredDeliveries(DataModule1->ADOQueryAccessComm)) {
    if (d.status == DeliveryStatus::Bounced)
      QVERIFY2(d.reason.startsWith(QStringLiteral("5.1.1 用户不存在")), qPrintable(d.reason));
  }
  const qint64 bobsRecord =
      Scalar(QStringLiteral("select record_id from mail_record where recipient='%1'").arg(bob))
          .toLongLong();
  // The raw reply is kept as the one piece of evidence for bob's record, together with its sender.
  const QList<DeliveryEvidence> evidence =
      DeliveryEvidenceOf(DataModule1->ADOQueryAccessComm, bobsRecord);
  QCOMPARE(evidence.size(), 1);
  QVERIFY(evidence[0].raw.contains("In-Reply-To: " + bobsMail));
  QCOMPARE(evidence[0].sender, bob);

  // Again: nothing new is read and nothing changes.
  const QJsonObject second = inboxCommand(folder.path());
  // The position saved by the first run makes this run fetch nothing.
  QCOMPARE(second.value(QStringLiteral("messages_read")).toInt(), 0);
  QCOMPARE(second.value(QStringLiteral("summary")).toString(),
           QStringLiteral("检查收件箱完毕：读取新邮件0封，退信0封，延迟0封，已确认0封"));
  QCOMPARE(deliveryLines(), expected);
  // With the position forgotten every message is read again, and still nothing changes.
  QVERIFY(Exec(QStringLiteral("delete from inbox_position")));
  // An in-process InboxCheck, with the position deleted, reads all five messages again. Matching
  // the same messages again changes no status and adds no second evidence row.
  InboxCheck check(DataModule1->ADOConnectionAccess, Clock::instance());
  InboxCheckSummary summary;
  QString error;
  QVERIFY2(check.run(summary, error), qPrintable(error));
  QCOMPARE(summary.messagesRead(), 5);
  QCOMPARE(summary.bounced() + summary.deferred() + summary.confirmed(), 0);
  QCOMPARE(deliveryLines(), expected);
  QCOMPARE(DeliveryEvidenceOf(DataModule1->ADOQueryAccessComm, bobsRecord).size(), 1);

  // The mailbox is as it was: the same files under the same names (no flag added).
  QCOMPARE(maildirFiles(postfix_->maildirPath(hr_)), mailboxBefore);
}

// With "请求阅读回执" each mail asks for a receipt to its sender; without, the header is absent.
void TestInboxCheck::readReceiptIsAskedOnlyWhenChosen() {
  // Each setting runs in its own program folder with a new account. alice's mailbox keeps earlier
  // mail, so the count taken before the send identifies the new message.
  for (const bool chosen : {false, true}) {
    TestProgramFolder folder;
    QVERIFY(folder.open());
    const QString alice = postfix_->address(QStringLiteral("alice"));
    const qsizetype before = postfix_->deliveredMessages(alice).size();
    sendBatch({QStringLiteral("alice")}, chosen);
    QVERIFY(postfix_->waitForMessages(alice, int(before) + 1));
    const QByteArray mail = postfix_->deliveredMessages(alice).last();
    // The header is accepted with CRLF or with bare LF line ends around it.
    QCOMPARE(mail.contains("\r\nDisposition-Notification-To: <" + hr_.toUtf8() + ">\r\n") ||
                 mail.contains("\nDisposition-Notification-To: <" + hr_.toUtf8() + ">\n"),
             chosen);
    // When not chosen, the header must be absent entirely, whatever address it might carry.
    QCOMPARE(mail.contains("Disposition-Notification-To"), chosen);
  }
}

QTEST_GUILESS_MAIN(TestInboxCheck)
#include "tst_inbox_check.moc"
