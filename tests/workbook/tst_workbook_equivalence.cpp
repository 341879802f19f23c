// The same workbook content written as .xls (xlwt), .xlsx (openpyxl), .ods and XML Spreadsheet
// 2003 reads the same through OpenWorkbook: sheets, used ranges, merged blocks and every cell's
// type and text.
#include <QTest>
#include <memory>

#include "support/TestPaths.h"
#include "workbook/CellText.h"
#include "workbook/WorkbookAccess.h"

namespace {
// Everything a caller can read of a workbook, one line per fact.
QStringList Reading(const SpreadsheetInstance &book) {
  // Each line is one fact about the workbook, so two readings can be compared line by line and any
  // mismatch names the fact that differs.
  QStringList out;
  out << QStringLiteral("sheets %1").arg(book.worksheetCount());
  for (int i = 1; i <= book.worksheetCount(); ++i) {
    const Worksheet &s = book.worksheet(i);
    // The sheet line carries the 1-based index, the name, a " hidden" marker only for hidden
    // sheets, and the used range as first row,column:last row,column.
    out << QStringLiteral("sheet %1 '%2'%3 used %4,%5:%6,%7")
               .arg(i)
               .arg(s.name(), s.hidden() ? QStringLiteral(" hidden") : QString())
               .arg(s.usedFirstRow())
               .arg(s.usedFirstColumn())
               .arg(s.usedLastRow())
               .arg(s.usedLastColumn());
    for (const MergeArea &m : s.merges())
      out << QStringLiteral("  merge %1,%2 %3x%4")
                 .arg(m.top)
                 .arg(m.left)
                 .arg(m.rows)
                 .arg(m.columns);
    // Scans rows and columns from 1 up to the used last row and column and skips empty values, so
    // cells that are absent and cells that are empty read the same.
    for (int r = 1; r <= s.usedLastRow(); ++r)
      for (int c = 1; c <= s.usedLastColumn(); ++c) {
        const CellValue v = s.value(r, c);
        if (v.isEmpty()) continue;
        // Each cell is listed with its numeric type and two renderings, neutral style and default
        // style, so both formatting paths are compared.
        out << QStringLiteral("  %1,%2 %3 %4 | %5")
                   .arg(r)
                   .arg(c)
                   .arg(int(v.type))
                   .arg(CellValueText(s, v, CellTextStyle::Neutral), CellValueText(s, v));
      }
  }
  return out;
}
}  // namespace

class TestWorkbookEquivalence : public QObject {
  Q_OBJECT
 private slots:
  void sameReading_data() {
    QTest::addColumn<QString>("name");
    for (const char *name : {"edge_cases", "dates_1900", "dates_1904", "text_values", "formulas",
                             "many_sheets", "payroll"})
      QTest::newRow(name) << QString::fromLatin1(name);
  }

  void sameReading() {
    QFETCH(QString, name);
    // Each fixture name has one file per format; the .xls reading serves as the reference for the
    // other three.
    const QString base = TestDataDir() + QStringLiteral("/workbook/fixtures/") + name;
    std::unique_ptr<SpreadsheetInstance> xls;
    QString message;
    QVERIFY2(OpenWorkbook(base + QStringLiteral(".xls"), xls, message), qPrintable(message));
    const QStringList fromXls = Reading(*xls);
    // More than one line means the reading holds at least one sheet line beyond the count.
    QVERIFY(fromXls.size() > 1);
    for (const char *other : {".xlsx", ".ods", ".xml"}) {
      std::unique_ptr<SpreadsheetInstance> book;
      QVERIFY2(OpenWorkbook(base + QLatin1String(other), book, message), qPrintable(message));
      const QStringList fromOther = Reading(*book);
      // Runs to the longer of the two lists; QStringList::value returns an empty string past the
      // end, so a missing or extra line also shows up as a mismatch.
      for (int i = 0; i < std::max(fromXls.size(), fromOther.size()); ++i)
        QVERIFY2(fromOther.value(i) == fromXls.value(i),
                 qPrintable(QLatin1String(other) + QStringLiteral(": ") + fromOther.value(i) +
                            QStringLiteral(" instead of ") + fromXls.value(i)));
    }
  }
};

QTEST_GUILESS_MAIN(TestWorkbookEquivalence)
#include "tst_workbook_equivalence.moc"
