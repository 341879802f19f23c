// korvane-cli on hostile and damaged workbooks, run as a real process: inspect and render
// answer from what a file holds, a payslip is only rendered for an employee row, and a damaged
// .xls leaves our reason alone on stderr.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "SheetDump.h"
#include "support/CliRun.h"
#include "support/TestPaths.h"
#include "workbook/WorkbookErrors.h"

namespace {
// What `cells` on a damaged .xls prints: the open error with one of our reasons, nothing of
// libgsf or GLib.
bool OnlyOurReason(const CliRun &run, const QString &path) {
  const QString expected = QStringLiteral("打开文件:") + path + QStringLiteral("出错!");
  const QStringList ours = {ReasonDamaged(), ReasonNotAWorkbook(), ReasonCannotRead()};
  return std::any_of(ours.begin(), ours.end(), [&](const QString &reason) {
    return run.err == (expected + reason + QLatin1Char('\n')).toUtf8();
  });
}
}  // namespace

class TestWorkbookCli : public QObject {
  Q_OBJECT

 private slots:
  void inspectOfWholeSheetShapes_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QJsonValue>("firstDataRow");
    QTest::addColumn<QJsonValue>("emailColumn");
    QTest::newRow("far corner") << "far_corner.xlsx" << QJsonValue(0) << QJsonValue();
    QTest::newRow("every cell merged") << "merged_sheet.xlsx" << QJsonValue(0) << QJsonValue();
    QTest::newRow("tall header block")
        << "tall_header.xlsx" << QJsonValue(1048576) << QJsonValue(1);
    QTest::newRow("spanning .ods cell") << "spanning_cell.ods" << QJsonValue(0) << QJsonValue();
  }
  void inspectOfWholeSheetShapes() {
    QFETCH(QString, file);
    QFETCH(QJsonValue, firstDataRow);
    QFETCH(QJsonValue, emailColumn);
    const CliRun run = RunCli({QStringLiteral("inspect"), FixturePath(file)});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.status, 0);
    const QJsonObject sheet = QJsonDocument::fromJson(run.out)
                                  .object()
                                  .value(QLatin1String("sheets"))
                                  .toArray()
                                  .first()
                                  .toObject();
    QCOMPARE(sheet.value(QLatin1String("used_last_row")), QJsonValue(1048576));
    QCOMPARE(sheet.value(QLatin1String("used_last_col")), QJsonValue(16384));
    QCOMPARE(sheet.value(QLatin1String("first_data_row")), firstDataRow);
    QCOMPARE(sheet.value(QLatin1String("email_col")), emailColumn);
    QCOMPARE(sheet.value(QLatin1String("name_col")), QJsonValue());
  }

  // render exits 2 with a reason unless the row is an employee row with an address.
  void renderRefusesRowsThatAreNoPayslip_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("row");
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("below the used range")
        << "payroll.xlsx" << 12 << QByteArray("below the last used row 11");
    QTest::newRow("far below") << "payroll.xlsx" << 1048576
                               << QByteArray("below the last used row 11");
    QTest::newRow("a row without an address")
        << "payroll.xlsx" << 7 << QByteArray("row 7 of worksheet 1 holds no e-mail address");
    QTest::newRow("a header row") << "payroll.xlsx" << 2
                                  << QByteArray("row 2 of worksheet 1 holds no e-mail address");
    QTest::newRow("far corner: no address at all")
        << "far_corner.xlsx" << 1 << QByteArray("worksheet 1 holds no e-mail address");
    QTest::newRow("merged sheet") << "merged_sheet.xlsx" << 1
                                  << QByteArray("worksheet 1 holds no e-mail address");
    QTest::newRow("spanning .ods cell")
        << "spanning_cell.ods" << 1 << QByteArray("worksheet 1 holds no e-mail address");
  }
  void renderRefusesRowsThatAreNoPayslip() {
    QFETCH(QString, file);
    QFETCH(int, row);
    QFETCH(QByteArray, reason);
    const CliRun run =
        RunCli({QStringLiteral("render"), FixturePath(file), QStringLiteral("--sheet"),
                QStringLiteral("1"), QStringLiteral("--row"), QString::number(row)});
    QCOMPARE(run.status, 2);
    QCOMPARE(run.out, QByteArray());
    QVERIFY2(run.err.contains(reason), run.err.constData());
  }

  void renderOfAnEmployeeRow() {
    const CliRun run =
        RunCli({QStringLiteral("render"), FixturePath(QStringLiteral("payroll.xlsx")),
                QStringLiteral("--sheet"), QStringLiteral("1"), QStringLiteral("--row"),
                QStringLiteral("8")});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.status, 0);
    QVERIFY(run.out.contains("Chen Qi"));
  }

  // A header block across the whole sheet above the one employee row: the payslip holds the
  // block once and a table row per header row (or, upright, per column), nothing per position.
  void renderUnderAWholeSheetHeaderBlock_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<qsizetype>("tableRows");
    QTest::newRow("horizontal") << QStringList()
                                << QByteArray(
                                       "<th colspan=\"16383\" rowspan=\"1048576\">工资表</th>")
                                << qsizetype{1048576};
    QTest::newRow("vertical") << QStringList{QStringLiteral("--vertical")}
                              << QByteArray(
                                     "<th colspan=\"1048576\" rowspan=\"16383\"><div "
                                     "class=\"shuli\">工资表</div></th>")
                              << qsizetype{16383};
  }
  void renderUnderAWholeSheetHeaderBlock() {
    QFETCH(QStringList, options);
    QFETCH(QByteArray, block);
    QFETCH(qsizetype, tableRows);
    const CliRun run = RunCli(QStringList{QStringLiteral("render"),
                                          FixturePath(QStringLiteral("tall_header.xlsx")),
                                          QStringLiteral("--sheet"), QStringLiteral("1"),
                                          QStringLiteral("--row"), QStringLiteral("1048576")} +
                              options);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out.count(block), qsizetype{1});
    QCOMPARE(run.out.count("<th"), qsizetype{1});
    QCOMPARE(run.out.count("<tr>"), tableRows);
  }

  // Cut copies of the sample make libgsf assert on damaged sector chains; the user sees only
  // our reason.
  void damagedXlsLeavesOnlyOurReasonOnStderr() {
    QFile sample(SourceDir() + QStringLiteral("/resources/工资表样例.xls"));
    QVERIFY(sample.open(QIODevice::ReadOnly));
    const QByteArray bytes = sample.readAll();
    QTemporaryDir dir;
    for (int part = 1; part <= 100; part += 3) {
      const QString path = dir.filePath(QStringLiteral("cut%1.xls").arg(part));
      QFile cut(path);
      QVERIFY(cut.open(QIODevice::WriteOnly));
      cut.write(bytes.left(bytes.size() * part / 101));
      cut.close();
      const CliRun run = RunCli({QStringLiteral("cells"), path});
      QCOMPARE(run.status, 2);
      QVERIFY2(OnlyOurReason(run, path), run.err.constData());
    }
  }

  // A compound file cut inside its mini-stream allocation table (found by fuzzing): libgsf
  // logs, without a log domain, that it cannot open the workbook stream.
  void unreadableCompoundChildLeavesOnlyOurReasonOnStderr() {
    const QString path =
        SourceDir() + QStringLiteral("/tests/workbook/fuzz/xls-seeds/unreadable_child.xls");
    const CliRun run = RunCli({QStringLiteral("cells"), path});
    QCOMPARE(run.status, 2);
    QVERIFY2(OnlyOurReason(run, path), run.err.constData());
  }
};

QTEST_GUILESS_MAIN(TestWorkbookCli)
#include "tst_workbook_cli.moc"
