// The real test mail servers, proved with real traffic from a client that is not ours (Python's
// smtplib and imaplib, tests/support/mail_client.py).
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <memory>

#include "support/DovecotServer.h"
#include "support/PostfixServer.h"
#include "support/ServerPrerequisites.h"
#include "support/ServerProcesses.h"
#include "support/TestPaths.h"

namespace {
// The one password every test user has. dovecotFor registers it for each user, and loginAsHr and
// readInbox present it, so all three must keep using this same value.
const QString kPassword = QStringLiteral("secret");

// Runs mail_client.py; its JSON lines.
QList<QJsonObject> runClient(const QStringList &args) {
  // Waits at most 60 seconds for the client. If it is still running then, the lines it has written
  // so far are parsed, and the QProcess destructor ends it.
  QProcess client;
  // The client's stderr goes straight to the test's own stderr, so stdout carries only the JSON
  // lines that are parsed below.
  client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  client.start(SystemPython(),
               QStringList{TestDataDir() + QStringLiteral("/support/mail_client.py")} << args);
  client.waitForFinished(60000);
  QList<QJsonObject> lines;
  for (const QByteArray &line : client.readAllStandardOutput().split('\n')) {
    // Blank pieces are skipped, including the empty one after the final newline. A line that is
    // not valid JSON is kept as an empty object rather than dropped, so the count of results still
    // matches the lines the client printed.
    if (!line.trimmed().isEmpty()) lines << QJsonDocument::fromJson(line).object();
  }
  return lines;
}

// Mails `count` messages from hr, each over a connection of its own; one result per mail.
QList<QJsonObject> send(const PostfixServer &server, const QString &to, const QStringList &extra,
                        int count = 1) {
  // The sender is always hr, and the port comes from the given server. TLS and login options come
  // only from `extra`, so an empty `extra` means a plain send with no login. With count 3, three
  // result objects are expected.
  return runClient(QStringList{QStringLiteral("send"), QStringLiteral("--port"),
                               QString::number(server.port()), QStringLiteral("--from"),
                               server.address(QStringLiteral("hr")), QStringLiteral("--to"), to,
                               QStringLiteral("--count"), QString::number(count)}
                   << extra);
}

// Every message of the user's inbox, read over IMAP with TLS against the test CA.
QJsonArray readInbox(const DovecotServer &server, const QString &user, bool starttls = false) {
  // With `starttls` set, the client uses the plain IMAP port and upgrades the connection with
  // --starttls. Otherwise it connects to the IMAPS port.
  QStringList args{QStringLiteral("imap"),
                   QStringLiteral("--port"),
                   QString::number(starttls ? server.imapPort() : server.imapsPort()),
                   QStringLiteral("--ca"),
                   server.caCertificatePath(),
                   QStringLiteral("--user"),
                   user,
                   QStringLiteral("--password"),
                   kPassword};
  if (starttls) args << QStringLiteral("--starttls");
  const QList<QJsonObject> result = runClient(args);
  // This only warns and does not fail. Unless the answer is exactly one object without "error",
  // value(0) of the list yields an empty object, so an empty array is returned and the caller's
  // size check is what fails.
  if (result.size() != 1 || result[0].contains(QStringLiteral("error")))
    qWarning("IMAP: %s", result.isEmpty() ? "no answer" : QJsonDocument(result[0]).toJson().data());
  return result.value(0).value(QStringLiteral("messages")).toArray();
}

// The mailboxes live under Postfix's mail root, so Dovecot reads exactly what Postfix delivers.
// Only hr, alice and bob get accounts. The Postfix server does not have to be started yet:
// initTestCase and the other cases call this before postfix.start.
DovecotServer::Options dovecotFor(const PostfixServer &postfix) {
  DovecotServer::Options options;
  options.mailRoot = postfix.mailRoot();
  for (const QString &user : {QStringLiteral("hr"), QStringLiteral("alice"), QStringLiteral("bob")})
    options.users << DovecotServer::User{postfix.address(user), kPassword};
  return options;
}
}  // namespace

// Three cases use the shared pair started in initTestCase: delivery to a known user, the dialogue
// refusals, and the peek check. The bounce, throttle and stop cases each start servers of their
// own. refusesInTheDialogue_data dereferences postfix_, so it relies on QtTest running
// initTestCase before each data function.
class TestMailFixtures : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void deliversToKnownUserReadableOverImap();
  void refusesInTheDialogue_data();
  void refusesInTheDialogue();
  void bouncesUnknownUserWithDeliveryStatusNotification();
  void throttlesRapidSends_data();
  void throttlesRapidSends();
  void peekLeavesTheMailboxUnchanged();
  void stopsEveryProcessItStarted();

 private:
  // Upgrades with STARTTLS, checked against the Postfix test CA, then logs in as hr. The password
  // must stay the last element, because refusesInTheDialogue_data overwrites it to build its
  // wrong-password row.
  QStringList loginAsHr() const {
    return {QStringLiteral("--tls"),
            QStringLiteral("starttls"),
            QStringLiteral("--ca"),
            postfix_->caCertificatePath(),
            QStringLiteral("--login"),
            postfix_->address(QStringLiteral("hr")),
            kPassword};
  }

  // The servers most cases share: Postfix as a provider runs it (STARTTLS, logins checked by
  // Dovecot, unknown users refused in the dialogue), and Dovecot serving its mailboxes.
  std::unique_ptr<PostfixServer> postfix_;
  // Dovecot is started before Postfix, because the Postfix options need Dovecot's auth socket
  // path.
  std::unique_ptr<DovecotServer> dovecot_;
};

// Dovecot must be up first, since Postfix checks logins through Dovecot's auth socket. Because
// authRequired is set, a client that has not logged in is refused at RCPT, which the "not logged
// in" row relies on.
void TestMailFixtures::initTestCase() {
  KORVANE_REQUIRE_SERVER(PostfixServer::missingPrerequisite());
  KORVANE_REQUIRE_SERVER(DovecotServer::missingPrerequisite());
  postfix_ = std::make_unique<PostfixServer>();
  dovecot_ = std::make_unique<DovecotServer>();
  QVERIFY(dovecot_->start(dovecotFor(*postfix_)));
  PostfixServer::Options options;
  options.tls = PostfixServer::Tls::StartTls;
  options.saslSocket = dovecot_->authSocketPath();
  options.authRequired = true;
  QVERIFY(postfix_->start(options));
}

// The message goes through SMTP with a non-ASCII subject and body, and the test checks that both
// come back the same in the IMAP fetch. waitForMessages is needed between the two steps because a
// "sent" result only means Postfix accepted the mail. Delivery to the mailbox happens later, so
// reading at once could find an empty inbox.
void TestMailFixtures::deliversToKnownUserReadableOverImap() {
  const QString alice = postfix_->address(QStringLiteral("alice"));
  const QList<QJsonObject> results =
      send(*postfix_, alice,
           loginAsHr() << QStringLiteral("--subject") << QStringLiteral("工资条 2024-05")
                       << QStringLiteral("--message-id") << QStringLiteral("<slip-1@korvane.test>")
                       << QStringLiteral("--body") << QStringLiteral("实发工资 8000.00"));
  QCOMPARE(results.value(0).value(QStringLiteral("stage")).toString(), QStringLiteral("sent"));
  QVERIFY(postfix_->waitForMessages(alice, 1));

  const QJsonArray inbox = readInbox(*dovecot_, alice);
  QCOMPARE(inbox.size(), 1);
  const QJsonObject message = inbox[0].toObject();
  QCOMPARE(message.value(QStringLiteral("subject")).toString(), QStringLiteral("工资条 2024-05"));
  QCOMPARE(message.value(QStringLiteral("message_id")).toString(),
           QStringLiteral("<slip-1@korvane.test>"));
  QCOMPARE(message.value(QStringLiteral("body")).toString(), QStringLiteral("实发工资 8000.00"));
}

// Each row gives the recipient, the client's TLS and login options, the SMTP stage where the
// client reports the refusal, and how the server's reply must start. noLogin does STARTTLS but
// never logs in. wrongPassword is loginAsHr with its last element replaced, so the refusal comes
// at AUTH rather than RCPT.
void TestMailFixtures::refusesInTheDialogue_data() {
  QTest::addColumn<QString>("to");
  QTest::addColumn<QStringList>("login");
  QTest::addColumn<QString>("stage");
  QTest::addColumn<QString>("replyStart");

  const QStringList noLogin{QStringLiteral("--tls"), QStringLiteral("starttls"),
                            QStringLiteral("--ca"), postfix_->caCertificatePath()};
  QStringList wrongPassword = loginAsHr();
  wrongPassword.last() = QStringLiteral("wrong");
  QTest::newRow("unknown user") << postfix_->address(QStringLiteral("nobody")) << loginAsHr()
                                << "rcpt"
                                << "550 5.1.1 <nobody@korvane.test>: Recipient address "
                                   "rejected: User unknown";
  QTest::newRow("not logged in") << postfix_->address(QStringLiteral("alice")) << noLogin << "rcpt"
                                 << "554 5.7.1 <alice@korvane.test>: Recipient address rejected: "
                                    "Access denied";
  QTest::newRow("wrong password") << postfix_->address(QStringLiteral("alice")) << wrongPassword
                                  << "auth"
                                  << "535 5.7.8 Error: authentication failed";
}

void TestMailFixtures::refusesInTheDialogue() {
  QFETCH(QString, to);
  QFETCH(QStringList, login);
  QFETCH(QString, stage);
  QFETCH(QString, replyStart);
  // value(0) yields an empty object if the client printed nothing, so the stage comparison fails
  // instead of indexing an empty list.
  const QJsonObject result = send(*postfix_, to, login).value(0);
  // The reply is logged before the checks, so a mismatch still shows the full server text.
  qInfo("Postfix: %s", qPrintable(result.value(QStringLiteral("reply")).toString()));
  QCOMPARE(result.value(QStringLiteral("stage")).toString(), stage);
  QVERIFY2(result.value(QStringLiteral("reply")).toString().startsWith(replyStart),
           qPrintable(result.value(QStringLiteral("reply")).toString()));
}

// With UnknownRecipients::Bounce, the unknown recipient is accepted at RCPT and refused afterwards
// with a report sent back to the sender. This pair has no TLS and no login, so send gets no login
// options.
void TestMailFixtures::bouncesUnknownUserWithDeliveryStatusNotification() {
  // A pair of its own beside the shared one: the servers run side by side.
  PostfixServer postfix;
  DovecotServer dovecot;
  QVERIFY(dovecot.start(dovecotFor(postfix)));
  PostfixServer::Options options;
  options.unknownRecipients = PostfixServer::UnknownRecipients::Bounce;
  QVERIFY(postfix.start(options));
  // Proves the second pair took ports of its own rather than reusing those of the shared pair.
  QVERIFY(postfix.port() != postfix_->port() && dovecot.imapsPort() != dovecot_->imapsPort());

  const QString stranger = postfix.address(QStringLiteral("nobody"));
  const QJsonObject result =
      send(postfix, stranger,
           {QStringLiteral("--message-id"), QStringLiteral("<slip-2@korvane.test>")})
          .value(0);
  QCOMPARE(result.value(QStringLiteral("stage")).toString(), QStringLiteral("sent"));
  const QString hr = postfix.address(QStringLiteral("hr"));
  // The bounce goes to hr, the sender. Waiting for an empty queue as well makes sure Postfix has
  // finished with the original mail before the inbox is read.
  QVERIFY(postfix.waitForMessages(hr, 1));
  QVERIFY(postfix.waitForEmptyQueue());

  const QJsonArray inbox = readInbox(dovecot, hr);
  QCOMPARE(inbox.size(), 1);
  const QJsonObject bounce = inbox[0].toObject();
  qInfo("Bounce: %s", QJsonDocument(bounce).toJson(QJsonDocument::Compact).constData());
  // A delivery status notification is expected: a multipart/report of type delivery-status that
  // carries the Message-ID of the returned mail. It must list one recipient, whose final recipient
  // is "rfc822; " followed by the address, with action failed and status 5.1.1.
  QCOMPARE(bounce.value(QStringLiteral("content_type")).toString(),
           QStringLiteral("multipart/report"));
  QCOMPARE(bounce.value(QStringLiteral("report_type")).toString(),
           QStringLiteral("delivery-status"));
  QCOMPARE(bounce.value(QStringLiteral("returned_message_id")).toString(),
           QStringLiteral("<slip-2@korvane.test>"));
  const QJsonArray recipients = bounce.value(QStringLiteral("dsn")).toArray();
  QCOMPARE(recipients.size(), 1);
  const QJsonObject failed = recipients[0].toObject();
  QCOMPARE(failed.value(QStringLiteral("final_recipient")).toString(),
           QStringLiteral("rfc822; ") + stranger);
  QCOMPARE(failed.value(QStringLiteral("action")).toString(), QStringLiteral("failed"));
  QCOMPARE(failed.value(QStringLiteral("status")).toString(), QStringLiteral("5.1.1"));
}

// Each row sets one of the three limits to 2 and the other two to 0. The test expects the first
// two sends to succeed under those settings, so only the third is refused. That refusal must come
// at the given stage, with the given reply start, and with the given text in the Postfix log.
void TestMailFixtures::throttlesRapidSends_data() {
  QTest::addColumn<int>("messages");
  QTest::addColumn<int>("connections");
  QTest::addColumn<int>("recipients");
  QTest::addColumn<QString>("stage");
  QTest::addColumn<QString>("replyStart");
  QTest::addColumn<QString>("logged");
  QTest::newRow("messages") << 2 << 0 << 0 << "mail"
                            << "450 4.7.1 Error: too much mail from 127.0.0.1"
                            << "Message delivery request rate limit exceeded";
  QTest::newRow("connections") << 0 << 2 << 0 << "connect"
                               << "421 4.7.0 mail.korvane.test Error: too many connections from "
                                  "127.0.0.1"
                               << "Connection rate limit exceeded";
  QTest::newRow("recipients") << 0 << 0 << 2 << "rcpt"
                              << "450 4.7.1 Error: too many recipients from 127.0.0.1"
                              << "Recipient address rate limit exceeded";
}

void TestMailFixtures::throttlesRapidSends() {
  QFETCH(int, messages);
  QFETCH(int, connections);
  QFETCH(int, recipients);
  QFETCH(QString, stage);
  QFETCH(QString, replyStart);
  QFETCH(QString, logged);
  PostfixServer postfix;
  PostfixServer::Options options;
  options.messageRateLimit = messages;
  options.connectionRateLimit = connections;
  options.recipientRateLimit = recipients;
  QVERIFY(postfix.start(options));

  // Three mails, each over its own connection. For example, in the "connections" row the third
  // connection is answered at once with 421, so its stage is "connect".
  const QList<QJsonObject> results = send(postfix, postfix.address(QStringLiteral("alice")), {}, 3);
  QCOMPARE(results.size(), 3);
  QCOMPARE(results[0].value(QStringLiteral("stage")).toString(), QStringLiteral("sent"));
  QCOMPARE(results[1].value(QStringLiteral("stage")).toString(), QStringLiteral("sent"));
  const QString reply = results[2].value(QStringLiteral("reply")).toString();
  qInfo("Postfix: %s", qPrintable(reply));
  QCOMPARE(results[2].value(QStringLiteral("stage")).toString(), stage);
  QVERIFY2(reply.startsWith(replyStart), qPrintable(reply));
  // smtpd hands its lines to Postfix's own log daemon, which may write them after the reply.
  QTRY_VERIFY2_WITH_TIMEOUT(postfix.log().contains(logged), qPrintable(postfix.log()), 10000);
}

// Two mails are sent to bob, and their stored bytes are snapshotted. The mailbox is then read
// twice, once over IMAPS and once over STARTTLS. The two JSON results must be equal, including
// uids and flags, and no message may carry \Seen. The stored bytes must be unchanged at the end.
// If the first read had marked the messages read, the second would show \Seen.
void TestMailFixtures::peekLeavesTheMailboxUnchanged() {
  const QString bob = postfix_->address(QStringLiteral("bob"));
  const QList<QJsonObject> results = send(*postfix_, bob, loginAsHr(), 2);
  QCOMPARE(results.size(), 2);
  QVERIFY(postfix_->waitForMessages(bob, 2));
  const QList<QByteArray> stored = postfix_->deliveredMessages(bob);

  const QJsonArray first = readInbox(*dovecot_, bob);
  const QJsonArray second = readInbox(*dovecot_, bob, true);
  QCOMPARE(first.size(), 2);
  QCOMPARE(second, first);  // the same messages, uids and flags
  for (const QJsonValue &message : second) {
    QVERIFY(!message.toObject()
                 .value(QStringLiteral("flags"))
                 .toArray()
                 .contains(QStringLiteral("\\Seen")));
  }
  QCOMPARE(postfix_->deliveredMessages(bob), stored);
}

// clock.restart returns the time since the last start and resets the timer, so each interval is
// timed on its own. The master pids serve as the process group ids to check. After both stops,
// neither group may have a live process, and WaitForListening must report neither port as
// listening.
void TestMailFixtures::stopsEveryProcessItStarted() {
  PostfixServer postfix;
  DovecotServer dovecot;
  QElapsedTimer clock;
  clock.start();
  QVERIFY(dovecot.start(dovecotFor(postfix)));
  const qint64 dovecotStart = clock.restart();
  QVERIFY(postfix.start());
  const qint64 postfixStart = clock.restart();
  const qint64 postfixGroup = postfix.masterPid();
  const qint64 dovecotGroup = dovecot.masterPid();
  QVERIFY(!LiveProcessesInGroup(postfixGroup).isEmpty());
  QVERIFY(!LiveProcessesInGroup(dovecotGroup).isEmpty());

  // This restart drops the time spent in the checks above, so only the stops are timed. Postfix is
  // stopped first, the reverse of the start order.
  clock.restart();
  postfix.stop();
  const qint64 postfixStop = clock.restart();
  dovecot.stop();
  const qint64 dovecotStop = clock.elapsed();
  qInfo(
      "Postfix started in %lld ms, stopped in %lld ms; Dovecot started in %lld ms, stopped in "
      "%lld ms",
      postfixStart, postfixStop, dovecotStart, dovecotStop);
  QCOMPARE(LiveProcessesInGroup(postfixGroup), QList<qint64>());
  QCOMPARE(LiveProcessesInGroup(dovecotGroup), QList<qint64>());
  QVERIFY(!WaitForListening(postfix.port(), 0));
  QVERIFY(!WaitForListening(dovecot.imapsPort(), 0));
}

QTEST_GUILESS_MAIN(TestMailFixtures)
#include "tst_mail_fixtures.moc"
