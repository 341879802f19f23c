/*
 * Runs the provider list tooling end to end and checks that its parts agree. A Python script turns
 * a tab-separated source into the scrambled list. The first test compares its output field by
 * field with ScrambleText. The shipped mass.txt must equal a fresh run of the script, and each of
 * its lines must parse into an insertable row that unscrambles back to the matching source line.
 * The command-line scramble and unscramble commands are also checked for line ends and bad input.
 * run feeds a child process its standard input and collects standard output and the exit code.
 */
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "ProviderListFixture.h"
#include "data/Scramble.h"
#include "mailservers/ProviderListParser.h"
#include "support/CliRun.h"
#include "support/TestPaths.h"

// The maker's provider list: the script that makes mass.txt, the shipped copy, and the
// scramble commands of korvane-cli.
class TestProviderList : public QObject {
  Q_OBJECT

  static QString script() {
    // The script is taken from the source tree, so every test here reads the checked-in resources
    // under resources/providers.
    return SourceDir() + QStringLiteral("/resources/providers/make_mass_txt.py");
  }

  // Returns false only when the child does not start within 10 s or does not finish within 30 s. A
  // nonzero exit still returns true with exitCode set, so callers compare the code themselves.
  // Standard error is not collected.
  static bool run(const QString &program, const QStringList &args, const QByteArray &input,
                  QByteArray &out, int &exitCode) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000)) return false;
    p.write(input);
    // Closing the write side gives the child end of input. With the empty input these tests pass,
    // it sees end of input at once instead of waiting for more.
    p.closeWriteChannel();
    if (!p.waitForFinished(30000)) return false;
    out = p.readAllStandardOutput();
    exitCode = p.exitCode();
    return true;
  }

 private slots:
  void scriptScramblesAsTheProgramDoes() {
    // The last text mixes both quote characters, a character outside the Basic Multilingual Plane
    // and a long run of characters. Quoting and multi-unit characters therefore go through the
    // script and ScrambleText alike.
    const QStringList texts{"QQ邮箱",
                            "smtp.qq.com",
                            "465",
                            "true",
                            "1",
                            "qq.com",
                            "引号'\"与表情😀，长文本超过八个字符以覆盖整个密钥"};
    QTemporaryDir dir;
    const QString tsv = dir.filePath(QStringLiteral("p.tsv"));
    // The "#" header line must produce no output, because the expected text below has exactly one
    // row.
    QVERIFY(WriteBytes(tsv, "# header\n" + texts.join(QLatin1Char('\t')).toUtf8() + "\n"));
    QByteArray out;
    int code = -1;
    // With "-o -" the list comes back on standard output, which run collects into out.
    QVERIFY(run(SystemPython(), {script(), tsv, "-o", "-"}, {}, out, code));
    QCOMPARE(code, 0);
    QStringList expected;
    for (const QString &t : texts) expected << ScrambleText(t);
    // The script's output is read as Latin-1, so each scrambled field must fit in that range. The
    // expected row is the seven scrambled texts joined by tabs and ended by CR LF, not the LF
    // written into the source.
    QCOMPARE(QString::fromLatin1(out), expected.join(QLatin1Char('\t')) + QStringLiteral("\r\n"));
  }

  void shippedListIsMadeFromTheSource() {
    QByteArray out;
    int code = -1;
    // Without a source argument the script reads its default source. The shipped list must match
    // that output byte for byte, so any edit to the source needs mass.txt made again.
    QVERIFY(run(SystemPython(), {script(), "-o", "-"}, {}, out, code));
    QCOMPARE(code, 0);
    QCOMPARE(ReadBytes(SourceDir() + QStringLiteral("/resources/providers/mass.txt")), out);
  }

  void everyShippedProviderIsUsable() {
    const QByteArray tsv =
        ReadBytes(SourceDir() + QStringLiteral("/resources/providers/providers.tsv"));
    const QByteArray list =
        ReadBytes(SourceDir() + QStringLiteral("/resources/providers/mass.txt"));
    QStringList sources;
    // Only non-empty lines not starting with "#" count as sources, so sources[i] lines up with the
    // i-th line of the list.
    for (const QString &line : QString::fromUtf8(tsv).split(QLatin1Char('\n')))
      if (!line.isEmpty() && !line.startsWith(QLatin1Char('#'))) sources << line;
    const QStringList lines = ProviderListParser::splitLines(QString::fromLatin1(list));
    QCOMPARE(lines.size(), sources.size());
    QStringList domains;
    for (int i = 0; i < lines.size(); ++i) {
      // Splitting with the inbox count keeps the fields that follow the notes, so readRow can fill
      // imapHost and imapPort.
      const QStringList fields =
          ProviderListParser::splitFields(lines[i], ProviderListParser::kInboxFieldCount);
      ProviderListParser::Row row;
      QString error;
      QCOMPARE(ProviderListParser::readRow(fields, row, error),
               ProviderListParser::Verdict::Insert);
      QStringList plain;
      for (const QString &f : fields) plain << UnscrambleText(f);
      QCOMPARE(plain.join(QLatin1Char('\t')), sources[i]);
      // Field 5 is the domain, the sixth column of the source order used above.
      domains << plain[5];
      if (plain[5] == QLatin1String("qq.com"))
        QCOMPARE(row.imapHost + ':' + QString::number(row.imapPort), "imap.qq.com:993");
      // A line longer than the basic fields carries an inbox, so readRow must have read a host
      // from it. The failure message names the provider by its plain name.
      if (fields.size() > ProviderListParser::kFieldCount)
        QVERIFY2(!row.imapHost.isEmpty(), qPrintable(plain[0]));
    }
    // Duplicates are removed so that the size check below catches a domain listed twice.
    domains.removeDuplicates();
    QCOMPARE(domains.size(), lines.size());  // a domain found twice would fill nothing
    // Each of these domains must still be somewhere in the shipped list.
    for (const char *d :
         {"qq.com",      "foxmail.com", "vip.qq.com",  "163.com",     "126.com",    "yeah.net",
          "vip.163.com", "sina.com",    "sina.cn",     "sohu.com",    "aliyun.com", "139.com",
          "189.cn",      "wo.cn",       "outlook.com", "hotmail.com", "live.com",   "gmail.com",
          "yahoo.com",   "icloud.com",  "zoho.com"})
      QVERIFY2(domains.contains(QLatin1String(d)), d);
  }

  void cliCommands_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("output");
    // Expected scrambled forms, converted to Latin-1 bytes because the command writes them as
    // single bytes.
    const QByteArray a = ScrambleText(QStringLiteral("网易163")).toLatin1();
    const QByteArray b = ScrambleText(QStringLiteral("x'y")).toLatin1();
    // Each line keeps its own terminator, CR LF or LF, and an empty line stays empty rather than
    // being scrambled.
    QTest::newRow("scramble keeps line ends")
        << "scramble" << QByteArray("网易163\r\nx'y\n\n") << 0 << a + "\r\n" + b + "\n\n";
    QTest::newRow("scramble last line unterminated") << "scramble" << QByteArray("x'y") << 0 << b;
    // The second line is given in lower case and still unscrambles, so unscramble does not depend
    // on letter case.
    QTest::newRow("unscramble") << "unscramble" << a + "\r\n" + b.toLower() + "\n"
                                << 0 << QByteArray("网易163\r\nx'y\n");
    // Two trailing characters too few to form a group are dropped without an error, and the status
    // stays 0.
    QTest::newRow("unscramble ignores a short rest") << "unscramble" << b + "AB\n"
                                                     << 0 << QByteArray("x'y\n");
    // A group that cannot be read ends the run with status 2. The line before it has already been
    // written.
    QTest::newRow("unscramble rejects a bad group") << "unscramble" << b + "\nZZZZ\n"
                                                    << 2 << QByteArray("x'y\n");
  }
  void cliCommands() {
    QFETCH(QString, command);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, output);
    // The command is the only argument and the input goes in on standard input; status and
    // standard output are compared as bytes.
    const CliRun cli = RunCli({command}, input);
    QCOMPARE(cli.status, exitCode);
    QCOMPARE(cli.out, output);
  }
};

QTEST_GUILESS_MAIN(TestProviderList)
#include "tst_provider_list.moc"
