/*
 * Tests reading and writing Mass.ini in a temporary folder. WriteMassIni stores a MassIniValues at
 * MassIniPath, ReadMassIni fills one back, and InTurnIsOn and FlagIsOn turn the stored texts into
 * on/off switches. The cases cover the key order of a new file, a round trip, the values an empty
 * file yields, the flag rules, how hand-added lines and line ends are kept, files in an older
 * 8-bit code page, and what SendSettings sees after WriteMassIniTitle creates the file. The last
 * case checks that IniDocument puts a multi-line value on one line.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "payslip/MassIniTitle.h"
#include "sending/IniDocument.h"
#include "sending/MassIni.h"
#include "sending/SendSettings.h"

namespace {
// Every call here passes the folder with a trailing slash.
QString folderOf(const QTemporaryDir &dir) { return dir.path() + QLatin1Char('/'); }

// Writes raw bytes, so a case can put exact encodings, BOMs and line ends on disk.
void writeFile(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// An unreadable or missing file gives an empty array, so it compares as empty text.
QByteArray readFile(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The title contains '=' and a full-width semicolon, and WaitSecond is the non-number "abc". The
// round trip shows that values are stored and read back as plain text, with no checks and no
// splitting at a later '='.
MassIniValues sample() {
  MassIniValues v;
  v.server = QStringLiteral("3");
  v.inTurn = QStringLiteral("1");
  v.interval = QStringLiteral("12");
  v.title = QStringLiteral("2026年11月工资条=请查收；保密");
  v.randWaitSecond = QStringLiteral("0");
  v.sendCnt = QStringLiteral("50");
  v.waitSecond = QStringLiteral("abc");
  v.addName = QStringLiteral("1");
  return v;
}
}  // namespace

Q_DECLARE_METATYPE(MassIniValues)

class TestMassIni : public QObject {
  Q_OBJECT

 private slots:
  void writtenFromScratchInItsOrder() {
    QTemporaryDir dir;
    QString error;
    QVERIFY(WriteMassIni(folderOf(dir), sample(), error));
    // The expected file has [SMTP] first with its keys in this fixed order, then [EMAIL], LF line
    // ends and no BOM.
    QCOMPARE(QString::fromUtf8(readFile(MassIniPath(folderOf(dir)))),
             QStringLiteral("[SMTP]\nServer=3\nInTurn=1\nInterval=12\nRandWaitSecond=0\n"
                            "SendCnt=50\nWaitSecond=abc\nAddName=1\n[EMAIL]\n"
                            "TITLE=2026年11月工资条=请查收；保密\n"));
  }

  void roundTrip() {
    QTemporaryDir dir;
    QString error;
    QVERIFY(WriteMassIni(folderOf(dir), sample(), error));
    MassIniValues read;
    QVERIFY(ReadMassIni(folderOf(dir), read));
    const MassIniValues s = sample();
    QCOMPARE(read.server, s.server);
    QCOMPARE(read.inTurn, s.inTurn);
    QCOMPARE(read.interval, s.interval);
    QCOMPARE(read.title, s.title);
    QCOMPARE(read.randWaitSecond, s.randWaitSecond);
    QCOMPARE(read.sendCnt, s.sendCnt);
    QCOMPARE(read.waitSecond, s.waitSecond);
    QCOMPARE(read.addName, s.addName);
  }

  void noFileReadsNothing() {
    QTemporaryDir dir;
    MassIniValues v;
    v.interval = QStringLiteral("untouched");
    // With no file, ReadMassIni returns false and leaves every field alone, so the caller keeps
    // its own values.
    QVERIFY(!ReadMassIni(folderOf(dir), v));
    QCOMPARE(v.interval, QStringLiteral("untouched"));
  }

  void readingRules_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("inTurn");
    QTest::addColumn<bool>("random");
    QTest::addColumn<bool>("addName");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("sendCnt");
    QTest::addColumn<QString>("waitSecond");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("title");
    // An existing but empty file still reads successfully and yields interval "3", SendCnt "30",
    // WaitSecond "10", empty server and title, and all flags off.
    QTest::newRow("empty file: the file defaults") << QByteArray() << false << false << false << "3"
                                                   << "30"
                                                   << "10"
                                                   << ""
                                                   << "";
    QTest::newRow("InTurn 0 is off")
        << QByteArray("[SMTP]\nInTurn=0\n") << false << false << false << "3"
        << "30"
        << "10"
        << ""
        << "";
    // InTurn is off only for "0". An empty value or any other text turns it on, the reverse of
    // RandWaitSecond and AddName, which are on only for "1".
    QTest::newRow("InTurn empty is on")
        << QByteArray("[SMTP]\nInTurn=\n") << true << false << false << "3"
        << "30"
        << "10"
        << ""
        << "";
    QTest::newRow("InTurn any text is on")
        << QByteArray("[SMTP]\nInTurn=no\n") << true << false << false << "3"
        << "30"
        << "10"
        << ""
        << "";
    QTest::newRow("flags on only for 1")
        << QByteArray("[SMTP]\nInTurn=0\nRandWaitSecond=1\nAddName=1\n") << false << true << true
        << "3"
        << "30"
        << "10"
        << ""
        << "";
    QTest::newRow("flags off for other texts")
        << QByteArray("[SMTP]\nInTurn=0\nRandWaitSecond=yes\nAddName=2\n") << false << false
        << false << "3"
        << "30"
        << "10"
        << ""
        << "";
    // Values are kept as stored. CRLF is stripped, but the title's inner and trailing blanks stay.
    // An empty SendCnt stays empty instead of falling back to "30", and "x1" passes through
    // unchecked.
    QTest::newRow("texts as stored")
        << QByteArray(
               "[SMTP]\r\nServer=7\r\nInterval=x1\r\nSendCnt=\r\nWaitSecond=90\r\n"
               "[EMAIL]\r\nTITLE=工资 条 \r\n")
        << false << false << false << "x1"
        << ""
        << "90"
        << "7"
        << "工资 条 ";
    // Section and key names match in any case, and the BOM and ';' lines are skipped. The key is
    // trimmed but the value keeps its leading blank, hence " 5".
    QTest::newRow("names in any case, BOM, comments")
        << QByteArray(
               "\xEF\xBB\xBF; saved by hand\n[smtp]\ninturn=0\n interval = 5\n"
               "[Email]\ntitle=薪资\n")
        << false << false << false << " 5"
        << "30"
        << "10"
        << ""
        << "薪资";
    // A key counts only under its own section, so InTurn and Interval under [EMAIL] leave the
    // [SMTP] values at their defaults.
    QTest::newRow("keys of another section do not count")
        << QByteArray("[EMAIL]\nInTurn=1\nInterval=9\n[SMTP]\n") << false << false << false << "3"
        << "30"
        << "10"
        << ""
        << "";
  }

  void readingRules() {
    QFETCH(QByteArray, file);
    QFETCH(bool, inTurn);
    QFETCH(bool, random);
    QFETCH(bool, addName);
    QFETCH(QString, interval);
    QFETCH(QString, sendCnt);
    QFETCH(QString, waitSecond);
    QFETCH(QString, server);
    QFETCH(QString, title);
    QTemporaryDir dir;
    writeFile(MassIniPath(folderOf(dir)), file);
    MassIniValues v;
    QVERIFY(ReadMassIni(folderOf(dir), v));
    // The values hold texts, so the flags are compared through the same functions callers use to
    // read them.
    QCOMPARE(InTurnIsOn(v.inTurn), inTurn);
    QCOMPARE(FlagIsOn(v.randWaitSecond), random);
    QCOMPARE(FlagIsOn(v.addName), addName);
    QCOMPARE(v.interval, interval);
    QCOMPARE(v.sendCnt, sendCnt);
    QCOMPARE(v.waitSecond, waitSecond);
    QCOMPARE(v.server, server);
    QCOMPARE(v.title, title);
  }

  // What a user added by hand stays where it was; our keys are replaced in place, the missing
  // ones join their section, and the file keeps its line ends.
  void userLinesKeptInPlace() {
    QTemporaryDir dir;
    // The file has a leading comment, [EMAIL] with TITLE and a user key, a blank line, a user
    // section, and [SMTP] with Interval and a user key, all with CRLF line ends.
    writeFile(MassIniPath(folderOf(dir)),
              "; 群发设置\r\n[EMAIL]\r\nTITLE=旧标题\r\nCC=boss@example.com\r\n\r\n"
              "[Mine]\r\nColour=blue\r\n[SMTP]\r\nInterval=5\r\nExtra=1\r\n");
    QString error;
    QVERIFY(WriteMassIni(folderOf(dir), sample(), error));
    // TITLE and Interval are rewritten on their own lines. The other six keys are appended after
    // Extra, the last line of [SMTP], in the writer's order and with CRLF line ends.
    QCOMPARE(QString::fromUtf8(readFile(MassIniPath(folderOf(dir)))),
             QStringLiteral("; 群发设置\r\n[EMAIL]\r\nTITLE=2026年11月工资条=请查收；保密\r\n"
                            "CC=boss@example.com\r\n\r\n[Mine]\r\nColour=blue\r\n[SMTP]\r\n"
                            "Interval=12\r\nExtra=1\r\nServer=3\r\nInTurn=1\r\n"
                            "RandWaitSecond=0\r\nSendCnt=50\r\nWaitSecond=abc\r\nAddName=1\r\n"));
  }

  // Older installations wrote Mass.ini in the 8-bit code page: a GBK subject reads as itself,
  // and the next write turns the whole file into UTF-8.
  void olderFileInTheCodePage_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("title");
    // 十二月工资条 in GBK.
    QTest::newRow("GBK") << QByteArray(
                                "[EMAIL]\r\nTITLE=\xca\xae\xb6\xfe\xd4\xc2"
                                "\xb9\xa4\xd7\xca\xcc\xf5\r\n[SMTP]\r\nInterval=5\r\n")
                         << QStringLiteral("十二月工资条");
    QTest::newRow("UTF-8") << QStringLiteral("[EMAIL]\nTITLE=十二月工资条\n").toUtf8()
                           << QStringLiteral("十二月工资条");
    QTest::newRow("UTF-8 with a byte-order mark")
        << QByteArray("\xEF\xBB\xBF") + QStringLiteral("[EMAIL]\nTITLE=十二月\n").toUtf8()
        << QStringLiteral("十二月");
    // The expected title is a character beyond the BMP, so the reader must accept four-byte
    // sequences, which GBK alone lacks.
    QTest::newRow("GB18030 beyond GBK")
        << QByteArray("[EMAIL]\nTITLE=\x95\x32\x82\x36\n") << QString::fromUcs4(U"\U00020000");
  }
  void olderFileInTheCodePage() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, title);
    QTemporaryDir dir;
    writeFile(MassIniPath(folderOf(dir)), bytes);
    MassIniValues v;
    QVERIFY(ReadMassIni(folderOf(dir), v));
    QCOMPARE(v.title, title);
    QString error;
    // Writing the values back converts the file to UTF-8.
    QVERIFY(WriteMassIni(folderOf(dir), v, error));
    const QByteArray written = readFile(MassIniPath(folderOf(dir)));
    // On failure the written bytes are printed.
    QVERIFY2(written.contains(QByteArray("TITLE=") + title.toUtf8()), written.constData());
    QVERIFY(ReadMassIni(folderOf(dir), v));
    // The second read must give the same title, so the rewritten file is recognised as UTF-8 and
    // not decoded again as the code page.
    QCOMPARE(v.title, title);
  }

  // The conversion stores its subject in a Mass.ini that may not exist yet: the send that
  // follows runs as it would without the file (it once read an interval of 3 instead of 7).
  void programCreatedFileKeepsTheBuiltInSettings() {
    QTemporaryDir none;
    QTemporaryDir created;
    // With no Mass.ini, SendSettings uses its built-in values and reports that they did not come
    // from a file.
    const SendSettings builtIn(folderOf(none));
    QVERIFY(!builtIn.fromFile());
    QString error;
    QVERIFY2(WriteMassIniTitle(folderOf(created), QStringLiteral("五月工资"), error),
             qPrintable(error));
    const SendSettings afterConversion(folderOf(created));
    QVERIFY(afterConversion.fromFile());
    const SendOptionTexts expected = builtIn.optionTexts();
    const SendOptionTexts read = afterConversion.optionTexts();
    // The interval is checked against the literal as well as against builtIn, so the test still
    // fails if both sides change together.
    QCOMPARE(read.interval, QStringLiteral("7"));
    QCOMPARE(read.interval, expected.interval);
    QCOMPARE(read.sendCnt, expected.sendCnt);
    QCOMPARE(read.waitSecond, expected.waitSecond);
    QCOMPARE(read.serverId, expected.serverId);
    // The three flags are compared as one list, so a failure shows all of them at once.
    QCOMPARE((QList<bool>{read.inTurn, read.random, read.addName}),
             (QList<bool>{expected.inTurn, expected.random, expected.addName}));
    QCOMPARE(read.emailTitle, QStringLiteral("五月工资"));
  }

  void valueIsOneLine() {
    IniDocument ini;
    ini.setValue(QStringLiteral("EMAIL"), QStringLiteral("TITLE"),
                 QStringLiteral("a\r\n[SMTP]\nInTurn=0"));
    // CR and LF each become one blank, so "\r\n" turns into two blanks. This keeps the value on
    // one line and stops it from opening a section.
    QCOMPARE(ini.text(), QStringLiteral("[EMAIL]\nTITLE=a  [SMTP] InTurn=0\n"));
    // Because of that folding, no [SMTP] InTurn key comes into being.
    QVERIFY(!ini.contains(QStringLiteral("SMTP"), QStringLiteral("InTurn")));
  }
};

QTEST_GUILESS_MAIN(TestMassIni)
#include "tst_massini.moc"
