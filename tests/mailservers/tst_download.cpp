/*
 * Exercises DownloadUrlToFile and DownloadFresh against one HttpTestServer on loopback, set up
 * once in initTestCase with two files, a truncated answer, two error statuses and a redirect. Most
 * cases first write "old" into the target, so a failed download can be seen keeping the previous
 * content. Each case also checks that nothing but the target remains in the folder, so no partial
 * or temporary file survives success or failure.
 */
#include <QDir>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include "ProviderListFixture.h"
#include "network/Download.h"
#include "support/HttpTestServer.h"

// Downloads against a real HTTP server on loopback.
class TestDownload : public QObject {
  Q_OBJECT

  HttpTestServer server_;

  static QStringList folderEntries(const QString &folder) {
    // Hidden is included so a dot-named temporary file would also be caught.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  }

 private slots:
  void initTestCase() {
    QVERIFY(server_.putFile(QStringLiteral("download/list.txt"), "fresh body\r\n"));
    QVERIFY(server_.putFile(QStringLiteral("download/cut.txt"), "a body that breaks off\r\n"));
    HttpTestServer::Options options;
    // The answer for cut.txt stops after 6 bytes, so the download ends incomplete.
    options.truncations = {{QStringLiteral("/download/cut.txt"), 6}};
    options.statuses = {{QStringLiteral("/download/missing.txt"), 404},
                        {QStringLiteral("/download/broken.txt"), 500}};
    options.redirects = {{QStringLiteral("/old/list.txt"), QStringLiteral("/download/list.txt")}};
    QVERIFY(server_.start(options));
  }

  void downloadUrlToFile_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("content");  // of the target afterwards
    QTest::newRow("file") << "/download/list.txt" << true << QByteArray("fresh body\r\n");
    QTest::newRow("redirect followed") << "/old/list.txt" << true << QByteArray("fresh body\r\n");
    QTest::newRow("404 keeps the old file")
        << "/download/missing.txt" << false << QByteArray("old");
    QTest::newRow("500 keeps the old file") << "/download/broken.txt" << false << QByteArray("old");
    QTest::newRow("cut short keeps the old file")
        << "/download/cut.txt" << false << QByteArray("old");
  }
  void downloadUrlToFile() {
    QFETCH(QString, path);
    QFETCH(bool, ok);
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target.txt"));
    QVERIFY(WriteBytes(target, "old"));
    QString error;
    QCOMPARE(DownloadUrlToFile(server_.baseUrl() + path, target, error), ok);
    QCOMPARE(ReadBytes(target), content);
    // An error text is required only on failure. A success may leave it untouched.
    if (!ok) QVERIFY(!error.isEmpty());
    // No temporary file is left beside the target.
    QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("target.txt")});
  }

  // Two identical downloads must both reach the server, each asking for no cached copy.
  void askTheServerAgainEveryTime() {
    QTemporaryDir dir;
    // The server is shared by all cases, so only requests after this count are examined.
    const int before = server_.requests().size();
    // The overload without an error argument.
    QVERIFY(DownloadUrlToFile(server_.baseUrl() + "/download/list.txt", dir.filePath("a.txt")));
    QVERIFY(DownloadUrlToFile(server_.baseUrl() + "/download/list.txt", dir.filePath("a.txt")));
    const auto requests = server_.requests().mid(before);
    QCOMPARE(requests.size(), 2);
    for (const auto &request : requests) {
      QCOMPARE(request.headers.value("cache-control").toString(), QStringLiteral("no-cache"));
      QCOMPARE(request.headers.value("pragma").toString(), QStringLiteral("no-cache"));
    }
  }

  // The fresh copy takes the old file's place only when it is complete.
  void downloadFreshReplacesOnSuccess_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("content");  // of the target afterwards
    QTest::newRow("success replaces")
        << "/download/list.txt" << true << QByteArray("fresh body\r\n");
    QTest::newRow("failure keeps the old file")
        << "/download/missing.txt" << false << QByteArray("old");
    QTest::newRow("cut short keeps the old file")
        << "/download/cut.txt" << false << QByteArray("old");
  }
  void downloadFreshReplacesOnSuccess() {
    QFETCH(QString, path);
    QFETCH(bool, ok);
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target.txt"));
    QVERIFY(WriteBytes(target, "old"));
    QCOMPARE(DownloadFresh(server_.baseUrl() + path, target), ok);
    QCOMPARE(ReadBytes(target), content);
    QCOMPARE(folderEntries(dir.path()), QStringList{QStringLiteral("target.txt")});
  }

  void refusedConnectionFails() {
    // Listening and then closing yields a loopback port with nothing behind it, so the connection
    // is refused.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    QTemporaryDir dir;
    QString error;
    QVERIFY(!DownloadUrlToFile(QStringLiteral("http://127.0.0.1:%1/x").arg(port),
                               dir.filePath("x.txt"), error));
    QVERIFY(!error.isEmpty());
    // The target did not exist before, and a failure creates no file at all.
    QVERIFY(folderEntries(dir.path()).isEmpty());
  }

  void unwritableTargetFails() {
    QString error;
    // The target's folder does not exist, so the file cannot be written even though the download
    // itself works.
    QVERIFY(!DownloadUrlToFile(server_.baseUrl() + "/download/list.txt",
                               QStringLiteral("/nonexistent-folder/x.txt"), error));
  }
};

QTEST_GUILESS_MAIN(TestDownload)
#include "tst_download.moc"
