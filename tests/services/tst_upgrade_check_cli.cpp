// korvane-cli upgrade-check against a real HTTP server on loopback.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "data/CodePage.h"
#include "data/Scramble.h"
#include "services/BuildInfo.h"
#include "support/CliRun.h"
#include "support/HttpTestServer.h"

namespace {
// The bytes a fetch must write into the folder's upgrade_file.txt.
const QByteArray kServed = "served description\r\n";
const QString kAddress = QStringLiteral("https://dl.example.com/korvane-new.exe");

// An upgrade_file.txt as the maker writes it: every line scrambled on its own, CR LF.
QByteArray description(const QStringList &plainLines) {
  QByteArray out;
  // Each line, the last one included, is followed by CR LF.
  for (const QString &line : plainLines) out += ToAnsiCodePage(ScrambleText(line)) + "\r\n";
  return out;
}

// Empty when the file is missing.
QByteArray readAll(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}  // namespace

// Runs korvane-cli through RunCli against one loopback server, where /served/upgrade.txt returns
// kServed and /missing/upgrade.txt answers 404.
class TestUpgradeCheckCli : public QObject {
  Q_OBJECT

  HttpTestServer server_;

 private slots:
  void initTestCase() {
    HttpTestServer::Options options;
    options.statuses = {{QStringLiteral("/missing/upgrade.txt"), 404}};
    QVERIFY(server_.start(options));
    QVERIFY(server_.putFile(QStringLiteral("served/upgrade.txt"), kServed));
  }

  // What the folder's description announces decides the outcome; only a description that
  // announces nothing newer is fetched afresh from --url.
  void outcomes_data() {
    // Both versions follow kBuildNumber, so the rows hold for any build: if it were 12, newer
    // would be "13".
    const QString newer = QString::number(kBuildNumber + 1);
    const QString same = QString::number(kBuildNumber);
    QTest::addColumn<QByteArray>("stored");  // the folder's upgrade_file.txt; null: none
    QTest::addColumn<QString>("path");       // served path of --url
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<bool>("fetched");
    // With no stored description, the CLI downloads and prints "downloaded", exiting with 0.
    QTest::newRow("no description yet")
        << QByteArray() << "/served/upgrade.txt" << 0 << "downloaded\n"
        << true;
    QTest::newRow("nothing newer")
        << description({same, kAddress}) << "/served/upgrade.txt" << 0 << "downloaded\n"
        << true;
    // The stored version is not newer, so the CLI tries a download; the 404 gives exit status 1,
    // and the stored file stays.
    QTest::newRow("download fails")
        << description({same}) << "/missing/upgrade.txt" << 1 << "download-failed\n"
        << false;
    // Prints the outcome, the announced build number and the address, separated by tabs, and
    // downloads nothing.
    QTest::newRow("newer build") << description({newer, kAddress}) << "/served/upgrade.txt" << 0
                                 << "announce\t" + newer + "\t" + kAddress + "\n"
                                 << false;
    QTest::newRow("newer build, no address")
        << description({newer}) << "/served/upgrade.txt" << 0 << "no-address\t" + newer + "\n"
        << false;
  }
  void outcomes() {
    QFETCH(QByteArray, stored);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(bool, fetched);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("upgrade_file.txt"));
    // A null stored means no file at all; an empty but non-null array would write an empty file.
    if (!stored.isNull()) {
      QFile f(file);
      QVERIFY(f.open(QIODevice::WriteOnly) && f.write(stored) == stored.size());
    }
    const CliRun run =
        RunCli({"upgrade-check", "--folder", dir.path(), "--url", server_.baseUrl() + path});
    QCOMPARE(run.status, status);
    QCOMPARE(run.outText(), out);
    // Nothing may reach stderr, not even in the failing row.
    QVERIFY2(run.errText().isEmpty(), qPrintable(run.errText()));
    // For a run that did not fetch, the file must still hold exactly the stored bytes.
    QCOMPARE(readAll(file), fetched ? kServed : stored);
  }
};

QTEST_GUILESS_MAIN(TestUpgradeCheckCli)
#include "tst_upgrade_check_cli.moc"
