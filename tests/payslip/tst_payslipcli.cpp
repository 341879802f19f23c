// korvane-cli inspect and render, run as a real process on the fixture workbook.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "data/Scramble.h"
#include "payslip/PayslipBuilder.h"
#include "support/CliRun.h"
#include "support/TestPaths.h"
#include "workbook/WorkbookAccess.h"

namespace {
// Builds the fixture path from TestDataDir(). The child process and the in-process OpenWorkbook
// call both read this one file, so the expected and actual documents come from the same cells.
QString fixture() { return TestDataDir() + QStringLiteral("/payslip/fixtures/payslips.xls"); }

// Succeeds only when the file opens and every byte is written. A short write counts as failure, so
// the QVERIFY around each call stops the test before the CLI reads an incomplete file.
bool writeFile(const QString &path, const QByteArray &bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
}  // namespace

class TestPayslipCli : public QObject {
  Q_OBJECT

 private slots:
  // Parses stdout of inspect as one JSON object and checks the layout detected for three of the
  // eight sheets. Sheet indices start at 1.
  void inspect() {
    const CliRun run = RunCli({QStringLiteral("inspect"), fixture()});
    QCOMPARE(run.status, 0);
    const QJsonObject root = QJsonDocument::fromJson(run.out).object();
    QCOMPARE(root[QStringLiteral("file")].toString(), fixture());
    const QJsonArray sheets = root[QStringLiteral("sheets")].toArray();
    QCOMPARE(sheets.size(), 8);

    const QJsonObject first = sheets.at(0).toObject();
    QCOMPARE(first[QStringLiteral("index")].toInt(), 1);
    QCOMPARE(first[QStringLiteral("name")].toString(), QStringLiteral("工资"));
    QCOMPARE(first[QStringLiteral("used_last_row")].toInt(), 6);
    QCOMPARE(first[QStringLiteral("used_last_col")].toInt(), 4);
    QCOMPARE(first[QStringLiteral("first_data_row")].toInt(), 3);
    QCOMPARE(first[QStringLiteral("email_col")].toInt(), 4);
    QCOMPARE(first[QStringLiteral("name_col")].toInt(), 2);
    QCOMPARE(first[QStringLiteral("subject")].toString(), QStringLiteral("2021年5月工资表"));
    // The data rows run from first_data_row 3 through used_last_row 6 inclusive, which gives 6 - 3
    // + 1 = 4.
    QCOMPARE(first[QStringLiteral("data_rows")].toInt(), 4);

    const QJsonObject noName = sheets.at(1).toObject();
    QVERIFY(noName[QStringLiteral("name_col")].isNull());
    // Without a merged title, the subject falls back to the workbook's base name "payslips"
    // followed by the sheet name in brackets.
    QCOMPARE(noName[QStringLiteral("subject")].toString(), QStringLiteral("payslips[标题与日期]"));

    const QJsonObject noAddress = sheets.at(7).toObject();
    QCOMPARE(noAddress[QStringLiteral("name")].toString(), QStringLiteral("无地址"));
    // A first_data_row of 0 with null columns is how a sheet without any e-mail address is
    // reported.
    QCOMPARE(noAddress[QStringLiteral("first_data_row")].toInt(), 0);
    QVERIFY(noAddress[QStringLiteral("email_col")].isNull());
    QVERIFY(noAddress[QStringLiteral("name_col")].isNull());
  }

  // Each row gives the extra CLI options and the sheet and row to render, plus the arguments the
  // in-process builder must receive to produce the same output. For example, "first data row
  // moved" passes --first-data-row 2, so the builder gets 2 instead of the detected 3 and row 4 is
  // rendered against header rows 1 to 1.
  void renderIsTheBuilderDocument_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("sheet");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("firstDataRow");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<bool>("showEmail");
    QTest::newRow("horizontal") << QStringList{} << 1 << 3 << 3 << false << false;
    QTest::newRow("vertical, e-mail shown")
        << QStringList{"--vertical", "--show-email"} << 4 << 5 << 4 << true << true;
    QTest::newRow("first data row moved")
        << QStringList{"--first-data-row", "2"} << 1 << 4 << 2 << false << false;
  }
  // Runs render, then builds the expected document in-process with BuildVerticalSlip or
  // BuildHorizontalSlip and requires stdout to match it exactly.
  void renderIsTheBuilderDocument() {
    QFETCH(QStringList, options);
    QFETCH(int, sheet);
    QFETCH(int, row);
    QFETCH(int, firstDataRow);
    QFETCH(bool, vertical);
    QFETCH(bool, showEmail);
    QTemporaryDir folder;
    const QString ad = QStringLiteral("<p>广告</p>");
    // The ad file holds ScrambleText output in Latin-1, while the builder gets the plain markup.
    // For the outputs to match, the CLI must turn the file found through --folder back into the
    // plain text.
    QVERIFY(writeFile(folder.filePath(QStringLiteral("ad.txt")), ScrambleText(ad).toLatin1()));
    QVERIFY(
        writeFile(folder.filePath(QStringLiteral("footer.txt")), "人事部\r\n\r\n<b>2021</b>\n"));

    const CliRun run = RunCli(
        QStringList{QStringLiteral("render"), fixture(), QStringLiteral("--sheet"),
                    QString::number(sheet), QStringLiteral("--row"), QString::number(row),
                    QStringLiteral("--footer"), folder.filePath(QStringLiteral("footer.txt")),
                    QStringLiteral("--folder"), folder.path()} +
        options);
    // stderr is compared before the exit status, so a failing run shows its error message in the
    // test output.
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.status, 0);

    std::unique_ptr<SpreadsheetInstance> excel;
    QString message;
    QVERIFY2(OpenWorkbook(fixture(), excel, message), qPrintable(message));
    excel->activate(sheet);
    const QStringList footer = {QStringLiteral("人事部"), QString(), QStringLiteral("<b>2021</b>")};
    // The address column is passed as the last used column, which holds for sheets 1 and 4 of this
    // fixture.
    const int emailColumn = excel->usedLastColumn();  // the address is the last column there
    const QString expected =
        vertical
            ? BuildVerticalSlip(*excel, firstDataRow, row, footer, emailColumn, showEmail, ad)
            : BuildHorizontalSlip(*excel, firstDataRow, row, footer, emailColumn, showEmail, ad);
    // Guards against a builder that drops the ad, since that would make an equality with an
    // ad-less CLI output prove nothing.
    QVERIFY(expected.contains(ad));
    QCOMPARE(QString::fromUtf8(run.out), expected);
    // The QString comparison gives a readable diff. The byte comparison then also confirms that
    // stdout is encoded as UTF-8.
    QCOMPARE(run.out, expected.toUtf8());
  }

  // Each argument list must be rejected. Sheet 9 lies past the 8 sheets, and sheet 8 is the one
  // without an address column.
  void errors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("missing file") << QStringList{
        "render", "/nonexistent/x.xls", "--sheet", "1", "--row", "3"};
    QTest::newRow("no row") << QStringList{"render", fixture(), "--sheet", "1"};
    QTest::newRow("row not a number")
        << QStringList{"render", fixture(), "--sheet", "1", "--row", "x"};
    QTest::newRow("sheet out of range")
        << QStringList{"render", fixture(), "--sheet", "9", "--row", "3"};
    QTest::newRow("sheet without address")
        << QStringList{"render", fixture(), "--sheet", "8", "--row", "1"};
    QTest::newRow("missing footer file") << QStringList{
        "render", fixture(), "--sheet", "1", "--row", "3", "--footer", "/nonexistent/f.txt"};
    QTest::newRow("unknown option")
        << QStringList{"render", fixture(), "--sheet", "1", "--row", "3", "--wide"};
    QTest::newRow("inspect missing file") << QStringList{"inspect", "/nonexistent/x.xls"};
    // Every row above it would be a header row: billions of them.
    QTest::newRow("first data row below the sheet") << QStringList{
        "render", fixture(), "--sheet", "1", "--row", "3", "--first-data-row", "2147483647"};
  }
  // Every rejected command must exit with status 2, write nothing to stdout and write a non-blank
  // message to stderr.
  void errors() {
    QFETCH(QStringList, args);
    const CliRun run = RunCli(args);
    QCOMPARE(run.status, 2);
    QCOMPARE(run.out, QByteArray());
    QVERIFY(!run.err.trimmed().isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestPayslipCli)
#include "tst_payslipcli.moc"
