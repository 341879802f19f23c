// The conversion of a payroll workbook as both faces run it, on a connection and folder of the
// test's own.
#include <QTemporaryDir>
#include <QTest>

#include "data/Data.h"
#include "payslip/PayrollConversion.h"
#include "payslip/SlipOptions.h"
#include "payslip/SlipOptionsIni.h"
#include "sending/MassIni.h"
#include "support/MemorySheet.h"

namespace {
// A cover sheet without addresses before the payroll: title, header, two employees.
std::unique_ptr<SpreadsheetInstance> payrollWorkbook(const QString &nameHeader) {
  MemorySheet cover(QStringLiteral("说明"));
  cover.grid({"本表由人事部填写", "联系：人事部"});
  MemorySheet payroll(QStringLiteral("一车间"));
  // The title is merged over A1:D1, the header's width, and is read as MailTitle.
  payroll
      .grid({"2021年5月工资表|||", "工号|部门|" + nameHeader + "|邮箱",
             "001|研发部|张三|zhangsan@example.com", "002|研发部|李四|lisi@example.com"})
      .merge("A1:D1");
  // The cover is sheet 1 and the payroll sheet 2, the index the tests expect.
  return MemorySheet::workbook({cover, payroll});
}

// A failed query is only logged; the caller's compare then fails on the value read.
int count(DbConnection &connection, const QString &sql) {
  DbQuery query(connection);
  QString error;
  if (!query.open(sql, error)) qWarning("%s", qPrintable(error));
  return query.field(0).toInt();
}

// A temporary folder for a payslip database. The connection opens only through open(), and path()
// ends in a slash so file names can be appended.
struct Folder {
  QTemporaryDir dir;
  DbConnection connection;
  QString path() const { return dir.path() + QLatin1Char('/'); }
  bool open() {
    QString error;
    if (OpenPayslipDatabase(connection, path(), error)) return true;
    qWarning("%s", qPrintable(error));
    return false;
  }
};
}  // namespace

class TestPayrollConversion : public QObject {
  Q_OBJECT

 private slots:
  // Sheet 1 has no address column, so only sheet 2 is listed, and selecting sheet 1 fails.
  void takesTheFirstSheetWithAddresses() {
    Folder folder;
    auto excel = payrollWorkbook(QStringLiteral("姓名"));
    PayrollConversion payroll(folder.connection, folder.path(), *excel);
    QCOMPARE(payroll.addressSheets(), QList<int>{2});
    QCOMPARE(payroll.selectFirstAddressSheet(QStringLiteral("五月")), 2);
    QCOMPARE(excel->activeSheetName(), QStringLiteral("一车间"));
    // Rows 3 and 4 are the two employees, column 4 holds the addresses and column 3 the names.
    QCOMPARE(payroll.layout().FirstDataRowNumber, 3);
    QCOMPARE(payroll.layout().MaxRowNumber, 4);
    QCOMPARE(payroll.layout().EmailColumnNumber, 4);
    QCOMPARE(payroll.layout().NameColumnNumber, 3);
    QCOMPARE(payroll.layout().MailTitle, QStringLiteral("2021年5月工资表"));
    QVERIFY(!payroll.selectSheet(1, QStringLiteral("五月")));
  }

  // The name column: the user's, else the "姓名" header's, else the second column.
  void nameColumnDefaults_data() {
    QTest::addColumn<QString>("header");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<int>("expected");
    QTest::newRow("found") << QStringLiteral("姓名") << 0 << 3;
    QTest::newRow("none found") << QStringLiteral("员工") << 0 << 2;
    QTest::newRow("chosen") << QStringLiteral("姓名") << 1 << 1;
  }
  void nameColumnDefaults() {
    QFETCH(QString, header);
    QFETCH(int, chosen);
    QFETCH(int, expected);
    Folder folder;
    auto excel = payrollWorkbook(header);
    PayrollConversion payroll(folder.connection, folder.path(), *excel);
    QVERIFY(payroll.selectSheet(2, QStringLiteral("五月")));
    // Zero arguments take the detected value. The later call with 4 and 2 overrides the first data
    // row and the e-mail column.
    const ConversionOptions options = payroll.layoutOptions(0, chosen, 0);
    QCOMPARE(options.NameColumnNumber, expected);
    QCOMPARE(options.FirstDataRowNumber, 3);
    QCOMPARE(options.MaxRowNumber, 4);
    QCOMPARE(options.EmailColumnNumber, 4);
    QCOMPARE(payroll.layoutOptions(4, chosen, 2).FirstDataRowNumber, 4);
    QCOMPARE(payroll.layoutOptions(4, chosen, 2).EmailColumnNumber, 2);
  }

  // A new batch replaces the old one; a batch partly sent may be kept; the subject goes beside.
  void convertsAndKeepsTheSubjectBesideTheBatch() {
    Folder folder;
    QVERIFY(folder.open());
    auto excel = payrollWorkbook(QStringLiteral("姓名"));
    PayrollConversion payroll(folder.connection, folder.path(), *excel);
    QVERIFY(payroll.selectFirstAddressSheet(QStringLiteral("五月")) > 0);
    // An empty database has nothing to keep, so the choice is to replace.
    QCOMPARE(payroll.batchChoice(), PayrollConversion::BatchChoice::Replace);

    QStringList steps;
    // Two passes of prepare and convert: the second replaces the first, so two rows remain and 张三
    // is stored once.
    for (int pass = 0; pass < 2; ++pass) {
      payroll.prepare(payroll.layoutOptions());
      ConversionResult result;
      QVERIFY(payroll.convert(
          [&](ConversionStep step, int row, const QString &address) {
            // Only storing steps are collected; their row numbers are the sheet's, 3 and 4.
            if (step == ConversionStep::Storing) steps << ConversionStepText(step, row, address);
          },
          result));
      QCOMPARE(result.storedRows, 2);
    }
    QCOMPARE(steps, (QStringList{"正在处理表格的第3行", "正在处理表格的第4行",
                                 "正在处理表格的第3行", "正在处理表格的第4行"}));
    QString error;
    QCOMPARE(payroll.batchCount(error), 2);
    QCOMPARE(payroll.unsentCount(error), 2);
    QCOMPARE(payroll.batchChoice(), PayrollConversion::BatchChoice::Replace);
    QCOMPARE(
        count(folder.connection, QStringLiteral("select count(*) from payslip where f2='张三'")),
        1);

    DbQuery query(folder.connection);
    // Marking one row sent makes the batch partly sent, and the choice becomes Ask.
    QVERIFY(SqlExec(QStringLiteral("update payslip set send_status=true where row_number=3"), query,
                    error));
    QCOMPARE(payroll.unsentCount(error), 1);
    QCOMPARE(payroll.batchChoice(), PayrollConversion::BatchChoice::Ask);

    SlipOptions slip;
    slip.mailText = QStringLiteral("您好：");
    // The subject goes into the mass ini and the mail text into the slip options ini, both in the
    // same folder.
    QVERIFY2(payroll.storeSubject(QStringLiteral("五月工资条"), slip, error), qPrintable(error));
    MassIniValues values;
    QVERIFY(ReadMassIni(folder.path(), values));
    QCOMPARE(values.title, QStringLiteral("五月工资条"));
    QCOMPARE(SlipOptionsIni::read(folder.path()).mailText, QStringLiteral("您好："));

    // Clearing leaves no rows in the batch.
    QVERIFY(payroll.clearBatch(error));
    QCOMPARE(payroll.batchCount(error), 0);
  }
};

QTEST_GUILESS_MAIN(TestPayrollConversion)
#include "tst_payrollconversion.moc"
