/*
 * Runs the command-line tool's cells subcommand on fixture files and checks the JSON it prints on
 * stdout, or the exit status and stderr it gives when it fails. Each test goes through run, which
 * puts "cells" in front of the arguments and copies the captured output, error text and exit
 * status out of the CliRun result. payrollSheet checks the whole document shape on one workbook,
 * oneSheetOnly checks the --sheet filter, exports checks the non-workbook formats read through the
 * same command, and failures checks status 2 with an empty stdout.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "SheetDump.h"
#include "support/CliRun.h"
#include "support/TestPaths.h"
#include "workbook/WorkbookErrors.h"

// korvane-cli cells: the JSON a support engineer or a script reads.
class TestCellsCommand : public QObject {
  Q_OBJECT

  static int run(const QStringList &args, QByteArray &out, QByteArray &err) {
    // The subcommand name is always the first argument, so the tests pass only the file and its
    // options.
    const CliRun cli = RunCli(QStringList{QStringLiteral("cells")} + args);
    out = cli.out;
    err = cli.err;
    return cli.status;
  }

 private slots:
  // The root holds the file path as given and a sheets array. Each sheet has a 1-based index, its
  // name, the used range's last row and column, cells as [row, column, text] triples and merges as
  // [firstRow, firstColumn, lastRow, lastColumn].
  void payrollSheet() {
    QByteArray out, err;
    const QString file = FixturePath(QStringLiteral("payroll.xlsx"));
    QCOMPARE(run({file}, out, err), 0);
    QJsonParseError error;
    // The parse error is checked so that a malformed document fails here, not later as an empty
    // object.
    const QJsonObject root = QJsonDocument::fromJson(out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(root.value(QLatin1String("file")).toString(), file);
    const QJsonArray sheets = root.value(QLatin1String("sheets")).toArray();
    QCOMPARE(sheets.size(), 1);
    const QJsonObject sheet = sheets[0].toObject();
    QCOMPARE(sheet.value(QLatin1String("index")).toInt(), 1);
    QCOMPARE(sheet.value(QLatin1String("name")).toString(), QStringLiteral("2026年11月"));
    // The used range is 11 rows by 9 columns. The first cell is the title at row 1, column 1, and
    // the last is at row 11, column 2, so cells are listed row by row.
    QCOMPARE(sheet.value(QLatin1String("used_last_row")).toInt(), 11);
    QCOMPARE(sheet.value(QLatin1String("used_last_col")).toInt(), 9);
    const QJsonArray cells = sheet.value(QLatin1String("cells")).toArray();
    QCOMPARE(cells.first().toArray(),
             (QJsonArray{1, 1, QStringLiteral("某某科技有限公司2026年11月工资表")}));
    QCOMPARE(cells.last().toArray(), (QJsonArray{11, 2, QStringLiteral("2026-12-01")}));
    // contains is used rather than equality, so other merged blocks may also be present; this one
    // is the title merged across all 9 columns.
    QVERIFY(sheet.value(QLatin1String("merges")).toArray().contains(QJsonArray{1, 1, 1, 9}));
  }

  // --sheet 3 selects by 1-based index, and the output then holds that one sheet while still
  // reporting index 3.
  void oneSheetOnly() {
    QByteArray out, err;
    QCOMPARE(run({FixturePath(QStringLiteral("edge_cases.xlsx")), QStringLiteral("--sheet"),
                  QStringLiteral("3")},
                 out, err),
             0);
    const QJsonArray sheets =
        QJsonDocument::fromJson(out).object().value(QLatin1String("sheets")).toArray();
    QCOMPARE(sheets.size(), 1);
    const QJsonObject sheet = sheets[0].toObject();
    QCOMPARE(sheet.value(QLatin1String("index")).toInt(), 3);
    // Numbers with "." whatever the locale, in general form.
    QVERIFY(sheet.value(QLatin1String("cells"))
                .toArray()
                .contains(QJsonArray{1, 2, QStringLiteral("1234.5")}));
  }

  // Exports read as workbooks: text as written, merged blocks from the HTML spans.
  void exports_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QJsonArray>("cell");
    QTest::addColumn<QJsonArray>("merge");  // empty: none looked for
    QTest::newRow("CSV") << "quoting.csv" << QJsonArray{2, 3, QStringLiteral("110101199003074578")}
                         << QJsonArray();
    QTest::newRow("HTML") << "payroll.html"
                          << QJsonArray{4, 4, QStringLiteral("zhangsan@example.com")}
                          << QJsonArray{2, 1, 3, 1};
    QTest::newRow("XML 2003") << "payroll.xml" << QJsonArray{11, 2, QStringLiteral("2026-12-01")}
                              << QJsonArray{2, 5, 2, 6};
  }
  // Only the first sheet is looked at; each row names one cell triple that must appear and,
  // optionally, one merge block.
  void exports() {
    QFETCH(QString, file);
    QFETCH(QJsonArray, cell);
    QFETCH(QJsonArray, merge);
    QByteArray out, err;
    QCOMPARE(run({FixturePath(file)}, out, err), 0);
    const QJsonObject sheet = QJsonDocument::fromJson(out)
                                  .object()
                                  .value(QLatin1String("sheets"))
                                  .toArray()
                                  .first()
                                  .toObject();
    QVERIFY(sheet.value(QLatin1String("cells")).toArray().contains(cell));
    // An empty merge column means the format keeps no merges to look for, as with CSV.
    if (!merge.isEmpty()) QVERIFY(sheet.value(QLatin1String("merges")).toArray().contains(merge));
  }

  // Each row gives the arguments and the text that the trimmed stderr must end with, so any prefix
  // printed before the reason is allowed.
  void failures_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("stderrEnd");
    QTest::newRow("missing file") << QStringList{QStringLiteral("/nonexistent.xlsx")}
                                  << "要打开的Excel文件不存在!";
    QTest::newRow("not a workbook")
        << QStringList{FixturePath(QStringLiteral("make_fixtures.py"))} << ReasonNotAWorkbook();
    // payroll.xlsx has a single sheet, so index 2 is out of range.
    QTest::newRow("no such sheet") << QStringList{FixturePath(QStringLiteral("payroll.xlsx")),
                                                  QStringLiteral("--sheet"), QStringLiteral("2")}
                                   << "the workbook has 1 sheets";
  }
  // Every failure here exits with status 2 and writes nothing to stdout, so a script can parse
  // stdout only after a zero status.
  void failures() {
    QFETCH(QStringList, args);
    QFETCH(QString, stderrEnd);
    QByteArray out, err;
    QCOMPARE(run(args, out, err), 2);
    QVERIFY(out.isEmpty());
    // The raw stderr is attached to the failure message so the actual text shows when the check
    // fails.
    QVERIFY2(QString::fromUtf8(err).trimmed().endsWith(stderrEnd), err.constData());
  }
};

QTEST_GUILESS_MAIN(TestCellsCommand)
#include "tst_cells_command.moc"
