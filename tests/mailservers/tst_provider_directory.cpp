/*
 * Drives ProviderDirectoryUpdate::refresh, which fetches mass.txt from site_ through a loopback
 * HttpTestServer and rebuilds the smtpservers directory in the program folder's database. Each run
 * also keeps a copy of the list as mass.txt and writes Err.txt. The cases cover the IfEmpty and
 * Always modes, line-parsing variants, login fields refused before any statement, inbox columns,
 * fallback to the folder's or the compiled-in list when the download fails, serialised concurrent
 * runs, all-or-nothing replacement, and a missing database. The server serves the same list under
 * three path prefixes with different behaviour, and init() resets site_ before each case.
 */
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <thread>

#include "ProviderListFixture.h"
#include "data/CodePage.h"
#include "data/Scramble.h"
#include "mailservers/ProviderDirectoryUpdate.h"
#include "mailservers/ProviderListParser.h"
#include "mailservers/ProviderLookup.h"
#include "support/HttpTestServer.h"
#include "support/TestDatabase.h"
#include "support/TestPaths.h"

namespace {
const QStringList kQq{"QQ邮箱", "smtp.qq.com", "465", "true", "1", "qq.com", "需使用授权码"};
const QStringList kCorp{"网易企业邮箱", "smtp.qiye.163.com", "465", "1", "2", "qiye.163.com",
                        "企业"};
const QStringList kOld{"旧", "old.example", "25", "0", "1", "old.example", ""};
// Joins fields with "|" and turns a "true" between separators into "1", as the directory stores
// it. kOld gives "旧|old.example|25|0|1|old.example|", the trailing empty note leaving a final "|".
// A "true" in the first or last field would not be replaced.
QString row(const QStringList &f) { return f.join(QLatin1Char('|')).replace("|true|", "|1|"); }
const QString kMassPath = QStringLiteral("/download/mass.txt");
}  // namespace

// The directory update against a real HTTP server on loopback and a real payslip.mdb.
class TestProviderDirectory : public QObject {
  Q_OBJECT

  HttpTestServer server_;
  QString site_;  // the site the update reads the list from

  // Builds a new update for each call, so no state carries over between runs except what is in the
  // folder and the database.
  void refresh(const TestProgramFolder &folder, ProviderDirectoryMode mode) {
    ProviderDirectoryUpdate(folder.path(), ProviderListAddress(site_)).refresh(mode);
  }

  // Serves the list at the normal, the slow and the cut-off address.
  void serve(const QByteArray &list) {
    // The same bytes under every prefix, so changing site_ changes only the server behaviour set
    // in initTestCase.
    QVERIFY(server_.putFile(QStringLiteral("download/mass.txt"), list));
    QVERIFY(server_.putFile(QStringLiteral("slow/download/mass.txt"), list));
    QVERIFY(server_.putFile(QStringLiteral("cut/download/mass.txt"), list));
  }
  // Matches the full path, so "/bad/download/mass.txt" and kMassPath are counted apart.
  int requestsFor(const QString &path) {
    const auto all = server_.requests();
    return int(
        std::count_if(all.begin(), all.end(), [&](const auto &r) { return r.path == path; }));
  }
  static QString errLog(const TestProgramFolder &folder) {
    return FromAnsiCodePage(ReadBytes(folder.file("Err.txt")));
  }
  // The list file from the source tree, which compiledInListIsTheShippedFile compares with the
  // compiled-in copy.
  static QByteArray shippedList() {
    return ReadBytes(SourceDir() + QStringLiteral("/resources/providers/mass.txt"));
  }
  // The rows a list puts into the directory, as DirectoryRows() shows them.
  static QStringList rowsOf(const QByteArray &list) {
    QStringList rows;
    for (const QString &line : ProviderListParser::splitLines(FromAnsiCodePage(list))) {
      const QStringList fields = ProviderListParser::splitFields(line);
      ProviderListParser::Row read;
      QString error;
      // Lines the parser would not insert are dropped here too.
      if (ProviderListParser::readRow(fields, read, error) != ProviderListParser::Verdict::Insert)
        continue;
      QStringList plain;
      // Only the first seven fields are compared. Extra inbox fields are not part of
      // DirectoryRows().
      for (const QString &f : fields.mid(0, 7)) plain << UnscrambleText(f);
      rows << row(plain);
    }
    return rows;
  }

 private slots:
  void initTestCase() {
    HttpTestServer::Options options;
    options.statuses = {{QStringLiteral("/bad/download/mass.txt"), 404}};
    // Slow answers give two overlapping runs time to collide, if refresh let them.
    options.delays = {{QStringLiteral("/slow/download/mass.txt"), 0.6}};
    // The answer announces the whole list and breaks off after 40 bytes of it.
    options.truncations = {{QStringLiteral("/cut/download/mass.txt"), 40}};
    QVERIFY(server_.start(options));
  }
  void init() { site_ = server_.baseUrl(); }

  void modes_data() {
    QTest::addColumn<ProviderDirectoryMode>("mode");
    QTest::addColumn<bool>("filled");
    QTest::addColumn<bool>("runs");
    // Only IfEmpty on a filled table skips the run. Every other combination downloads once.
    QTest::newRow("if-empty on an empty table") << ProviderDirectoryMode::IfEmpty << false << true;
    QTest::newRow("if-empty on a filled table") << ProviderDirectoryMode::IfEmpty << true << false;
    QTest::newRow("always on a filled table") << ProviderDirectoryMode::Always << true << true;
    QTest::newRow("always on an empty table") << ProviderDirectoryMode::Always << false << true;
  }
  void modes() {
    QFETCH(ProviderDirectoryMode, mode);
    QFETCH(bool, filled);
    QFETCH(bool, runs);
    TestProgramFolder folder;
    QVERIFY(folder.open());
    const QByteArray list = ProviderList({ProviderLine(kQq), ProviderLine(kCorp)});
    serve(list);
    if (filled) QVERIFY(AddDirectoryRow(kOld));
    // The "OLD" markers make it visible whether the run touched the folder's files.
    QVERIFY(WriteBytes(folder.file("mass.txt"), "OLD"));
    QVERIFY(WriteBytes(folder.file("Err.txt"), "OLD ERR"));
    const int before = requestsFor(kMassPath);

    refresh(folder, mode);

    QCOMPARE(requestsFor(kMassPath) - before, runs ? 1 : 0);
    if (runs) {
      QCOMPARE(DirectoryRows(), (QStringList{row(kQq), row(kCorp)}));
      QCOMPARE(ReadBytes(folder.file("mass.txt")), list);
      // The log is rewritten on each run, not appended to. "delete!" appears when a mass.txt
      // already in the folder is replaced: here, but not in listVariants, which starts without
      // one.
      QCOMPARE(errLog(folder), QStringLiteral("delete!\r\n"));
    } else {
      QCOMPARE(DirectoryRows(), QStringList{row(kOld)});
      QCOMPARE(ReadBytes(folder.file("mass.txt")), QByteArray("OLD"));
      QCOMPARE(errLog(folder), QStringLiteral("OLD ERR"));
    }
  }

  void listVariants_data() {
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("loggedErrors");
    const QByteArray qq = ProviderLine(kQq);
    const QByteArray corp = ProviderLine(kCorp);
    // A list line holding only the first keep plain fields.
    const auto fields = [](const QStringList &plain, int keep) {
      return ProviderLine(plain.mid(0, keep));
    };
    QList<QByteArray> scrambled;
    // The scrambled kCorp fields, so withField can splice in a raw value that ProviderLine would
    // otherwise scramble.
    for (const QString &f : kCorp) scrambled << ScrambleText(f).toLatin1();
    const auto withField = [&](int index, const QByteArray &raw) {
      QList<QByteArray> f = scrambled;
      f[index] = raw;
      return f.join('\t');
    };
    // Even an empty download replaces the directory: the kOld row added in listVariants is gone.
    QTest::newRow("no lines") << QByteArray() << QStringList{} << 0;
    QTest::newRow("five fields: no domain, no notes")
        << ProviderList({fields(kCorp, 5)})
        << QStringList{"网易企业邮箱|smtp.qiye.163.com|465|1|2||"} << 0;
    QTest::newRow("fewer than five skipped")
        << ProviderList({fields(kCorp, 4), qq}) << QStringList{row(kQq)} << 0;
    QTest::newRow("two tabs in a row shift the fields")
        << ProviderList({withField(2, QByteArray()), qq}) << QStringList{row(kQq)} << 0;
    QTest::newRow("quoted fields and blank separators")
        << ProviderList({"  \"" + scrambled.join("\" \"") + "\""}) << QStringList{row(kCorp)} << 0;
    QTest::newRow("LF line ends, no final break")
        << (qq + "\n" + corp) << QStringList{row(kQq), row(kCorp)} << 0;
    QTest::newRow("port not scrambled: line skipped")
        << ProviderList({withField(2, "ZZZZ"), qq}) << QStringList{row(kQq)} << 0;
    // The bad line stops reading. The corp line after it never lands, and nothing is logged.
    QTest::newRow("bad hex in login ends the run, earlier rows stay")
        << ProviderList({qq, withField(3, "12G4"), corp}) << QStringList{row(kQq)} << 0;
    QTest::newRow("bad hex in type ends the run")
        << ProviderList({qq, withField(4, "XXXX"), corp}) << QStringList{row(kQq)} << 0;
    // A properly scrambled but invalid login gets past parsing, so the refusal is logged and
    // reading continues with the next line.
    QTest::newRow("rejected insert logged, next line read")
        << ProviderList({withField(3, ScrambleText("yes").toLatin1()), qq}) << QStringList{row(kQq)}
        << 1;
    QTest::newRow("empty login rejected")
        << ProviderList({withField(3, "\"\""), corp}) << QStringList{row(kCorp)} << 1;
  }
  void listVariants() {
    QFETCH(QByteArray, list);
    QFETCH(QStringList, rows);
    QFETCH(int, loggedErrors);
    TestProgramFolder folder;
    QVERIFY(folder.open());
    QVERIFY(AddDirectoryRow(kOld));
    serve(list);

    refresh(folder, ProviderDirectoryMode::Always);

    QCOMPARE(DirectoryRows(), rows);
    QCOMPARE(ReadBytes(folder.file("mass.txt")), list);
    const QString log = errLog(folder);
    // Each refused row is logged as a line break, an error line and the insert text.
    QCOMPARE(log.count(QStringLiteral("\r\n错误\r\ninsert into smtpservers(")), loggedErrors);
    // With no refused rows the log stays empty, since this folder had no earlier mass.txt.
    QCOMPARE(log.isEmpty(), loggedErrors == 0);
    if (loggedErrors) QVERIFY(log.endsWith(QStringLiteral(")\r\n")));
  }

  // A list crafted as an attack, served like the maker's: login fields that once went into the
  // insert as they stood, one copying the accounts' passwords into the directory, one holding
  // the write lock while the database counts to a billion. Both lines are refused and logged
  // before any statement runs; the good lines around them land.
  void craftedListReachesNoStatement() {
    TestProgramFolder folder;
    QVERIFY(folder.open());
    // An account whose password marker must never turn up in the directory.
    QVERIFY(
        Exec("insert into smtp_server(server_name,host,username,pwd,port,login,emailaddress,"
             "email_type) values('公司','smtp.example.com','hr','s3cret-Pa55',25,1,"
             "'hr@example.com',1)"));
    QStringList copy = kCorp;
    copy[3] = QStringLiteral("1,1,(select group_concat(pwd) from smtp_server),'')--");
    QStringList stall = kCorp;
    stall[3] = QStringLiteral(
        "(with recursive c(x) as (select 1 union all select x+1 from c where x<1000000000) "
        "select count(*)>0 from c)");
    serve(ProviderList(
        {ProviderLine(kQq), ProviderLine(copy), ProviderLine(stall), ProviderLine(kCorp)}));

    refresh(folder, ProviderDirectoryMode::Always);

    QCOMPARE(DirectoryRows(), (QStringList{row(kQq), row(kCorp)}));
    // Concatenates every text column of every directory row, so the marker is found wherever it
    // might have landed.
    const QString stored = Scalar(
                               "select group_concat(coalesce(server_name,'')||coalesce(host,'')||"
                               "coalesce(domain_name,'')||coalesce([memo],'')) from smtpservers")
                               .toString();
    QVERIFY(!stored.contains(QStringLiteral("s3cret")));
    const QString log = errLog(folder);
    // Each refused line gives a reason entry and an insert entry, two of each for the two crafted
    // lines.
    QCOMPARE(log.count(QStringLiteral("登录验证字段无效：")), 2);
    QCOMPARE(log.count(QStringLiteral("\r\n错误\r\ninsert into smtpservers(")), 2);
    // The first entry is the refusal of the copy line, quoting its raw login value.
    QVERIFY(log.startsWith(QStringLiteral("登录验证字段无效：") + copy[3]));
  }

  void consecutiveRunsLeaveTheSameRows() {
    TestProgramFolder folder;
    QVERIFY(folder.open());
    serve(ProviderList({ProviderLine(kQq), ProviderLine(kCorp)}));
    refresh(folder, ProviderDirectoryMode::Always);
    QCOMPARE(errLog(folder), QString());
    const QStringList first = DirectoryRows();
    // The first run left mass.txt in the folder. The second replaces it, so only its log says
    // "delete!".
    refresh(folder, ProviderDirectoryMode::Always);
    QCOMPARE(DirectoryRows(), first);
    QCOMPARE(errLog(folder), QStringLiteral("delete!\r\n"));
  }

  // A newer list names the providers' inboxes; an older one read later leaves none behind.
  void inboxesOfANewerList() {
    TestProgramFolder folder;
    QVERIFY(folder.open());
    // Returns "not found" when the domain has no directory row, and "host:port" otherwise. A
    // provider without an inbox gives ":0".
    const auto inboxOf = [](const QString &domain) {
      ProviderFill fill;
      QString error;
      if (LookUpProvider(DataModule1->ADOQueryAccessComm, domain, fill, error) !=
          LookupOutcome::Found)
        return QStringLiteral("not found");
      return fill.imapHost + QLatin1Char(':') + QString::number(fill.imapPort);
    };
    serve(
        ProviderList({ProviderLine(kQq + QStringList{"imap.qq.com", "993"}), ProviderLine(kCorp)}));
    refresh(folder, ProviderDirectoryMode::Always);
    QCOMPARE(DirectoryRows(), (QStringList{row(kQq), row(kCorp)}));
    QCOMPARE(inboxOf("qq.com"), QStringLiteral("imap.qq.com:993"));
    QCOMPARE(inboxOf("qiye.163.com"), QStringLiteral(":0"));
    serve(ProviderList({ProviderLine(kQq), ProviderLine(kCorp)}));
    refresh(folder, ProviderDirectoryMode::Always);
    // Reading the older list clears the inbox the newer one had stored.
    QCOMPARE(inboxOf("qq.com"), QStringLiteral(":0"));
  }

  void failedDownload_data() {
    QTest::addColumn<QString>("site");  // under the test server: where the list fails
    QTest::addColumn<bool>("filled");
    QTest::addColumn<QByteArray>("folderList");  // mass.txt before the run; empty: none
    QTest::addColumn<bool>("fromFolderList");    // else the compiled-in copy fills it
    const QByteArray newer = ProviderList({ProviderLine(kCorp)});
    const QString bad = QStringLiteral("/bad");
    const QString cut = QStringLiteral("/cut");
    QTest::newRow("filled directory and old list kept") << bad << true << newer << false;
    QTest::newRow("cut short: filled directory and old list kept") << cut << true << newer << false;
    QTest::newRow("empty directory filled from the shipped list")
        << bad << false << shippedList() << true;
    QTest::newRow("empty directory, list downloaded earlier") << bad << false << newer << true;
    QTest::newRow("cut short: empty directory, list downloaded earlier")
        << cut << false << newer << true;
    QTest::newRow("empty directory, no list in the folder: the compiled-in copy")
        << bad << false << QByteArray() << false;
  }
  void failedDownload() {
    QFETCH(QString, site);
    QFETCH(bool, filled);
    QFETCH(QByteArray, folderList);
    QFETCH(bool, fromFolderList);
    TestProgramFolder folder;
    QVERIFY(folder.open());
    serve(ProviderList({ProviderLine(kQq), ProviderLine(kCorp)}));
    // Only the download fails. The list is still served at the other prefixes.
    site_ = server_.baseUrl() + site;
    if (filled) QVERIFY(AddDirectoryRow(kOld));
    if (!folderList.isEmpty()) QVERIFY(WriteBytes(folder.file("mass.txt"), folderList));
    QVERIFY(WriteBytes(folder.file("Err.txt"), "OLD ERR"));
    const int before = requestsFor(site + kMassPath);

    // A filled directory needs Always, since IfEmpty would not download at all (see modes).
    refresh(folder, filled ? ProviderDirectoryMode::Always : ProviderDirectoryMode::IfEmpty);

    // Exactly one attempt, even when it fails.
    QCOMPARE(requestsFor(site + kMassPath) - before, 1);
    // Nothing but the folder's own list: no half-downloaded file left beside it.
    QCOMPARE(QDir(folder.path()).entryList({QStringLiteral("mass.txt*")}, QDir::Files),
             QStringList{QStringLiteral("mass.txt")});
    if (filled) {
      QCOMPARE(DirectoryRows(), QStringList{row(kOld)});
      QCOMPARE(ReadBytes(folder.file("mass.txt")), folderList);
      QCOMPARE(errLog(folder), QStringLiteral("OLD ERR"));
      return;
    }
    // When the folder held no list, the compiled-in copy is used and then written out as mass.txt,
    // which equals the shipped file.
    const QByteArray used = fromFolderList ? folderList : shippedList();
    QCOMPARE(DirectoryRows(), rowsOf(used));
    QCOMPARE(ReadBytes(folder.file("mass.txt")), used);
    // No list was replaced: the log has no "delete!".
    QCOMPARE(errLog(folder), QString());
  }

  // An offline always-mode run keeps mass.txt and the directory; a database with an empty
  // directory afterwards (a new payslip.mdb) is filled offline from that list.
  void offlineAlwaysRunKeepsTheList() {
    TestProgramFolder folder;
    QVERIFY(folder.open());
    site_ = server_.baseUrl() + QStringLiteral("/bad");
    QVERIFY(WriteBytes(folder.file("mass.txt"), shippedList()));
    QVERIFY(AddDirectoryRow(kOld));
    // Requests to the failing address before this case, so the two runs below are counted exactly.
    const int refused = requestsFor(QStringLiteral("/bad") + kMassPath);

    refresh(folder, ProviderDirectoryMode::Always);
    QCOMPARE(requestsFor(QStringLiteral("/bad") + kMassPath), refused + 1);
    QCOMPARE(ReadBytes(folder.file("mass.txt")), shippedList());
    QCOMPARE(DirectoryRows(), QStringList{row(kOld)});

    // Emptying the directory stands in for a new database. IfEmpty still tries the download before
    // falling back to the folder's list.
    QVERIFY(Exec("delete from smtpservers"));
    refresh(folder, ProviderDirectoryMode::IfEmpty);
    QCOMPARE(requestsFor(QStringLiteral("/bad") + kMassPath), refused + 2);
    const QStringList rows = DirectoryRows();
    QCOMPARE(rows, rowsOf(shippedList()));
    // The shipped list holds exactly one row for this host and domain.
    QCOMPARE(rows.filter(QStringLiteral("|smtp.qq.com|465|1|1|qq.com|")).size(), 1);
  }

  void compiledInListIsTheShippedFile() { QCOMPARE(ShippedProviderList(), shippedList()); }

  void twoRequestsAtOnceRunOneAfterTheOther() {
    TestProgramFolder folder;
    QVERIFY(folder.open());
    QVERIFY(AddDirectoryRow(kOld));
    serve(ProviderList({ProviderLine(kQq), ProviderLine(kCorp)}));
    site_ = server_.baseUrl() + QStringLiteral("/slow");
    const int before = server_.requests().size();

    // Both runs share the folder and the slow address, so unserialised runs would overlap by about
    // 0.6 s.
    std::thread a([&] { refresh(folder, ProviderDirectoryMode::Always); });
    std::thread b([&] { refresh(folder, ProviderDirectoryMode::Always); });
    a.join();
    b.join();

    auto requests = server_.requests().mid(before);
    QCOMPARE(requests.size(), 2);
    std::sort(requests.begin(), requests.end(),
              [](const auto &x, const auto &y) { return x.start < y.start; });
    // After sorting by start, the later download must begin no earlier than the first one ended.
    QVERIFY2(requests[1].start >= requests[0].end, "the second download began during the first");
    QCOMPARE(DirectoryRows(), (QStringList{row(kQq), row(kCorp)}));
    // The first run found no mass.txt. The second replaced it, and its log is what remains.
    QCOMPARE(errLog(folder), QStringLiteral("delete!\r\n"));
  }

  // The delete and the inserts are one transaction: a reader on another connection sees the
  // old directory or the whole new one, never an empty or half-filled table.
  void readersNeverSeeAHalfFilledDirectory() {
    TestProgramFolder folder;
    QVERIFY(folder.open());
    QVERIFY(AddDirectoryRow(kOld));
    QList<QByteArray> lines;
    // 1500 rows with distinct domains keep the insert long enough for the reader to sample it
    // mid-update.
    constexpr int kProviders = 1500;
    for (int i = 0; i < kProviders; ++i) {
      QStringList f = kQq;
      f[5] = QStringLiteral("d%1.example").arg(i);
      lines << ProviderLine(f);
    }
    serve(ProviderList(lines));
    std::atomic<bool> done{false};
    std::thread update([&] {
      refresh(folder, ProviderDirectoryMode::Always);
      done = true;
    });
    QSet<int> seen;
    while (!done) seen << Scalar("select count(*) from smtpservers").toInt();
    update.join();
    seen << Scalar("select count(*) from smtpservers").toInt();
    // Any count outside {1, kProviders} fails, and one such count is printed.
    QVERIFY2((seen - QSet<int>{1, kProviders}).isEmpty(),
             qPrintable(QStringLiteral("a reader saw %1 rows")
                            .arg((seen - QSet<int>{1, kProviders}).values().value(0))));
    // The final read after join must see the new directory.
    QVERIFY(seen.contains(kProviders));
  }

  void missingDatabaseIsNotCreated() {
    // The folder is never opened, so there is no database.
    TestProgramFolder folder;
    const int before = server_.requests().size();
    refresh(folder, ProviderDirectoryMode::IfEmpty);
    QVERIFY(!QFile::exists(folder.file("payslip.mdb")));
    // No database means no download is even attempted.
    QCOMPARE(server_.requests().size(), before);
  }
};

QTEST_GUILESS_MAIN(TestProviderDirectory)
#include "tst_provider_directory.moc"
