// What every korvane-cli command asks of the arguments they share.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "mailservers/SmtpHostName.h"
#include "support/CliRun.h"
#include "support/HostTexts.h"
#include "support/TestPaths.h"

namespace {
QString workbook() { return SourceDir() + QStringLiteral("/resources/工资表样例.xls"); }
}  // namespace

class TestCliArguments : public QObject {
  Q_OBJECT

 private slots:
  // An empty --folder would pass for the current folder with some commands: every command
  // refuses it alike, before it touches anything.
  void emptyFolderIsRefused_data() {
    QTest::addColumn<QStringList>("args");
    const QString file = workbook();
    QTest::newRow("render") << QStringList{"render", file, "--sheet",  "1",
                                           "--row",  "3",  "--folder", ""};
    QTest::newRow("convert") << QStringList{"convert", file, "--folder", ""};
    QTest::newRow("convert, --folder=") << QStringList{"convert", file, "--folder="};
    QTest::newRow("send") << QStringList{"send", "--folder", "", "--dry-run"};
    QTest::newRow("account add") << QStringList{"account", "add", "--folder", "",
                                                "--name",  "n",   "--host",   "h",
                                                "--port",  "25",  "--from",   "a@b.cn"};
    QTest::newRow("account list") << QStringList{"account", "list", "--folder", ""};
    QTest::newRow("check") << QStringList{"check", "--folder", ""};
  }
  void emptyFolderIsRefused() {
    QFETCH(QStringList, args);
    const CliRun run = RunCli(args);
    QCOMPARE(run.status, 2);
    QVERIFY2(run.errText().contains(QStringLiteral("--folder needs a folder, not an empty text")),
             qPrintable(run.errText()));
    QCOMPARE(run.out, QByteArray());
  }

  // account add refuses what the account windows refuse as a server, with their reason, and
  // leaves the folder without a database.
  void accountHostForms_data() { HostTextRows("saved"); }
  void accountHostForms() {
    QFETCH(QString, host);
    QFETCH(bool, saved);
    QTemporaryDir dir;
    const CliRun run = RunCli({"account", "add", "--folder", dir.path(), "--name", "n", "--host",
                               host, "--port", "465", "--from", "hr@qq.com", "--no-login"});
    if (saved) {
      QCOMPARE(run.status, 0);
      const CliRun list = RunCli({"account", "list", "--folder", dir.path()});
      QVERIFY2(list.errText().isEmpty(), qPrintable(list.errText()));
      QVERIFY2(list.outText().contains(QStringLiteral("\"host\": \"%1\"").arg(host)),
               qPrintable(list.outText()));
      return;
    }
    QCOMPARE(run.status, 2);
    QCOMPARE(run.errText(), InvalidHostText(host) + QLatin1Char('\n'));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("payslip.mdb"))));
  }
};

QTEST_GUILESS_MAIN(TestCliArguments)
#include "tst_cli_arguments.moc"
