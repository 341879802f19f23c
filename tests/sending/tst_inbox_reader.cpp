// The sender's inbox read over IMAP (real Dovecot, mail delivered and bounced by real Postfix),
// classified and matched to a batch: bounces, a reply and a read receipt, nothing changed.
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "data/Clock.h"
#include "sending/DeliveryMatcher.h"
#include "sending/ImapInboxReader.h"
#include "sending/MailboxMessage.h"
#include "sending/MimeMessage.h"
#include "sending/PayslipMessageId.h"
#include "support/DovecotServer.h"
#include "support/PostfixServer.h"
#include "support/ServerPrerequisites.h"
#include "support/TestPaths.h"

namespace {
// Sends a ten-row batch once in initTestCase through the Python helper rather than the send
// engine. Each Message-ID and subject is recorded in sent_. The slots then drive ImapInboxReader
// directly against Dovecot. noticesOfInbox classifies every fetched message, matches it against
// sent_ and renders the notices as sorted lines, which are compared with expected_; expected_ is
// built while the batch is sent. Every slot reuses the same five-message mailbox, so each one
// relies on earlier reads having changed nothing.
const QString kPassword = QStringLiteral("secret");
const QString kTitle = QStringLiteral("2024年5月工资条");

// user decides whether the mail is delivered, and name becomes the front of the subject
// "name,title" that the matcher compares.
struct BatchRow {
  QString user;  // the mailbox at the test domain; "nobody…" have none
  QString name;
};
// Keys are the 1-based row positions. The nobody rows at keys 3, 6 and 9 are the ones expected to
// bounce.
const QList<BatchRow> kBatch{
    {"alice", "张一"},   {"bob", "王二"},     {"nobody1", "李三"}, {"carol", "赵四"},
    {"dave", "钱五"},    {"nobody2", "孙六"}, {"erin", "周七"},    {"frank", "吴八"},
    {"nobody3", "郑九"}, {"grace", "冯十"},
};

// Collects every non-blank stdout line as a JSON object. Callers read the first one with value(0),
// which is an empty object when nothing was printed.
QList<QJsonObject> runClient(const QStringList &args) {
  QProcess client;
  client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  client.start(SystemPython(),
               QStringList{TestDataDir() + QStringLiteral("/support/mail_client.py")} << args);
  client.waitForFinished(60000);
  QList<QJsonObject> lines;
  for (const QByteArray &line : client.readAllStandardOutput().split('\n')) {
    if (!line.trimmed().isEmpty()) lines << QJsonDocument::fromJson(line).object();
  }
  return lines;
}

// Every message of the mailbox as Python's imaplib sees it: uid, flags, subject.
QJsonArray inboxSeenByAnotherClient(const DovecotServer &dovecot, const QString &user) {
  // The helper's imap mode lists the mailbox as an independent client. This shows whether the
  // reader left the UIDs and flags as they were.
  const QList<QJsonObject> result = runClient(
      {QStringLiteral("imap"), QStringLiteral("--port"), QString::number(dovecot.imapsPort()),
       QStringLiteral("--ca"), dovecot.caCertificatePath(), QStringLiteral("--user"), user,
       QStringLiteral("--password"), kPassword});
  QJsonArray summary;
  // Only uid, flags and subject are kept, so the before and after comparison ignores every other
  // field.
  for (const QJsonValue &m : result.value(0).value(QStringLiteral("messages")).toArray()) {
    const QJsonObject o = m.toObject();
    summary.append(QJsonObject{{QStringLiteral("uid"), o.value(QStringLiteral("uid"))},
                               {QStringLiteral("flags"), o.value(QStringLiteral("flags"))},
                               {QStringLiteral("subject"), o.value(QStringLiteral("subject"))}});
  }
  return summary;
}

// The maildir's message files: names (which carry the flags) and contents.
QStringList maildirFiles(const QString &maildir) {
  QStringList files;
  for (const QString &sub : {QStringLiteral("new"), QStringLiteral("cur")}) {
    QDir dir(maildir + QLatin1Char('/') + sub);
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
      QFile file(dir.filePath(name));
      file.open(QIODevice::ReadOnly);
      files << sub + QLatin1Char('/') + name + QLatin1Char(' ') +
                   QString::fromLatin1(file.readAll().toBase64());
    }
  }
  return files;
}

// A confirmation shows its detail: the reply text, or "已读" for a read receipt. Any other status
// shows the reason code and summary joined with no space, for example "3 bounced 5.1.1用户不存在".
QString noticeLine(const DeliveryNotice &n) {
  return QString::number(n.key) + QLatin1Char(' ') + DeliveryStatusName(n.status) +
         QLatin1Char(' ') +
         (n.status == DeliveryStatus::Confirmed ? n.detail : n.reason.code + n.reason.summary);
}
}  // namespace

class TestInboxReader : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void findsBouncesReplyAndReceiptOfTheBatch();
  void readsAgainFromWhereItStopped();
  void pagesThroughTheMailbox();
  void readsLargeMessagesPartially();
  void newUidValidityReadsEverything();
  void refuses_data();
  void refuses();
  void plainLoginOnlyToThisComputer();
  void accountTest();

 private:
  // The port follows the security mode: ImplicitTls uses Dovecot's IMAPS port, while StartTls and
  // Plain use its plain IMAP port.
  ImapAccount account(ImapSecurity security = ImapSecurity::ImplicitTls) const;
  // Reads the whole inbox; every notice for the batch, one line each, sorted.
  QStringList noticesOfInbox(const ImapAccount &account, InboxReadResult *result = nullptr,
                             const InboxReadOptions &options = {});

  std::unique_ptr<PostfixServer> postfix_;
  std::unique_ptr<DovecotServer> dovecot_;
  // Filled once in initTestCase and consulted by every match.
  SentMailIndex sent_;
  // The sorted notice lines expected from reading the whole mailbox: three bounces and two
  // confirmations.
  QStringList expected_;
  QString hr_;
};

ImapAccount TestInboxReader::account(ImapSecurity security) const {
  ImapAccount a;
  a.host = dovecot_->host();
  a.port = security == ImapSecurity::ImplicitTls ? dovecot_->imapsPort() : dovecot_->imapPort();
  a.security = security;
  a.user = hr_;
  a.password = kPassword;
  a.caFile = dovecot_->caCertificatePath();
  return a;
}

QStringList TestInboxReader::noticesOfInbox(const ImapAccount &reading, InboxReadResult *result,
                                            const InboxReadOptions &options) {
  QStringList lines;
  ImapInboxReader reader(reading);
  // The callback runs once per fetched message, and the notices are collected as it goes.
  const InboxReadResult r = reader.read(options, [&](const InboxMessage &message) {
    const MailboxMessage classified = ClassifyMailboxMessage(message.raw);
    for (const DeliveryNotice &n : MatchMailboxMessage(classified, sent_)) lines << noticeLine(n);
    // When KORVANE_CAPTURE_DSN is set, the raw bounce for nobody1 is written to that path,
    // overwriting it; matching is unaffected.
    const QString capture = qEnvironmentVariable("KORVANE_CAPTURE_DSN");
    if (!capture.isEmpty() && classified.kind == MailboxMessageKind::Bounce &&
        classified.recipients.value(0).recipient.startsWith(QStringLiteral("nobody1"))) {
      QFile file(capture);
      if (file.open(QIODevice::WriteOnly)) file.write(message.raw);
    }
  });
  // On failure the lines gathered before the error are still returned.
  if (!r.ok) qWarning("IMAP: %s", qPrintable(r.errorText));
  if (result) *result = r;
  lines.sort();
  return lines;
}

void TestInboxReader::initTestCase() {
  KORVANE_REQUIRE_SERVER(PostfixServer::missingPrerequisite());
  KORVANE_REQUIRE_SERVER(DovecotServer::missingPrerequisite());
  postfix_ = std::make_unique<PostfixServer>();
  dovecot_ = std::make_unique<DovecotServer>();
  hr_ = postfix_->address(QStringLiteral("hr"));
  DovecotServer::Options dovecotOptions;
  dovecotOptions.mailRoot = postfix_->mailRoot();
  dovecotOptions.users << DovecotServer::User{hr_, kPassword};
  QVERIFY(dovecot_->start(dovecotOptions));
  PostfixServer::Options options;
  options.users = QStringList{QStringLiteral("hr")};
  for (const BatchRow &row : kBatch)
    if (!row.user.startsWith(QStringLiteral("nobody"))) options.users << row.user;
  options.unknownRecipients = PostfixServer::UnknownRecipients::Bounce;
  QVERIFY(postfix_->start(options));

  // The batch of ten, each with our own Message-ID and the subject as the engine writes it.
  for (qsizetype i = 0; i < kBatch.size(); ++i) {
    const QString to = postfix_->address(kBatch[i].user);
    const QString subject = kBatch[i].name + QLatin1Char(',') + kTitle;
    // The key i + 1 is shared by sent_ and expected_. The id is made by NewPayslipMessageId, so it
    // is in the engine's own format.
    const QByteArray id = NewPayslipMessageId(hr_, i + 1, Clock::instance());
    sent_.add({i + 1, id, to, subject, QDateTime::currentDateTime()});
    const QJsonObject sent =
        runClient({QStringLiteral("send"), QStringLiteral("--port"),
                   QString::number(postfix_->port()), QStringLiteral("--from"), hr_,
                   QStringLiteral("--to"), to, QStringLiteral("--subject"),
                   QString::fromLatin1(MimeMessage::encodeHeaderText(subject, 7)),
                   QStringLiteral("--message-id"), QString::fromLatin1(id),
                   QStringLiteral("--body"), QStringLiteral("实发工资 8000.00")})
            .value(0);
    QCOMPARE(sent.value(QStringLiteral("stage")).toString(), QStringLiteral("sent"));
    // Only nobody rows expect a notice at this point; delivered mail produces none by itself.
    if (kBatch[i].user.startsWith(QStringLiteral("nobody")))
      expected_ << QString::number(i + 1) + QStringLiteral(" bounced 5.1.1用户不存在");
  }
  // bob replies; dave's mail program sends a read receipt.
  const SentMail *toBob = sent_
                              .byRecipientAndSubject(postfix_->address(QStringLiteral("bob")),
                                                     QStringLiteral("王二,") + kTitle)
                              .value(0);
  const SentMail *toDave = sent_
                               .byRecipientAndSubject(postfix_->address(QStringLiteral("dave")),
                                                      QStringLiteral("钱五,") + kTitle)
                               .value(0);
  // Both lookups must find a record before their fields are used below.
  QVERIFY(toBob && toDave);
  // In-Reply-To and References both name bob's Message-ID. The body begins with a blank line and
  // ends with quoted text, yet the expected detail is only "收到，谢谢！".
  const QByteArray reply =
      "From: " + toBob->recipient.toUtf8() + "\r\nTo: " + hr_.toUtf8() + "\r\nSubject: " +
      MimeMessage::encodeHeaderText(QStringLiteral("回复：") + toBob->subject, 7) + "\r\nDate: " +
      QLocale::c().toString(QDateTime::currentDateTime(), "ddd, d MMM yyyy HH:mm:ss t").toUtf8() +
      "\r\nMessage-ID: <reply.1@korvane.test>\r\nIn-Reply-To: " + toBob->messageId +
      "\r\nReferences: " + toBob->messageId +
      "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
      "Content-Transfer-Encoding: 8bit\r\n\r\n\r\n收到，谢谢！\r\n\r\n> 实发工资 8000.00\r\n";
  // A multipart/report disposition notification whose Original-Message-ID names dave's mail. It is
  // expected to produce "confirmed 已读".
  const QByteArray receipt =
      "From: " + toDave->recipient.toUtf8() + "\r\nTo: " + hr_.toUtf8() +
      "\r\nSubject: Read: payslip\r\nMessage-ID: <mdn.1@korvane.test>\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/report; report-type=disposition-notification; boundary=\"m\"\r\n\r\n"
      "--m\r\nContent-Type: text/plain\r\n\r\nYour message was displayed.\r\n"
      "--m\r\nContent-Type: message/disposition-notification\r\n\r\n"
      "Reporting-UA: mail.korvane.test; Thunderbird\r\nFinal-Recipient: rfc822;" +
      toDave->recipient.toUtf8() + "\r\nOriginal-Message-ID: " + toDave->messageId +
      "\r\nDisposition: manual-action/MDN-sent-manually; displayed\r\n\r\n--m--\r\n";
  QTemporaryDir scratch;
  // Both messages are written in turn to the same scratch file.
  for (const auto &[from, bytes] :
       {std::pair{toBob->recipient, reply}, std::pair{toDave->recipient, receipt}}) {
    const QString path = scratch.filePath(QStringLiteral("message.eml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    const QJsonObject sent =
        runClient({QStringLiteral("send"), QStringLiteral("--port"),
                   QString::number(postfix_->port()), QStringLiteral("--from"), from,
                   QStringLiteral("--to"), hr_, QStringLiteral("--raw-file"), path})
            .value(0);
    QCOMPARE(sent.value(QStringLiteral("stage")).toString(), QStringLiteral("sent"));
  }
  expected_ << QString::number(toBob->key) + QStringLiteral(" confirmed 收到，谢谢！")
            << QString::number(toDave->key) + QStringLiteral(" confirmed 已读");
  expected_.sort();
  // hr ends up with three bounces, the reply and the receipt. The empty queue means no further
  // mail can still arrive.
  QVERIFY(postfix_->waitForMessages(hr_, 5, 30000));
  QVERIFY(postfix_->waitForEmptyQueue(30000));
}

void TestInboxReader::findsBouncesReplyAndReceiptOfTheBatch() {
  // What another mail program sees first (its SELECT may move new mail to cur/).
  const QJsonArray before = inboxSeenByAnotherClient(*dovecot_, hr_);
  // The file snapshot is taken after the other client's read, so any files its SELECT moves are
  // not blamed on the reader.
  QCOMPARE(before.size(), 5);
  const QStringList filesBefore = maildirFiles(postfix_->maildirPath(hr_));

  InboxReadResult result;
  QCOMPARE(noticesOfInbox(account(), &result), expected_);
  QVERIFY(result.ok);
  QCOMPARE(result.messagesRead, 5);
  QCOMPARE(result.messagesInMailbox, 5);
  QVERIFY(!result.more);
  QVERIFY(result.position.uidValidity != 0);
  // lastUid is the highest UID that was read, which is the last message the other client listed.
  QCOMPARE(result.position.lastUid, quint32(before.last().toObject().value("uid").toInt()));
  // Twice, the second time through STARTTLS: the same findings.
  QCOMPARE(noticesOfInbox(account(ImapSecurity::StartTls)), expected_);

  QCOMPARE(maildirFiles(postfix_->maildirPath(hr_)), filesBefore);
  const QJsonArray after = inboxSeenByAnotherClient(*dovecot_, hr_);
  // The reader must not set \Seen or change anything another client sees.
  QCOMPARE(after, before);
  for (const QJsonValue &m : after)
    QVERIFY(!m.toObject().value("flags").toArray().contains(QStringLiteral("\\Seen")));
}

void TestInboxReader::readsAgainFromWhereItStopped() {
  InboxReadResult first;
  noticesOfInbox(account(), &first);
  InboxReadOptions options;
  options.after = first.position;
  InboxReadResult second;
  // Reading after the first position finds nothing and leaves the position as it was.
  QCOMPARE(noticesOfInbox(account(), &second, options), QStringList());
  QVERIFY(second.ok);
  QCOMPARE(second.messagesRead, 0);
  QCOMPARE(second.position.lastUid, first.position.lastUid);
  QCOMPARE(second.position.uidValidity, first.position.uidValidity);
  QVERIFY(!second.uidValidityChanged);
}

void TestInboxReader::pagesThroughTheMailbox() {
  InboxReadOptions options;
  // With five messages and two per call, the pages hold 2, 2 and 1. more is false after the third
  // page, so the loop stops there; the limit of 10 calls is only a bound.
  options.maxMessages = 2;
  QList<quint32> uids;
  QStringList notices;
  for (int call = 0; call < 10; ++call) {
    InboxReadResult page;
    notices << noticesOfInbox(account(), &page, options);
    QVERIFY(page.ok);
    QVERIFY(page.messagesRead <= 2);
    options.after = page.position;
    uids << page.position.lastUid;
    if (!page.more) break;
  }
  QCOMPARE(uids.size(), 3);  // 2 + 2 + 1
  notices.sort();
  QCOMPARE(notices, expected_);
}

void TestInboxReader::readsLargeMessagesPartially() {
  InboxReadOptions options;
  // Every message here is over 600 bytes. Each one comes back as exactly its first 600 bytes, with
  // truncated set and the full size kept.
  options.maxMessageBytes = 600;
  QList<InboxMessage> messages;
  const InboxReadResult result =
      ImapInboxReader(account()).read(options, [&](const InboxMessage &m) { messages << m; });
  QVERIFY(result.ok);
  QCOMPARE(messages.size(), 5);
  for (const InboxMessage &m : messages) {
    QVERIFY(m.size > 600);
    QVERIFY(m.truncated);
    QCOMPARE(m.raw.size(), 600);
    QVERIFY(m.received.isValid());
  }
  QCOMPARE(result.notes.size(), 5);
  // The size in the note is rounded up to whole KB; for example, 2049 bytes gives (2049 + 1023) /
  // 1024 = 3.
  QCOMPARE(result.notes[0], QStringLiteral("邮件过大（%1 KB），只读取了前1 KB：UID %2")
                                .arg((messages[0].size + 1023) / 1024)
                                .arg(messages[0].uid));
}

void TestInboxReader::newUidValidityReadsEverything() {
  InboxReadResult first;
  noticesOfInbox(account(), &first);
  InboxReadOptions options;
  // A uidValidity that differs from the server's makes the saved lastUid meaningless. Everything
  // is read again, the change is flagged, and the position takes the server's value.
  options.after = {first.position.uidValidity + 1, first.position.lastUid};
  InboxReadResult again;
  QCOMPARE(noticesOfInbox(account(), &again, options), expected_);
  QVERIFY(again.uidValidityChanged);
  QCOMPARE(again.position.uidValidity, first.position.uidValidity);
}

void TestInboxReader::refuses_data() {
  QTest::addColumn<QString>("change");
  QTest::addColumn<QString>("errorStart");
  QTest::newRow("wrong password") << "password"
                                  << "登录收件服务器被拒绝：";
  QTest::newRow("certificate of an unknown authority") << "ca"
                                                       << "服务器证书无法验证：";
  QTest::newRow("nothing listens") << "port"
                                   << "连接收件服务器失败：";
  QTest::newRow("port out of range") << "range"
                                     << "端口号无效：70000";
  QTest::newRow("no mailbox of that name") << "mailbox"
                                           << "无法打开收件箱：NO Mailbox doesn't exist: 工资";
}

void TestInboxReader::refuses() {
  QFETCH(QString, change);
  QFETCH(QString, errorStart);
  ImapAccount a = account();
  InboxReadOptions options;
  // The password contains a quote, and the error text must never echo it back.
  if (change == QLatin1String("password")) a.password = QStringLiteral("wrong'pass");
  if (change == QLatin1String("ca")) a.caFile.clear();
  // A port 1000 above Postfix's is expected to have no listener.
  if (change == QLatin1String("port")) a.port = postfix_->port() + 1000;
  // 70000 is above 65535, and the error names the rejected number.
  if (change == QLatin1String("range")) a.port = 70000;
  if (change == QLatin1String("mailbox")) options.mailbox = QStringLiteral("工资");
  // A starting position that is not the default shows that a failed read returns it unchanged.
  options.after = {7, 3};
  bool called = false;
  const InboxReadResult result =
      ImapInboxReader(a).read(options, [&](const InboxMessage &) { called = true; });
  qInfo("%s", qPrintable(result.errorText));
  QVERIFY(!result.ok);
  QVERIFY(!called);
  QVERIFY2(result.errorText.startsWith(errorStart), qPrintable(result.errorText));
  QVERIFY(!result.errorText.contains(QStringLiteral("wrong'pass")));
  QCOMPARE(result.position.uidValidity, 7u);  // unchanged on failure
  QCOMPARE(result.position.lastUid, 3u);
}

void TestInboxReader::plainLoginOnlyToThisComputer() {
  // Counts Dovecot's login log lines to tell whether a login actually reached the server.
  auto logins = [this] { return dovecot_->log().count(QStringLiteral("Login: user=")); };
  // Dovecot's plain port, without STARTTLS: fine on this computer.
  const qsizetype loginsBefore = logins();
  InboxReadResult local;
  QCOMPARE(noticesOfInbox(account(ImapSecurity::Plain), &local), expected_);
  QVERIFY(local.ok);
  // Dovecot's log process may write the line after the session ended.
  QTRY_COMPARE(logins(), loginsBefore + 1);
  // The same server judged as a distant one: refused before any login.
  ImapPolicy distant = DefaultImapPolicy();
  // This policy allows no plain login to any host, so the reader refuses before logging in and the
  // count stays at one.
  distant.mayLogInWithoutTls = [](const QString &) { return false; };
  const InboxReadResult refused =
      ImapInboxReader(account(ImapSecurity::Plain), distant).read({}, nullptr);
  QVERIFY(!refused.ok);
  QCOMPARE(refused.errorText,
           QStringLiteral("收件服务器不在本机或局域网，不能不加密登录（请选择SSL/TLS或STARTTLS）"));
  QCOMPARE(logins(), loginsBefore + 1);
}

void TestInboxReader::accountTest() {
  QString text;
  QVERIFY(ImapInboxReader(account()).test(text));
  // On success, test() reports how many messages the inbox holds.
  QCOMPARE(text, QStringLiteral("收件箱连接成功，共有5封邮件"));
  ImapAccount wrong = account();
  wrong.password = QStringLiteral("nope");
  QVERIFY(!ImapInboxReader(wrong).test(text));
  QVERIFY2(text.startsWith(QStringLiteral("登录收件服务器被拒绝：")), qPrintable(text));
}

QTEST_GUILESS_MAIN(TestInboxReader)
#include "tst_inbox_reader.moc"
