/*
 * Tests relay accounts, an account's own certificate file and the command-line options that set
 * both. Pass drives a SendEngine in-process: a RecordingClock and ClockPacer record each wait
 * instead of sleeping, while DirectMailTransport makes real SMTP sessions to an SmtpTestServer.
 * setOptions stores an account's AccountOptions before a pass lists its rows. peerPorts turns the
 * server's record into one client port per mail, so equal ports mean one shared connection.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "SendFixture.h"
#include "data/Data.h"
#include "mailservers/AccountOptions.h"
#include "sending/MailTransport.h"
#include "sending/PayslipList.h"
#include "sending/SendEngine.h"
#include "sending/SendPacer.h"
#include "support/CliRun.h"
#include "support/SmtpTestServer.h"
#include "support/TestDatabase.h"

using namespace SendFixture;

namespace {
// Build it only after the test folder is open, since the engine takes the database connection when
// it is constructed; the listener is attached before any start so no event is missed.
struct Pass {
  RecordingClock clock;
  DirectMailTransport transport{clock};
  ClockPacer pacer{clock};
  SendEngine engine{DataModule1->ADOConnectionAccess, clock, transport, pacer};
  PayslipList list;
  EngineEvents seen;
  Pass() { seen.listen(engine); }
  // Lists only the unsent rows and starts on the given account; a start that is not Started fails
  // the calling test.
  void run(int serverId) {
    QString error;
    QVERIFY2(list.open(DataModule1->ADOQueryAccessComm, error), qPrintable(error));
    list.selectUnsent();
    SendOptions options;
    options.serverId = serverId;
    // A 7 s interval would show up in clock.waitsMs for an ordinary account, which is how the
    // relay test proves pacing is skipped.
    options.sendInterval = 7;
    options.emailTitle = QStringLiteral("11月工资条");
    QCOMPARE(engine.start(list, options), SendEngine::Start::Started);
  }
};

// An empty caFile stores no certificate file; a failed save fails the test with the returned error
// text.
void setOptions(int serverId, bool relay, const QString &caFile = QString()) {
  AccountOptions options;
  options.relay = relay;
  options.caFile = caFile;
  QString error;
  QVERIFY2(SaveAccountOptions(DataModule1->ADOQueryAccessComm, serverId, options, error),
           qPrintable(error));
}

// The client port of each received mail: one per connection.
QList<int> peerPorts(const SmtpTestServer &server) {
  QList<int> ports;
  for (const QJsonObject &mail : server.received())
    ports << mail.value("peer").toArray().at(1).toInt();
  return ports;
}
}  // namespace

// Relay accounts and an account's own certificate file.
class TestSendRelay : public QObject {
  Q_OBJECT

 private slots:
  void relaySharesOneConnection();
  void certificateFileIsTrusted();
  void commandLine();
};

void TestSendRelay::relaySharesOneConnection() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  SmtpTestServer server;
  QVERIFY(server.start());
  const int relay = addAccount(QStringLiteral("公司"), server.host(), server.port());
  setOptions(relay, true);
  QStringList addresses;
  // 105 mails: 100 on a first session and the remaining 5 on a second.
  for (int i = 1; i <= 105; ++i) addresses << QStringLiteral("p%1@example.com").arg(i);
  addPayslips(addresses);
  Pass pass;
  pass.run(relay);
  QCOMPARE(pass.seen.sent, 105);
  // No pacing of the window for a relay; a new session after a hundred mails.
  QVERIFY(pass.clock.waitsMs.isEmpty());
  const QList<int> ports = peerPorts(server);
  QCOMPARE(ports.size(), 105);
  // The first 100 mails share one port, the last 5 share another, and the two differ (ports.at(0)
  // vs ports.at(100)).
  QCOMPARE(QSet<int>(ports.begin(), ports.begin() + 100).size(), 1);
  QCOMPARE(QSet<int>(ports.begin() + 100, ports.end()).size(), 1);
  QVERIFY(ports.at(0) != ports.at(100));
}

void TestSendRelay::certificateFileIsTrusted() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  SmtpTestServer server;
  SmtpTestServer::Options options;
  options.tls = SmtpTestServer::Tls::StartTls;
  QVERIFY(server.start(options));
  const int account = addAccount(QStringLiteral("公司"), server.host(), server.port());
  addPayslips({"a@example.com"});
  {
    // Scoped so the untrusted pass and its engine are gone before the trusted one opens the same
    // list.
    Pass untrusted;
    untrusted.run(account);
    QCOMPARE(untrusted.seen.failed, 1);
    QVERIFY2(errorTexts().at(0).contains(QStringLiteral("certificate")),
             qPrintable(errorTexts().at(0)));
  }
  // Not a relay, but trusting the server's own certificate, so STARTTLS can succeed.
  setOptions(account, false, server.certificatePath());
  Pass trusted;
  trusted.run(account);
  QCOMPARE(trusted.seen.sent, 1);
  QCOMPARE(server.received().size(), 1);
  QVERIFY(server.received().at(0).value("tls").toBool());
}

void TestSendRelay::commandLine() {
  QTemporaryDir dir;
  const QString folder = dir.path();
  const QString ca = dir.filePath("company-ca.pem");
  QFile file(ca);
  QVERIFY(file.open(QIODevice::WriteOnly));
  // An empty file is enough; only its existence is checked.
  file.close();
  QCOMPARE(
      RunCli({"account", "add", "--folder", folder, "--name", "relay", "--host", "10.0.0.5",
              "--port", "25", "--from", "hr@corp.cn", "--no-login", "--relay", "--ca-file", ca})
          .status,
      0);
  // account list prints a JSON array, one object per account.
  const QJsonObject account =
      QJsonDocument::fromJson(RunCli({"account", "list", "--folder", folder}).out)
          .array()
          .at(0)
          .toObject();
  QCOMPARE(account.value("relay").toBool(), true);
  QCOMPARE(account.value("ca_file").toString(), ca);
  // A --ca-file that does not exist makes account add fail with status 2.
  QCOMPARE(RunCli({"account", "add", "--folder", folder, "--name", "x", "--host", "h", "--port",
                   "25", "--from", "a@b.cn", "--ca-file", dir.filePath("missing.pem")})
               .status,
           2);
}

QTEST_GUILESS_MAIN(TestSendRelay)
#include "tst_sendrelay.moc"
