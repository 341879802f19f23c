// korvane-cli providers update against a real HTTP server on loopback and a real payslip.mdb.
#include <QTest>

#include "ProviderListFixture.h"
#include "support/CliRun.h"
#include "support/HttpTestServer.h"
#include "support/TestDatabase.h"

namespace {
// Plain provider fields in source order: name, SMTP host, port, login flag, type, domain, notes.
// row joins them with "|" to match DirectoryRows.
const QStringList kQq{"QQ邮箱", "smtp.qq.com", "465", "1", "1", "qq.com", "需使用授权码"};
const QStringList kCorp{"网易企业邮箱", "smtp.qiye.163.com", "465", "1", "2", "qiye.163.com",
                        "企业"};
// Put into the directory before each update, so a test can tell whether the update replaced it or
// kept it.
const QStringList kOld{"旧", "old.example", "25", "0", "1", "old.example", ""};
QString row(const QStringList &f) { return f.join(QLatin1Char('|')); }
}  // namespace

class TestProvidersCli : public QObject {
  Q_OBJECT

  HttpTestServer server_;
  // The exact bytes served, compared with the mass.txt the update writes into the folder.
  QByteArray list_;

 private slots:
  void initTestCase() {
    HttpTestServer::Options options;
    // Requests for this path answer 404, which gives the "no list" case.
    options.statuses = {{QStringLiteral("/missing/mass.txt"), 404}};
    QVERIFY(server_.start(options));
    // The served list holds two providers, so a successful update reports "2 providers".
    list_ = ProviderList({ProviderLine(kQq), ProviderLine(kCorp)});
    QVERIFY(server_.putFile(QStringLiteral("list/mass.txt"), list_));
  }

  // A filled directory is replaced by the list at --url, whatever it held.
  void replacesTheDirectory() {
    TestProgramFolder folder;
    QVERIFY(folder.open());
    QVERIFY(AddDirectoryRow(kOld));
    // The old row is gone afterwards: the update replaces the directory rather than adding to it.
    const CliRun run = RunCli({"providers", "update", "--folder", folder.path(), "--url",
                               server_.baseUrl() + QStringLiteral("/list/mass.txt")});
    QVERIFY2(run.errText().isEmpty(), qPrintable(run.errText()));
    QCOMPARE(run.status, 0);
    QCOMPARE(run.outText(), QStringLiteral("2 providers\n"));
    QCOMPARE(DirectoryRows(), (QStringList{row(kQq), row(kCorp)}));
    // The downloaded list is also kept in the folder as mass.txt, byte for byte.
    QCOMPARE(ReadBytes(folder.file("mass.txt")), list_);
  }

  // No list at the address: status 2 with the reason, and the directory keeps what it held.
  void keepsTheDirectoryWithoutAList() {
    TestProgramFolder folder;
    QVERIFY(folder.open());
    QVERIFY(AddDirectoryRow(kOld));
    const QString url = server_.baseUrl() + QStringLiteral("/missing/mass.txt");
    const CliRun run = RunCli({"providers", "update", "--folder", folder.path(), "--url", url});
    // A failed download writes nothing to standard output. The error reports the count still held,
    // here 1 for kOld.
    QCOMPARE(run.status, 2);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(run.errText(),
             QStringLiteral("korvane-cli providers update: no complete list from %1; the "
                            "directory holds 1 providers\n")
                 .arg(url));
    QCOMPARE(DirectoryRows(), QStringList{row(kOld)});
  }

  // Usage and set-up errors end with status 2 before any download.
  void refusesWhatItCannotUse_data() {
    QTest::addColumn<bool>("database");
    QTest::addColumn<QStringList>("args");  // DIR stands for the folder
    QTest::addColumn<QString>("error");
    // The empty --url row appends its arguments to this base.
    const QStringList update{"providers", "update", "--folder", "DIR"};
    QTest::newRow("no database") << false << update << QStringLiteral("no payslip.mdb in ");
    QTest::newRow("empty --url") << true << update + QStringList{"--url", ""}
                                 << QStringLiteral("--url needs an address, not an empty text");
    QTest::newRow("unknown action")
        << true << QStringList{"providers", "fetch"}
        << QStringLiteral("korvane-cli providers: unknown action: fetch");
  }
  void refusesWhatItCannotUse() {
    QFETCH(bool, database);
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    TestProgramFolder folder;
    // Without opening, the folder holds no database, which gives the "no payslip.mdb" error. Its
    // path is still put in place of DIR.
    if (database) QVERIFY(folder.open());
    args.replaceInStrings(QStringLiteral("DIR"), folder.path());
    // The request count before and after must match, which shows no download was tried.
    const qsizetype before = server_.requests().size();
    const CliRun run = RunCli(args);
    QCOMPARE(run.status, 2);
    QVERIFY2(run.errText().contains(error), qPrintable(run.errText()));
    QCOMPARE(server_.requests().size(), before);
  }
};

QTEST_GUILESS_MAIN(TestProvidersCli)
#include "tst_providers_cli.moc"
