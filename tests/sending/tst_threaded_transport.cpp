/*
 * Tests ThreadedMailTransport against a local SMTP test server. The first case queues two sends
 * back to back and requires three things: each callback reports success, each runs on the test's
 * own thread, and the server records both mails. The second case destroys the transport while the
 * server is still delaying its replies, then pumps events to show that the callback never runs.
 */
#include <QJsonObject>
#include <QTest>
#include <QThread>
#include <memory>

#include "data/Clock.h"
#include "sending/MailTransport.h"
#include "support/SmtpTestServer.h"

namespace {
// Builds an HTML message in UTF-8 with one recipient, which is set from text through
// setRecipientsText.
MimeMessage mailTo(const QString &address) {
  MimeMessage message;
  message.ContentType = QStringLiteral("text/html");
  message.CharSet = QStringLiteral("UTF-8");
  message.Subject = QStringLiteral("五月工资条");
  message.From = QStringLiteral("hr@example.com");
  message.setRecipientsText(address);
  message.Body << QStringLiteral("<p>工资</p>");
  return message;
}

// Points the account at the test server with login off, so the session needs no credentials.
SmtpAccount accountOf(const SmtpTestServer &server) {
  SmtpAccount account;
  account.host = server.host();
  account.port = server.port();
  account.login = false;
  return account;
}
}  // namespace

// The session thread of the send window: results come back on the calling thread, and a
// transport that goes while a session may run ends its thread without delivering a result.
class TestThreadedTransport : public QObject {
  Q_OBJECT

 private slots:
  void resultsArriveOnTheCallingThread() {
    SmtpTestServer server;
    QVERIFY(server.start());
    Clock clock;
    ThreadedMailTransport transport(clock);
    QList<bool> results;
    QList<QThread *> threads;
    for (const QString &to : {QStringLiteral("a@example.com"), QStringLiteral("b@example.com")}) {
      // The callback captures the locals by reference; the wait below keeps this frame alive until
      // both results have been recorded.
      transport.send(mailTo(to), accountOf(server), [&](bool sent, const QString &error) {
        results << sent;
        threads << QThread::currentThread();
        if (!sent) qWarning("%s", qPrintable(error));
      });
    }
    // qWaitFor runs the event loop for up to 20 seconds, which is what lets results sent back from
    // the session thread be delivered.
    QVERIFY(QTest::qWaitFor([&] { return results.size() == 2; }, 20000));
    QCOMPARE(results, (QList<bool>{true, true}));
    // Both entries must equal the test thread, so neither callback may be called from the worker
    // thread.
    QCOMPARE(threads, (QList<QThread *>{QThread::currentThread(), QThread::currentThread()}));
    QCOMPARE(server.received().size(), 2);
  }

  void goingAwayDeliversNothing() {
    SmtpTestServer server;
    // Each server reply is delayed 200 ms so that a session is still running when the transport is
    // destroyed.
    QVERIFY(server.start({.replyDelayMs = 200}));
    Clock clock;
    SmtpPolicy policy;
    // A 5000 ms read timeout is far longer than the reply delay, so the session cannot end by
    // timeout before the transport goes.
    policy.readTimeoutMs = 5000;
    bool delivered = false;
    {
      // Owned inside the inner block so that leaving the block destroys the transport right after
      // send returns.
      auto transport = std::make_unique<ThreadedMailTransport>(clock, policy);
      transport->send(mailTo(QStringLiteral("a@example.com")), accountOf(server),
                      [&](bool, const QString &) { delivered = true; });
    }
    // Runs any queued events; a callback left pending by the destruction would run here and set
    // delivered.
    QCoreApplication::processEvents();
    QVERIFY(!delivered);
  }
};

QTEST_GUILESS_MAIN(TestThreadedTransport)
#include "tst_threaded_transport.moc"
