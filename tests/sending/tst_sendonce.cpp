// Each payslip once, in korvane-cli send and the send window alike: a pass starts only when the
// database can record its outcome (no mail goes out that a later pass would send again), it
// waits out another program's short write lock, and one pass at a time uses a program folder.
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "SendFixture.h"
#include "app/Application.h"
#include "data/Data.h"
#include "sending/UfrmSend.h"
#include "support/CliRun.h"
#include "support/ReadOnlyFile.h"
#include "support/SmtpTestServer.h"
#include "support/TestDatabase.h"
#include "support/TestPaths.h"
#include "support/TestRequirement.h"
#include "support/WindowTestCase.h"

using namespace SendFixture;

namespace {
const QStringList kThree = {"a@example.com", "b@example.com", "c@example.com"};

// Another program in a write transaction on payslip.mdb: it changes a row (so that a snapshot
// read before goes stale) and commits after the given time.
class WriteLockHolder {
 public:
  ~WriteLockHolder() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  bool start(const QString &database, double seconds) {
    static const char *const script =
        "import sqlite3, sys, time\n"
        "c = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=30)\n"
        "c.execute('BEGIN IMMEDIATE')\n"
        "c.execute('update smtp_server set port=port')\n"
        "print('locked', flush=True)\n"
        "time.sleep(float(sys.argv[2]))\n"
        "c.execute('COMMIT')\n";
    process_.start(SystemPython(), {QStringLiteral("-c"), QString::fromLatin1(script), database,
                                    QString::number(seconds)});
    QByteArray out;
    const bool answered = QTest::qWaitFor(
        [&] {
          process_.waitForReadyRead(10);
          out += process_.readAllStandardOutput();
          return out.contains("locked") || process_.state() == QProcess::NotRunning;
        },
        10000);
    if (!answered || !out.contains("locked"))
      qWarning("lock holder: %s", process_.readAllStandardError().constData());
    return out.contains("locked");
  }
  // True when it held the lock to the end and committed.
  bool finished() {
    // waitForFinished() is false for a process that has finished already.
    if (process_.state() != QProcess::NotRunning) process_.waitForFinished(30000);
    const bool ok = process_.state() == QProcess::NotRunning &&
                    process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    if (!ok) qWarning("lock holder: %s", process_.readAllStandardError().constData());
    return ok;
  }

 private:
  QProcess process_;
};

// How often each recipient got a mail.
QMap<QString, int> deliveries(const SmtpTestServer &server) {
  QMap<QString, int> out;
  for (const QJsonObject &r : server.received()) ++out[r.value("to").toString()];
  return out;
}

QMap<QString, int> once(const QStringList &addresses) {
  QMap<QString, int> out;
  for (const QString &a : addresses) out[a] = 1;
  return out;
}

QStringList sendArgs(const TestProgramFolder &folder, int account) {
  return {"send",       "--folder", folder.path(), "--account", QString::number(account),
          "--interval", "0",        "--pause",     "0"};
}

QString readOnlyMessage(const QString &file) {
  return QStringLiteral("数据库文件不能写入：") + file +
         QStringLiteral("，请检查该文件的写入权限。");
}

QString lockMessage(qint64 pid) {
  return QStringLiteral("另一个发送过程正在使用此文件夹（进程号%1），请等它结束后再发送。")
      .arg(pid);
}

// The send window on the test's folder, with rotation over the accounts and no waits.
struct Window {
  QPointer<TFormSend> form = new TFormSend;
  Window() {
    form->show();
    form->findChild<QCheckBox *>(QStringLiteral("CheckBoxInTurn"))->setChecked(true);
    form->findChild<QSpinBox *>(QStringLiteral("EditInteval"))->setValue(0);
    form->findChild<QComboBox *>(QStringLiteral("ComboBoxWait"))->setEditText(QStringLiteral("0"));
  }
  ~Window() { delete form.data(); }
  void clickSend() {
    QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("ButtonSend")), Qt::LeftButton);
  }
  bool waitForIdle() {
    return QTest::qWaitFor([this] { return !form->isSending(); }, 60000);
  }
};
}  // namespace

class TestSendOnce : public WindowTestCase {
  Q_OBJECT

 private slots:

  void cliRefusesADatabaseItCannotWrite_data();
  void cliRefusesADatabaseItCannotWrite();
  void windowRefusesADatabaseItCannotWrite();
  void cliWaitsOutAShortWriteLock();
  void windowWaitsOutAShortWriteLock();
  void twoCliPassesOnOneFolder();
  void cliRefusedWhileTheWindowSends();
  void windowRefusedWhileTheCliSends();
};

// Run after run, nothing is mailed while payslip.mdb or one of its side files is read-only, and
// the message names the file at fault.
void TestSendOnce::cliRefusesADatabaseItCannotWrite_data() {
  QTest::addColumn<QString>("file");
  QTest::newRow("payslip.mdb") << "payslip.mdb";
  QTest::newRow("the -wal file") << "payslip.mdb-wal";
  QTest::newRow("the -shm file") << "payslip.mdb-shm";
}

void TestSendOnce::cliRefusesADatabaseItCannotWrite() {
  QFETCH(QString, file);
  SmtpTestServer server;
  QVERIFY(server.start());
  const int account = addAccount("公司", server.host(), server.port());
  addPayslips(kThree);
  // SQLite gives an empty side file back its mode when its owner opens it: the log holds the
  // new rows, as it does while a program runs.
  QVERIFY(QFileInfo(folder_->file("payslip.mdb-wal")).size() > 0);
  ReadOnlyFile readOnly(folder_->file(file));
  if (!readOnly.ok()) KORVANE_REQUIRE(readOnly.error());
  for (int run = 1; run <= 3; ++run) {
    const CliRun refused = RunCli(sendArgs(*folder_, account));
    QCOMPARE(refused.status, 2);
    QCOMPARE(refused.errText().trimmed(), readOnlyMessage(folder_->file(file)));
    QCOMPARE(refused.out, QByteArray());
  }
  QVERIFY(server.received().isEmpty());
  QCOMPARE(sendStatuses(), QList<bool>(3, false));
  QVERIFY(archive().isEmpty());
}

void TestSendOnce::windowRefusesADatabaseItCannotWrite() {
  SmtpTestServer server;
  QVERIFY(server.start());
  addAccount("公司", server.host(), server.port());
  addPayslips(kThree);
  ReadOnlyFile readOnly(folder_->file("payslip.mdb-shm"));
  if (!readOnly.ok()) KORVANE_REQUIRE(readOnly.error());
  Window w;
  w.clickSend();
  QVERIFY(w.waitForIdle());
  QCOMPARE(ui_->messages(), QStringList{readOnlyMessage(folder_->file("payslip.mdb-shm"))});
  QVERIFY(server.received().isEmpty());
  QCOMPARE(sendStatuses(), QList<bool>(3, false));
  // The window is ready for another try.
  QVERIFY(w.form->findChild<QPushButton *>(QStringLiteral("ButtonSend"))->isEnabled());
}

// Another program holds a write transaction for 3 s as the pass starts: the pass waits for it
// and then mails every payslip once.
void TestSendOnce::cliWaitsOutAShortWriteLock() {
  SmtpTestServer server;
  QVERIFY(server.start());
  const int account = addAccount("公司", server.host(), server.port());
  addPayslips(kThree);
  WriteLockHolder holder;
  QVERIFY(holder.start(folder_->file("payslip.mdb"), 3));
  const CliRun run = RunCli(sendArgs(*folder_, account));
  QCOMPARE(run.errText(), QString());
  QCOMPARE(run.status, 0);
  QVERIFY(holder.finished());
  QCOMPARE(deliveries(server), once(kThree));
  QCOMPARE(sendStatuses(), QList<bool>(3, true));
  QCOMPARE(archive().size(), 3);
}

void TestSendOnce::windowWaitsOutAShortWriteLock() {
  SmtpTestServer server;
  QVERIFY(server.start());
  addAccount("公司", server.host(), server.port());
  addPayslips(kThree);
  Window w;
  WriteLockHolder holder;
  QVERIFY(holder.start(folder_->file("payslip.mdb"), 3));
  w.clickSend();
  QVERIFY(w.waitForIdle());
  QVERIFY(holder.finished());
  QCOMPARE(ui_->messages(), QStringList{"发送完毕!共发送3条"});
  QCOMPARE(deliveries(server), once(kThree));
  QCOMPARE(sendStatuses(), QList<bool>(3, true));
}

// Two passes started half a second apart on one folder: the second is refused with the first
// one's process id, and no employee gets a payslip twice.
void TestSendOnce::twoCliPassesOnOneFolder() {
  SmtpTestServer slow;
  SmtpTestServer::Options options;
  options.dataDelayMs = 300;
  QVERIFY(slow.start(options));
  const int account = addAccount("公司", slow.host(), slow.port());
  const QStringList five = {"a@example.com", "b@example.com", "c@example.com", "d@example.com",
                            "e@example.com"};
  addPayslips(five);
  QProcess first;
  first.start(CliProgram(), sendArgs(*folder_, account));
  QVERIFY(first.waitForStarted());
  QTest::qWait(500);
  QCOMPARE(first.state(), QProcess::Running);
  const CliRun second = RunCli(sendArgs(*folder_, account));
  QCOMPARE(second.status, 2);
  QCOMPARE(second.errText().trimmed(), lockMessage(first.processId()));
  QVERIFY(first.waitForFinished(60000));
  QCOMPARE(first.exitCode(), 0);
  QCOMPARE(deliveries(slow), once(five));

  // The folder is free again: a third run finds nothing left to send.
  const CliRun third = RunCli(sendArgs(*folder_, account));
  QCOMPARE(third.status, 0);
  QCOMPARE(third.outText(), QStringLiteral("没有尚未发送的工资条，无需发送！\n"));
}

void TestSendOnce::cliRefusedWhileTheWindowSends() {
  SmtpTestServer slow;
  SmtpTestServer::Options options;
  options.dataDelayMs = 300;
  QVERIFY(slow.start(options));
  const int account = addAccount("公司", slow.host(), slow.port());
  addPayslips(kThree);
  Window w;
  w.clickSend();
  QVERIFY(w.form->isSending());
  const CliRun refused = RunCli(sendArgs(*folder_, account));
  QCOMPARE(refused.status, 2);
  QCOMPARE(refused.errText().trimmed(), lockMessage(QCoreApplication::applicationPid()));
  QVERIFY(w.waitForIdle());
  QCOMPARE(deliveries(slow), once(kThree));
}

void TestSendOnce::windowRefusedWhileTheCliSends() {
  SmtpTestServer slow;
  SmtpTestServer::Options options;
  options.dataDelayMs = 300;
  QVERIFY(slow.start(options));
  const int account = addAccount("公司", slow.host(), slow.port());
  addPayslips(kThree);
  Window w;  // its list read before the other pass starts
  QProcess cli;
  cli.start(CliProgram(), sendArgs(*folder_, account));
  QVERIFY(cli.waitForStarted());
  QVERIFY(QTest::qWaitFor([&] { return !slow.received().isEmpty(); }, 30000));
  w.clickSend();
  QVERIFY(w.waitForIdle());
  QCOMPARE(ui_->messages(), QStringList{lockMessage(cli.processId())});
  QVERIFY(cli.waitForFinished(60000));
  QCOMPARE(cli.exitCode(), 0);
  // Sent again from the window's old list, each row is read first: nothing goes out twice.
  ui_->clear();
  w.clickSend();
  QVERIFY(w.waitForIdle());
  QCOMPARE(deliveries(slow), once(kThree));
  QCOMPARE(ui_->messages(), QStringList{"发送完毕!共发送0条"});
}

int main(int argc, char *argv[]) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  TestSendOnce test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_sendonce.moc"
