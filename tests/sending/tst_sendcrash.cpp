#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include "SendFixture.h"
#include "data/Data.h"
#include "sending/MassIni.h"
#include "support/CliRun.h"
#include "support/SmtpTestServer.h"
#include "support/TestDatabase.h"

using namespace SendFixture;

namespace {
QStringList delivered(const SmtpTestServer &server) {
  QStringList out;
  for (const QJsonObject &r : server.received()) out << r.value("to").toString();
  return out;
}

QSet<QString> sentAddresses() {
  QSet<QString> out;
  const QList<bool> statuses = sendStatuses();
  for (int i = 0; i < statuses.size(); ++i)
    if (statuses.at(i)) out << QStringLiteral("p%1@example.com").arg(i + 1);
  return out;
}
// What the kills of one batch came to, checked after each kill and at the end.
struct KillLedger {
  int unconfirmedBefore = 0;
  int inFlight = 0;  // mails the server had that no row recorded, summed over the kills
  int mostAtOneKill = 0;

  // After kill number `kill`: the database is sound, slip holds one row per row marked sent,
  // nothing reads as sent that the server did not receive, and the server holds at most one
  // mail per kill beyond the rows marked sent.
  void afterKill(const SmtpTestServer &server, int kill, const QString &where) {
    QCOMPARE(Scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
    const QSet<QString> sent = sentAddresses();
    QCOMPARE(static_cast<int>(archive().size()), static_cast<int>(sent.size()));
    const QStringList got = delivered(server);
    const QSet<QString> gotSet(got.cbegin(), got.cend());
    QVERIFY2(gotSet.contains(sent), qPrintable(where));
    const int unconfirmed = static_cast<int>(got.size() - sent.size());
    // A mail whose final "." was in the server's socket when the client died may be recorded
    // a moment after the kill, so one kill's mail can show up at the next check: the bound
    // holds over all kills so far.
    QVERIFY2(unconfirmed <= kill, qPrintable(where));
    mostAtOneKill = qMax(mostAtOneKill, unconfirmed - unconfirmedBefore);
    inFlight += unconfirmed - unconfirmedBefore;
    unconfirmedBefore = unconfirmed;
  }

  // After the run that finished the batch: everything delivered, and twice only what was in
  // flight at a kill.
  void atEnd(const SmtpTestServer &server, int mails, int kills) {
    QCOMPARE(Scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
    QCOMPARE(sendStatuses(), QList<bool>(mails, true));
    const QStringList slips = archive();
    QCOMPARE(static_cast<int>(QSet<QString>(slips.cbegin(), slips.cend()).size()), mails);
    QCOMPARE(static_cast<int>(slips.size()), mails);
    const QStringList got = delivered(server);
    const QSet<QString> gotSet(got.cbegin(), got.cend());
    QCOMPARE(static_cast<int>(gotSet.size()), mails);  // none lost
    const int duplicates = static_cast<int>(got.size()) - mails;
    QVERIFY(duplicates <= kills);
    QCOMPARE(duplicates, inFlight);
    qInfo(
        "%d kills in %d mails: %d mails lost, %d delivered twice (the mail in flight), at "
        "most %d found unconfirmed at one kill",
        kills, mails, mails - static_cast<int>(gotSet.size()), duplicates, mostAtOneKill);
  }
};

void addBatch(int mails) {
  QStringList addresses;
  for (int i = 1; i <= mails; ++i) addresses << QStringLiteral("p%1@example.com").arg(i);
  addPayslips(addresses);
}

// Each run a seed of its own for other kill points: KORVANE_CRASH_SEED=n.
quint32 seed() {
  return qEnvironmentVariableIsSet("KORVANE_CRASH_SEED")
             ? static_cast<quint32>(qEnvironmentVariableIntValue("KORVANE_CRASH_SEED"))
             : 20261211u;
}
}  // namespace

// korvane-cli send killed with SIGKILL again and again in a long batch: the database stays
// sound, nothing reads as sent that the server did not get, every kill sends at most the mail
// in flight twice, and the runs after the kills deliver everything.
class TestSendCrash : public QObject {
  Q_OBJECT

 private slots:
  void killedAtRandomPoints();
  void windowKilledAtRandomPoints();
  void windowKilledThenContinuedUnderItsSubject();
};

void TestSendCrash::killedAtRandomPoints() {
  constexpr int kMails = 200;
  constexpr int kKills = 20;
  const quint32 kSeed = seed();
  TestProgramFolder folder;
  QVERIFY(folder.open());
  SmtpTestServer slow;
  SmtpTestServer::Options options;
  options.dataDelayMs = 20;  // each message recorded, then confirmed this much later
  QVERIFY(slow.start(options));
  const int account = addAccount("公司", slow.host(), slow.port());
  addBatch(kMails);
  const QStringList send{
      "send",       "--folder", folder.path(), "--account", QString::number(account),
      "--interval", "0",        "--pause",     "0"};

  QRandomGenerator draw(kSeed);
  KillLedger ledger;
  for (int kill = 1; kill <= kKills; ++kill) {
    const int lines = static_cast<int>(draw.bounded(13));
    const int extraMs = static_cast<int>(draw.bounded(30));
    QProcess run;
    run.start(CliProgram(), send);
    QVERIFY(run.waitForStarted());
    QByteArray out;
    QVERIFY(QTest::qWaitFor(
        [&] {
          run.waitForReadyRead(10);
          out += run.readAllStandardOutput();
          return out.count('\n') >= lines || run.state() == QProcess::NotRunning;
        },
        30000));
    QTest::qWait(extraMs);
    run.kill();
    QVERIFY(run.waitForFinished(5000));
    QTest::qWait(50);  // what was in the server's socket is received
    ledger.afterKill(slow, kill,
                     QStringLiteral("kill %1 (seed %2, after %3 lines + %4 ms)")
                         .arg(kill)
                         .arg(kSeed)
                         .arg(lines)
                         .arg(extraMs));
    if (QTest::currentTestFailed()) return;
  }

  QProcess last;
  last.start(CliProgram(), send);
  QVERIFY(last.waitForFinished(60000));
  QCOMPARE(last.exitCode(), 0);
  ledger.atEnd(slow, kMails, kKills);
}

// The send window killed with the program: its sessions on their own thread, its waits on
// timers, the same guarantees.
void TestSendCrash::windowKilledAtRandomPoints() {
#ifndef KORVANE_SEND_WINDOW_RUNNER
  QSKIP("built without the windows");
#else
  constexpr int kMails = 40;
  constexpr int kKills = 5;
  const quint32 kSeed = seed() + 1;
  TestProgramFolder folder;
  QVERIFY(folder.open());
  SmtpTestServer slow;
  SmtpTestServer::Options options;
  options.dataDelayMs = 20;
  QVERIFY(slow.start(options));
  const int account = addAccount("公司", slow.host(), slow.port());
  addBatch(kMails);
  MassIniValues ini;
  ini.server = QString::number(account);
  ini.interval = QStringLiteral("0");
  ini.sendCnt = QStringLiteral("1000");
  ini.waitSecond = QStringLiteral("0");
  QString error;
  QVERIFY2(WriteMassIni(folder.path(), ini, error), qPrintable(error));

  // Headless, as the GUI tests run.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
  env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
             QStringLiteral("--disable-gpu --no-sandbox"));
  QRandomGenerator draw(kSeed);
  KillLedger ledger;
  for (int kill = 1; kill <= kKills; ++kill) {
    const int afterMs = static_cast<int>(draw.bounded(300));
    QProcess run;
    run.setProcessEnvironment(env);
    run.start(QStringLiteral(KORVANE_SEND_WINDOW_RUNNER), {folder.path()});
    QVERIFY(run.waitForStarted());
    QByteArray out;
    QVERIFY(QTest::qWaitFor(
        [&] {
          run.waitForReadyRead(10);
          out += run.readAllStandardOutput();
          return out.contains("sending") || run.state() == QProcess::NotRunning;
        },
        30000));
    QVERIFY2(run.state() == QProcess::Running, run.readAllStandardError().constData());
    QTest::qWait(afterMs);
    run.kill();
    QVERIFY(run.waitForFinished(5000));
    QTest::qWait(50);
    ledger.afterKill(
        slow, kill,
        QStringLiteral("window kill %1 (seed %2, after %3 ms)").arg(kill).arg(kSeed).arg(afterMs));
    if (QTest::currentTestFailed()) return;
  }

  QProcess last;
  last.setProcessEnvironment(env);
  last.start(QStringLiteral(KORVANE_SEND_WINDOW_RUNNER), {folder.path()});
  QVERIFY(last.waitForFinished(60000));
  QCOMPARE(last.exitCode(), 0);
  ledger.atEnd(slow, kMails, kKills);
#endif
}

// A December batch killed in the middle of its pass is continued (the send window opened on
// the folder, as "继续上次未完成发送" opens it) under December's subject, not under the
// November subject Mass.ini held before: the pass stored its options as it started.
void TestSendCrash::windowKilledThenContinuedUnderItsSubject() {
#ifndef KORVANE_SEND_WINDOW_RUNNER
  QSKIP("built without the windows");
#else
  constexpr int kMails = 10;
  TestProgramFolder folder;
  QVERIFY(folder.open());
  SmtpTestServer slow;
  SmtpTestServer::Options options;
  options.dataDelayMs = 100;
  QVERIFY(slow.start(options));
  const int account = addAccount("公司", slow.host(), slow.port());
  addBatch(kMails);
  MassIniValues november;
  november.server = QString::number(account);
  november.interval = QStringLiteral("0");
  november.waitSecond = QStringLiteral("0");
  november.title = QStringLiteral("十一月工资条");
  QString error;
  QVERIFY2(WriteMassIni(folder.path(), november, error), qPrintable(error));

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
  env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
             QStringLiteral("--disable-gpu --no-sandbox"));
  QProcess december;
  december.setProcessEnvironment(env);
  december.start(QStringLiteral(KORVANE_SEND_WINDOW_RUNNER),
                 {folder.path(), QStringLiteral("十二月工资条")});
  QVERIFY(december.waitForStarted());
  QVERIFY(QTest::qWaitFor([&] { return slow.received().size() >= 2; }, 30000));
  december.kill();
  QVERIFY(december.waitForFinished(5000));
  QVERIFY(sendStatuses().contains(false));

  QProcess continued;
  continued.setProcessEnvironment(env);
  continued.start(QStringLiteral(KORVANE_SEND_WINDOW_RUNNER), {folder.path()});
  QVERIFY(continued.waitForFinished(60000));
  QCOMPARE(continued.exitCode(), 0);
  QCOMPARE(sendStatuses(), QList<bool>(kMails, true));
  for (const QJsonObject &mail : slow.received())
    QCOMPARE(mail.value("subject").toString(), QStringLiteral("十二月工资条"));
#endif
}

QTEST_GUILESS_MAIN(TestSendCrash)
#include "tst_sendcrash.moc"
