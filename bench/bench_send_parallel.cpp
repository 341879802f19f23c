// The time a batch takes with its pacing, one account after the other against accounts side by
// side ("多个账户同时发送"), measured in the same run:
//   1. 1,000 payslips over 5 accounts at a 7-second interval in simulated time (every mail
//      accepted at once, the waits counted, not waited); goal: under 25 minutes.
//   2. 30 payslips over 3 accounts at a 1-second interval in real time, to a loopback aiosmtpd
//      sink, against the same batch through one account; goal: about a third.
//   3. Mails per second to the same sink, the database on disk, no pacing: a relay account (one
//      connection for a hundred mails) against one connection per mail.
//
//   build/bench/bench_send_parallel [--mails N] [--accounts A] [--interval S]
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "data/Clock.h"
#include "data/Data.h"
#include "data/SqlText.h"
#include "mailservers/AccountOptions.h"
#include "sending/MailTransport.h"
#include "sending/PayslipList.h"
#include "sending/SendEngine.h"
#include "sending/SendPacer.h"

namespace {
// Time moves only when the engine waits.
class SimulatedClock : public Clock {
 public:
  QDateTime time = QDateTime(QDate(2026, 11, 30), QTime(9, 0));
  QDateTime now() const override { return time; }
  void sleepMs(int milliseconds) override { time = time.addMSecs(milliseconds); }
  int randomBelow(int) override { return 0; }
};

// Every mail accepted at once.
class AcceptingTransport : public MailTransport {
 public:
  void send(const MimeMessage &, const SmtpAccount &, Done done) override {
    done(true, QStringLiteral("250 OK"));
  }
};

bool prepare(DbConnection &connection, const QString &folder, int mails, int accounts, quint16 port,
             QString &error) {
  if (!OpenPayslipDatabase(connection, folder, error)) return false;
  DbQuery query(connection);
  if (!SqlExec(QStringLiteral("delete from payslip"), query, error) ||
      !SqlExec(QStringLiteral("delete from smtp_server"), query, error) ||
      !SqlExec(QStringLiteral("BEGIN"), query, error))
    return false;
  for (int n = 1; n <= mails; ++n) {
    if (!SqlExec(QStringLiteral("insert into payslip(f2,email_address,html_str) values('员工%1',"
                                "'employee%1@example.com','<p>工资条 %1</p>')")
                     .arg(n),
                 query, error))
      return false;
  }
  for (int a = 1; a <= accounts; ++a) {
    if (!SqlExec(QStringLiteral("insert into smtp_server(server_name,host,username,pwd,port,login,"
                                "emailaddress) values('账户%1','127.0.0.1','','',%2,false,"
                                "'hr%1@example.com')")
                     .arg(a)
                     .arg(port),
                 query, error))
      return false;
  }
  return SqlExec(QStringLiteral("COMMIT"), query, error);
}

SendOptions optionsFor(int interval, bool inTurn, bool parallel) {
  SendOptions o;
  o.sendInterval = interval;
  o.inTurn = inTurn;
  o.parallel = parallel;
  o.serverId = 1;
  o.afterSendCnt = 1000000;  // the long pause off: the interval alone
  o.emailTitle = QStringLiteral("11月工资条");
  return o;
}

// One pass; the seconds it took on the given clock (simulated or real).
double runPass(DbConnection &connection, Clock &clock, MailTransport &transport, SendPacer &pacer,
               const SendOptions &options, int &sent) {
  DbQuery query(connection);
  QString error;
  query.exec(QStringLiteral("update payslip set send_status=false"), error);
  PayslipList list;
  if (!list.open(query, error)) return -1;
  list.selectUnsent();
  query.close();
  SendEngine engine(connection, clock, transport, pacer);
  SendPassResult result;
  bool done = false;
  QObject::connect(&engine, &SendEngine::finished, [&](const SendPassResult &r) {
    result = r;
    done = true;
  });
  const QDateTime start = clock.now();
  QElapsedTimer wall;
  wall.start();
  engine.start(list, options);
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  sent = result.sent;
  return &clock == &Clock::instance() ? wall.elapsed() / 1000.0
                                      : start.msecsTo(clock.now()) / 1000.0;
}
}  // namespace

int main(int argc, char *argv[]) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addOption({"mails", "payslips in the simulated batch", "N", "1000"});
  parser.addOption({"accounts", "accounts in the simulated batch", "A", "5"});
  parser.addOption({"interval", "seconds after every mail, simulated", "S", "7"});
  parser.process(app);
  const int mails = qMax(1, parser.value("mails").toInt());
  const int accounts = qMax(1, parser.value("accounts").toInt());
  const int interval = qMax(0, parser.value("interval").toInt());

  QTemporaryDir scratch;
  const QString folder = scratch.path() + QLatin1Char('/');
  DbConnection connection;
  QString error;
  if (!prepare(connection, folder, mails, accounts, 25, error)) {
    std::fprintf(stderr, "database: %s\n", qPrintable(error));
    return 1;
  }
  SimulatedClock simulated;
  AcceptingTransport accepting;
  ClockPacer simulatedWaits(simulated);
  int sent = 0;
  const double one = runPass(connection, simulated, accepting, simulatedWaits,
                             optionsFor(interval, true, false), sent);
  const double side = runPass(connection, simulated, accepting, simulatedWaits,
                              optionsFor(interval, true, true), sent);
  std::printf("%d payslips, %d accounts, %d s interval, simulated time:\n", mails, accounts,
              interval);
  std::printf("  one account after the other: %6.1f min\n", one / 60);
  std::printf("  side by side:                 %6.1f min  (goal < 25 min; %d sent)\n", side / 60,
              sent);

  // Real time, a real SMTP session per mail.
  QProcess sink;
  sink.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  sink.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral(KORVANE_SOURCE_DIR "/tests/support/smtp_server.py"), "--dir",
              scratch.filePath("sink"), "--discard"});
  QByteArray out;
  while (!out.contains('\n') && sink.waitForReadyRead(20000)) out += sink.readAllStandardOutput();
  if (!out.startsWith("LISTENING ")) {
    std::fprintf(stderr, "the aiosmtpd sink did not start\n");
    return 1;
  }
  const quint16 port = static_cast<quint16>(out.mid(10).trimmed().toUInt());
  DbConnection real;
  QTemporaryDir realFolder;
  if (!prepare(real, realFolder.path() + QLatin1Char('/'), 30, 3, port, error)) {
    std::fprintf(stderr, "database: %s\n", qPrintable(error));
    return 1;
  }
  ThreadedMailTransport threaded(Clock::instance());
  TimerPacer timers;
  const double single =
      runPass(real, Clock::instance(), threaded, timers, optionsFor(1, false, false), sent);
  const int singleSent = sent;
  const double three =
      runPass(real, Clock::instance(), threaded, timers, optionsFor(1, true, true), sent);
  std::printf("30 payslips, 1 s interval, real time to a loopback aiosmtpd sink:\n");
  std::printf("  one account:            %5.1f s (%d sent)\n", single, singleSent);
  std::printf("  3 accounts side by side: %5.1f s (%d sent; %.2f of one account, goal ~0.33)\n",
              three, sent, three / single);

  // Relay against one connection per mail, alternating, on disk.
  DbConnection disk;
  QTemporaryDir diskFolder;
  const int relayMails = 300;
  if (!prepare(disk, diskFolder.path() + QLatin1Char('/'), relayMails, 1, port, error)) {
    std::fprintf(stderr, "database: %s\n", qPrintable(error));
    return 1;
  }
  DirectMailTransport direct(Clock::instance());
  ClockPacer noWait(Clock::instance());
  double perMail[2] = {0, 0};
  for (int round = 0; round < 2; ++round) {
    for (const bool relay : {false, true}) {
      DbQuery q(disk);
      AccountOptions accountOptions;
      accountOptions.relay = relay;
      SaveAccountOptions(q, 1, accountOptions, error);
      const double seconds =
          runPass(disk, Clock::instance(), direct, noWait, optionsFor(0, false, false), sent);
      perMail[relay] += sent / seconds / 2;
    }
  }
  std::printf("%d payslips, no pacing, payslip.mdb on disk, loopback aiosmtpd sink:\n", relayMails);
  std::printf("  one connection per mail: %6.0f mails/s\n", perMail[0]);
  std::printf("  relay account:           %6.0f mails/s (%.2f times)\n", perMail[1],
              perMail[1] / perMail[0]);
  sink.kill();
  sink.waitForFinished();
  return 0;
}
