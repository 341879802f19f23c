/*
 * Drives the advertisement download and the upgrade check against one loopback HTTP server started
 * in initTestCase. The server gives normal answers with no prefix, error statuses under /fail, and
 * bodies broken off after 8 bytes under /cut. Each test uses its own temporary folder as the
 * program folder. Random choices come from a FakeClock seeded per test, so the picks repeat.
 * upgradeRequests counts requests for the description across the server's whole log, so tests
 * compare its value before and after a call.
 */
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "data/CodePage.h"
#include "data/Scramble.h"
#include "services/MakerSite.h"
#include "services/RemoteFiles.h"
#include "support/FakeClock.h"
#include "support/HttpTestServer.h"

using Action = UpgradeCheckResult::Action;
// Lets Action serve as a column type in QTest data tables.
Q_DECLARE_METATYPE(UpgradeCheckResult::Action)

namespace {
// upgradeRequests matches this as a suffix, so requests under /fail and /cut count too.
const QString kUpgradePath = QStringLiteral("/download/payslip_upgrade.txt");
// Served as plain bytes; a successful check stores exactly these bytes, which the data rows expect
// as fileAfter.
const QByteArray kServedDescription = "served description\r\n";

// An upgrade_file.txt as the maker writes it: every line scrambled on its own, CR LF, in the
// 8-bit code page.
QByteArray description(const QStringList &plainLines) {
  QByteArray out;
  // Each line, the last one included, is followed by CR LF.
  for (const QString &line : plainLines) out += ToAnsiCodePage(ScrambleText(line)) + "\r\n";
  return out;
}

const QString kFirst = QStringLiteral("https://dl.example.com/korvane-13-a.exe");
const QString kSecond = QStringLiteral("https://mirror.example.net/korvane-13-b.exe");
const QString kThird = QStringLiteral("https://backup.example.org/korvane-13-c.exe");

// Random draws from a seeded generator, recording the bounds asked for.
FakeClock seededClock(quint32 seed) {
  FakeClock clock;
  clock.seed(seed);
  return clock;
}

QByteArray readAll(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &content) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}
}  // namespace

// The advertisement download and the upgrade check against the loopback HTTP server.
class TestRemoteFiles : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // The description served with no prefix.
    QVERIFY(server_.putFile(QStringLiteral("download/payslip_upgrade.txt"), kServedDescription));
    QVERIFY(server_.putFile(QStringLiteral("download/ad.txt"),
                            ScrambleText(QStringLiteral("<p>广告</p>")).toLatin1()));
    // Under /cut both names hold a full, valid description; the truncation of 8 bytes set below is
    // what breaks the download.
    for (const char *path : {"cut/download/payslip_upgrade.txt", "cut/download/ad.txt"})
      QVERIFY(server_.putFile(QLatin1String(path), description({"13", kFirst})));
    HttpTestServer::Options options;
    // /fail answers 404 for the description and 500 for the advertisement, so both kinds of error
    // status are exercised.
    options.statuses = {{QStringLiteral("/fail") + kUpgradePath, 404},
                        {QStringLiteral("/fail/download/ad.txt"), 500}};
    options.truncations = {{QStringLiteral("/cut") + kUpgradePath, 8},
                           {QStringLiteral("/cut/download/ad.txt"), 8}};
    QVERIFY(server_.start(options));
  }

  // Build 12 counts as this build. A stored version of 12 or lower, or one that cannot be read,
  // leads to a fresh download that replaces the file. Version 13 makes no request at all: it gives
  // Announce with the picked address, or NoAddress when none can be read.
  void upgradeCheck_data() {
    QTest::addColumn<bool>("hasFile");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("serverFails");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("requests");          // of payslip_upgrade.txt
    QTest::addColumn<QByteArray>("fileAfter");  // null: no file afterwards

    const QByteArray v13one = description({"13", kFirst});
    QTest::newRow("first start") << false << QByteArray() << false << Action::Downloaded
                                 << QString() << 1 << kServedDescription;
    QTest::newRow("first start, download fails")
        << false << QByteArray() << true << Action::DownloadFailed << QString() << 1
        << QByteArray();
    QTest::newRow("12 is this build") << true << description({"12", kFirst}) << false
                                      << Action::Downloaded << QString() << 1 << kServedDescription;
    QTest::newRow("an older build") << true << description({"9", kFirst}) << false
                                    << Action::Downloaded << QString() << 1 << kServedDescription;
    // A failed download leaves the stored file exactly as it was.
    QTest::newRow("12, download fails: the old file stays")
        << true << description({"12"}) << true << Action::DownloadFailed << QString() << 1
        << description({"12"});
    QTest::newRow("13 without addresses")
        << true << description({"13"}) << false << Action::NoAddress << QString() << 0
        << description({"13"});
    QTest::newRow("13 with one address")
        << true << v13one << false << Action::Announce << kFirst << 0 << v13one;
    // LF-only line ends are read the same as CR LF.
    QTest::newRow("13 with one address, LF only")
        << true << QByteArray(v13one).replace("\r\n", "\n") << false << Action::Announce << kFirst
        << 0 << QByteArray(v13one).replace("\r\n", "\n");
    // A first line that cannot be read counts as no version, so the description is fetched again
    // and replaced.
    QTest::newRow("a first line that does not unscramble")
        << true << QByteArray("not-hex-at-all\r\n") + description({kFirst}) << false
        << Action::Downloaded << QString() << 1 << kServedDescription;
    QTest::newRow("a first line that is no number")
        << true << description({"thirteen", kFirst}) << false << Action::Downloaded << QString()
        << 1 << kServedDescription;
    QTest::newRow("an empty file") << true << QByteArray("") << false << Action::Downloaded
                                   << QString() << 1 << kServedDescription;
    // An address line that cannot be unscrambled gives no address, so 13 ends as NoAddress and the
    // file is kept unchanged.
    QTest::newRow("13 with an address that does not unscramble")
        << true << description({"13"}) + "zzzz\r\n"
        << false << Action::NoAddress << QString() << 0 << description({"13"}) + "zzzz\r\n";
  }

  void upgradeCheck() {
    QFETCH(bool, hasFile);
    QFETCH(QByteArray, file);
    QFETCH(bool, serverFails);
    QFETCH(Action, action);
    QFETCH(QString, url);
    QFETCH(int, requests);
    QFETCH(QByteArray, fileAfter);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("upgrade_file.txt"));
    if (hasFile) QVERIFY(writeFile(path, file));
    // The /fail prefix makes the server answer 404 for the description.
    const QString site = server_.baseUrl() + (serverFails ? QStringLiteral("/fail") : QString());
    const qsizetype before = upgradeRequests();

    FakeClock clock = seededClock(7);
    const UpgradeCheckResult result =
        CheckForUpgrade(folder.path() + QLatin1Char('/'), clock, UpgradeFileAddress(site));
    QCOMPARE(result.action, action);
    QCOMPARE(result.url, url);
    QCOMPARE(upgradeRequests() - before, requests);
    // A null fileAfter means the file must not exist afterwards.
    QCOMPARE(QFile::exists(path), !fileAfter.isNull());
    if (!fileAfter.isNull()) QCOMPARE(readAll(path), fileAfter);
  }

  // With three addresses the last is never picked; over many draws both others are.
  void threeAddressesPickTheFirstOrTheSecond() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("upgrade_file.txt"));
    QVERIFY(writeFile(path, description({"13", kFirst, kSecond, kThird})));
    QCOMPARE(ReadUpgradeVersion(path), 13);
    QSet<QString> picked;
    // Whatever the seed, each pick asks for exactly one random draw with bound 2, so the index can
    // only be 0 or 1 and the third address is never reached.
    for (quint32 seed = 1; seed <= 200; ++seed) {
      FakeClock clock = seededClock(seed);
      const QString url = PickUpgradeUrl(path, clock);
      QCOMPARE(clock.bounds, QList<int>{2});
      picked << url;
    }
    // Over the 200 seeds both reachable addresses turn up.
    QCOMPARE(picked, (QSet<QString>{kFirst, kSecond}));
    FakeClock clock = seededClock(3);
    // No address is passed. Version 13 announces without any request, and the announced address is
    // still not the third.
    QVERIFY(CheckForUpgrade(folder.path() + QLatin1Char('/'), clock).url != kThird);
  }

  void readUpgradeVersion_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("version");
    QTest::newRow("13") << description({"13"}) << 13;
    // Without a final line break the version is still read.
    QTest::newRow("no line break") << ToAnsiCodePage(ScrambleText("27")) << 27;
    QTest::newRow("addresses follow") << description({"14", kFirst, kSecond}) << 14;
    QTest::newRow("not hex") << QByteArray("12ab-x\r\n") << 0;
    QTest::newRow("not a number") << description({"版本13"}) << 0;
    // Only the first line counts: an empty one gives 0 even though 13 follows.
    QTest::newRow("empty first line") << QByteArray("\r\n") + description({"13"}) << 0;
  }
  void readUpgradeVersion() {
    QFETCH(QByteArray, file);
    QFETCH(int, version);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("upgrade_file.txt"));
    QVERIFY(writeFile(path, file));
    QCOMPARE(ReadUpgradeVersion(path), version);
  }

  void missingFileReadsAsNothing() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("upgrade_file.txt"));
    QCOMPARE(ReadUpgradeVersion(path), 0);
    FakeClock clock = seededClock(1);
    QCOMPARE(PickUpgradeUrl(path, clock), QString());
    // With no file, no random draw is made at all.
    QVERIFY(clock.bounds.isEmpty());
  }

  // A failed download keeps the old advertisement; a good one replaces it whole.
  void adDownload() {
    QTemporaryDir folder;
    const QString folderPath = folder.path() + QLatin1Char('/');
    const QString ad = folderPath + QStringLiteral("ad.txt");
    QVERIFY(writeFile(ad, "old"));
    QVERIFY(
        !DownloadAdFile(folderPath, AdFileAddress(server_.baseUrl() + QStringLiteral("/fail"))));
    QCOMPARE(readAll(ad), QByteArray("old"));
    QVERIFY(DownloadAdFile(folderPath, AdFileAddress(server_.baseUrl())));
    QString plain;
    // The file is stored as served, still scrambled; unscrambling it must give back the original
    // text.
    QVERIFY(TryUnscrambleText(QString::fromLatin1(readAll(ad)), plain));
    QCOMPARE(plain, QStringLiteral("<p>广告</p>"));
    // The advertisement is requested at download/ad.txt under the base address.
    QCOMPARE(server_.requests().last().path, QStringLiteral("/download/ad.txt"));
  }

  // Downloads that break off leave the files an earlier start fetched as they were, and nothing
  // half-written beside them.
  void cutShortDownloadsKeepTheOldFiles() {
    QTemporaryDir folder;
    const QString folderPath = folder.path() + QLatin1Char('/');
    const QByteArray oldAd = ScrambleText(QStringLiteral("<p>旧广告</p>")).toLatin1();
    const QByteArray oldDescription = description({"12", kFirst});
    QVERIFY(writeFile(folderPath + QStringLiteral("ad.txt"), oldAd));
    QVERIFY(writeFile(folderPath + QStringLiteral("upgrade_file.txt"), oldDescription));
    const QString site = server_.baseUrl() + QStringLiteral("/cut");

    QVERIFY(!DownloadAdFile(folderPath, AdFileAddress(site)));
    FakeClock clock = seededClock(1);
    QCOMPARE(CheckForUpgrade(folderPath, clock, UpgradeFileAddress(site)).action,
             Action::DownloadFailed);

    QCOMPARE(readAll(folderPath + QStringLiteral("ad.txt")), oldAd);
    QCOMPARE(readAll(folderPath + QStringLiteral("upgrade_file.txt")), oldDescription);
    // Only the two original files remain, with no partly written download left beside them.
    QCOMPARE(QDir(folderPath).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("ad.txt"), QStringLiteral("upgrade_file.txt")}));
  }

  void addressesOfTheSite() {
    QVERIFY(AdFileAddress().startsWith(QStringLiteral("https://")));
    QVERIFY(UpgradeFileAddress().startsWith(QStringLiteral("https://")));
    QVERIFY(UpgradeFileAddress().endsWith(kUpgradePath));
    // A base address that already ends in a slash gets download/ad.txt added without a doubled
    // slash. Port 1 is never contacted here.
    QCOMPARE(AdFileAddress(QStringLiteral("http://127.0.0.1:1/")),
             QStringLiteral("http://127.0.0.1:1/download/ad.txt"));
    // The default advertisement address is derived from MakerHomePage.
    QCOMPARE(AdFileAddress(), AdFileAddress(MakerHomePage()));
    QVERIFY(MakerHomePage().startsWith(QStringLiteral("https://")));
  }

 private:
  // Counts every logged request whose path ends in kUpgradePath, whatever its prefix or outcome.
  qsizetype upgradeRequests() const {
    qsizetype count = 0;
    for (const HttpTestServer::Request &r : server_.requests())
      if (r.path.endsWith(kUpgradePath)) ++count;
    return count;
  }

  // Runs for the whole test object, so its request log spans all the slots.
  HttpTestServer server_;
};

QTEST_GUILESS_MAIN(TestRemoteFiles)
#include "tst_remote_files.moc"
