// The layout analysis and the builders on real workbook files: the fixtures hold the same
// content as .xls and .xlsx, and as HR systems export it (XML Spreadsheet 2003, HTML tables,
// CSV), which must give the same layout and identical documents.
#include <QTemporaryDir>
#include <QTest>

#include "ExampleSlips.h"
#include "payslip/PayslipBuilder.h"
#include "support/TestPaths.h"
#include "workbook/SheetLayout.h"
#include "workbook/WorkbookAccess.h"

namespace {
// Returns the path of the same-content workbook in the given format.
QString fixture(const QString &extension) {
  return TestDataDir() + QStringLiteral("/payslip/fixtures/payslips.") + extension;
}

// Returns a null pointer when opening fails, after logging the reason. Callers QVERIFY the
// pointer, and the warning explains the failure.
std::unique_ptr<SpreadsheetInstance> open(const QString &path) {
  std::unique_ptr<SpreadsheetInstance> excel;
  QString message;
  if (!OpenWorkbook(path, excel, message)) qWarning("%s", qPrintable(message));
  return excel;
}

// Looks up a sheet by its name, because formats need not agree on sheet order. Indices start at 1,
// and 0 means the name was not found.
int sheetIndex(const SpreadsheetInstance &excel, const QString &name) {
  for (int i = 1; i <= excel.worksheetCount(); ++i)
    if (excel.worksheetName(i) == name) return i;
  return 0;
}
}  // namespace

class TestPayslipFiles : public QObject {
  Q_OBJECT

 private slots:
  // Adds one row per format and sheet. The columns are the expected first data row, e-mail column,
  // last row, name column (0 meaning none) and subject. For example, 工资 has data from row 3,
  // addresses in column 4, last row 6 and names in column 2, and its subject comes from the merged
  // title.
  void layout_data() {
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("firstDataRow");
    QTest::addColumn<int>("emailColumn");
    QTest::addColumn<int>("maxRow");
    QTest::addColumn<int>("nameColumn");
    QTest::addColumn<QString>("subject");
    for (const char *ext : {"xls", "xlsx", "xml", "html"}) {
      // Adds a test row tagged "ext sheet", fills in the two string columns and returns the
      // QTestData, so the numeric values can be streamed after it.
      auto row = [&](const char *sheet) -> QTestData & {
        return QTest::addRow("%s %s", ext, sheet)
               << QString::fromLatin1(ext) << QString::fromUtf8(sheet);
      };
      row("工资") << 3 << 4 << 6 << 2 << "2021年5月工资表";
      row("标题与日期") << 3 << 4 << 3 << 0 << "payslips[标题与日期]";
      row("未合并") << 3 << 4 << 3 << 3 << "payslips[未合并]";
      row("双行表头") << 4 << 5 << 5 << 2 << "示例公司工资表";
      row("B3起") << 40 << 8 << 40 << 3 << "payslips[B3起]";
      row("杂项") << 3 << 4 << 3 << 0 << "联系";
      row("首行地址") << 1 << 2 << 2 << 0 << "payslips[首行地址]";
      // With no address column, both the first data row and the e-mail column are 0, while the
      // last row is still reported as 2.
      row("无地址") << 0 << 0 << 2 << 0 << "payslips[无地址]";
    }
    // A CSV holds the first sheet without merges; its title, alone on the first line, is merged
    // back across the table and gives the same subject.
    QTest::newRow("csv 工资") << "csv"
                              << "payslips" << 3 << 4 << 6 << 2 << "2021年5月工资表";
  }
  // Activates the named sheet and compares every field of AnalyseSheetLayout. "payslips" is the
  // base name used for the bracketed fallback subjects.
  void layout() {
    QFETCH(QString, extension);
    QFETCH(QString, sheet);
    QFETCH(int, firstDataRow);
    QFETCH(int, emailColumn);
    QFETCH(int, maxRow);
    QFETCH(int, nameColumn);
    QFETCH(QString, subject);
    auto excel = open(fixture(extension));
    QVERIFY(excel);
    const int index = sheetIndex(*excel, sheet);
    QVERIFY(index > 0);
    excel->activate(index);
    const SheetLayout layout = AnalyseSheetLayout(*excel, QStringLiteral("payslips"));
    QCOMPARE(layout.FirstDataRowNumber, firstDataRow);
    QCOMPARE(layout.EmailColumnNumber, emailColumn);
    QCOMPARE(layout.MaxRowNumber, maxRow);
    QCOMPARE(layout.NameColumnNumber, nameColumn);
    QCOMPARE(layout.MailTitle, subject);
  }

  void exampleFromFile_data() {
    QTest::addColumn<QString>("extension");
    for (const char *extension : {"xls", "xlsx", "xml", "html"})
      QTest::newRow(extension) << extension;
  }
  // Renders row 3 of 工资 with first data row 3, address column 4, the e-mail hidden and no ad. The
  // result must equal the stored example constants in every format.
  void exampleFromFile() {
    QFETCH(QString, extension);
    auto excel = open(fixture(extension));
    QVERIFY(excel);
    excel->activate(sheetIndex(*excel, QStringLiteral("工资")));
    const QStringList footer = {QStringLiteral("人事部")};
    QCOMPARE(BuildHorizontalSlip(*excel, 3, 3, footer, 4, false, QString()), kExampleHorizontal);
    QCOMPARE(BuildVerticalSlip(*excel, 3, 3, footer, 4, false, QString()), kExampleVertical);
    // Markup and "&" escaped, an empty cell, a grouped number read as its value, an empty
    // merged block gone, and a header merged over the hidden e-mail column keeping its span.
    excel->activate(sheetIndex(*excel, QStringLiteral("杂项")));
    // 杂项 with an empty footer. The expected text is the shared head, then the table described
    // above, then kEnd.
    QCOMPARE(
        BuildHorizontalSlip(*excel, 3, 3, {}, 4, false, QString()),
        kHorizontalHead +
            QStringLiteral("\r<tr><th colspan=\"2\" rowspan=\"1\">联系</th>\r</tr>"
                           "\r<tr><th>&lt;b&gt;项目&lt;/b&gt;</th><th>A&amp;B</th>"
                           "<th>电话</th>\r</tr><tr><td align=\"right\">奖金 &lt; 1000</td>"
                           "<td align=\"right\">&nbsp;</td><td align=\"right\">1234.5</td></tr>"
                           "</table><br><hr/>") +
            kEnd);
  }

  // The CSV export of the same sheet: its title merged back, the payslip is the workbook's.
  void csvExampleAsTheWorkbooks() {
    // No sheet is activated here, because the CSV holds a single sheet, and it must still give the
    // workbook's example document.
    auto csv = open(fixture(QStringLiteral("csv")));
    QVERIFY(csv);
    const QStringList footer = {QStringLiteral("人事部")};
    QCOMPARE(BuildHorizontalSlip(*csv, 3, 3, footer, 4, false, QString()), kExampleHorizontal);
  }

  void sameDocumentsAsFromXls_data() {
    QTest::addColumn<QString>("extension");
    for (const char *extension : {"xlsx", "xml", "html"}) QTest::newRow(extension) << extension;
  }
  // Compares, for each sheet, each data row and both showEmail values, the horizontal and vertical
  // documents built from the other format with those built from the .xls. The layout is taken from
  // the .xls only, so the two builders receive identical arguments.
  void sameDocumentsAsFromXls() {
    QFETCH(QString, extension);
    auto xls = open(fixture(QStringLiteral("xls")));
    auto other = open(fixture(extension));
    QVERIFY(xls && other);
    QCOMPARE(xls->worksheetCount(), other->worksheetCount());
    const QStringList footer = {QStringLiteral("人事部"), QString()};
    int compared = 0;
    for (int i = 1; i <= xls->worksheetCount(); ++i) {
      xls->activate(i);
      other->activate(i);
      // Sheets are paired by position, so their names must agree at every index.
      QCOMPARE(xls->activeSheetName(), other->activeSheetName());
      int emailColumn = 0;
      // FindFirstEmailCell fills emailColumn and returns 0 when the sheet has no address, and such
      // sheets are skipped.
      const int firstDataRow = FindFirstEmailCell(*xls, emailColumn);
      if (firstDataRow == 0) continue;
      for (int row = firstDataRow; row <= xls->usedLastRow(); ++row) {
        for (bool showEmail : {false, true}) {
          QCOMPARE(BuildHorizontalSlip(*other, firstDataRow, row, footer, emailColumn, showEmail,
                                       QString()),
                   BuildHorizontalSlip(*xls, firstDataRow, row, footer, emailColumn, showEmail,
                                       QString()));
          QCOMPARE(BuildVerticalSlip(*other, firstDataRow, row, footer, emailColumn, showEmail,
                                     QString()),
                   BuildVerticalSlip(*xls, firstDataRow, row, footer, emailColumn, showEmail,
                                     QString()));
          compared += 2;
        }
      }
    }
    // Each row adds 4 comparisons (two orientations times two showEmail values). The lower bound
    // fails the test if skipped sheets left too little compared.
    QVERIFY(compared >= 40);
  }
};

QTEST_GUILESS_MAIN(TestPayslipFiles)
#include "tst_payslipfiles.moc"
