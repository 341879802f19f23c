// Exported text shaped to cost the CSV, HTML and XML 2003 readers far more than it holds: each
// is read at the cost of what it holds or refused with the reason that names the bound.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "SheetDump.h"
#include "workbook/ReadLimits.h"
#include "workbook/WorkbookErrors.h"
#include "workbook/WorkbookFile.h"

namespace {
// prolog goes between the XML declaration and the root element, which is where the DOCTYPE in the
// entity row has to sit.
QByteArray Xml2003(const QByteArray &worksheets, const QByteArray &prolog = QByteArray()) {
  return "<?xml version=\"1.0\"?>" + prolog +
         "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
         "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">" +
         worksheets + "</Workbook>";
}

// One worksheet named S holding the given rows.
QByteArray XmlSheet(const QByteArray &rows) {
  return "<Worksheet ss:Name=\"S\"><Table>" + rows + "</Table></Worksheet>";
}

// One character past ReadLimits::kCellChars, the per-cell length bound.
const QByteArray kOverACell(ReadLimits::kCellChars + 1, 'x');
}  // namespace

// Each row gives the file bytes, the expected reason (empty when the read must succeed) and, for a
// successful read, the first sheet's used range.
class TestHostileExports : public QObject {
  Q_OBJECT

 private slots:
  void shapes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");     // empty: read
    QTest::addColumn<QString>("usedRange");  // when read
    // An empty reason, used to mark the rows that must be read.
    const QString read;

    QTest::newRow("CSV: a cell past 32,767 characters") << "a.csv"
                                                        << "a,b\n1," + kOverACell + "\n"
                                                        << ReasonCellTooLong() << QString();
    // A quote that opens and never closes makes the rest of the file one field, so the read fails
    // on cell length.
    QTest::newRow("CSV: a quote never closed, 16 MB to the end")
        << "a.csv"
        << "a,b\n1,\"" + QByteArray(16 << 20, 'x') << ReasonCellTooLong() << QString();
    // Columns past 16384 are dropped instead of failing, so the used range ends at column 16384.
    QTest::newRow("CSV: a million columns in one row")
        << "a.csv"
        << "a,b\n" + QByteArray("1,").repeated(1'000'000) << read << "R1C1:R2C16384";
    // Rows past SheetLimits::kRows are dropped, so the range stops at row 1048576.
    QTest::newRow("CSV: rows past the sheet's last")
        << "a.csv"
        << "a,b\n" + QByteArray("1\n").repeated(SheetLimits::kRows + 100) << read
        << "R1C1:R1048576C2";
    // 2001 rows of 2000 cells, over four million in all, must fail with the too-many-cells reason.
    QTest::newRow("CSV: more cells than a workbook may hold")
        << "a.csv"
        << "a,b\n" + ("1" + QByteArray(",1").repeated(1999) + "\n").repeated(2001)
        << ReasonTooManyCells() << QString();

    QTest::newRow("HTML: a cell past 32,767 characters")
        << "a.html"
        << "<table><tr><td>" + kOverACell + "</td></tr></table>" << ReasonCellTooLong()
        << QString();
    // The white space collapses, so the cell stays under the length bound and is read.
    QTest::newRow("HTML: 16 MB of white space in a cell")
        << "a.html"
        << "<table><tr><td>a" + QByteArray(16 << 20, ' ') + "b</td></tr></table>" << read
        << "R1C1:R1C1";
    // Nesting this deep is refused with the damaged-file reason.
    QTest::newRow("HTML: nested a hundred thousand deep")
        << "a.html"
        << "<table><tr><td>" + QByteArray("<div>").repeated(100'000) << ReasonDamaged()
        << QString();
    QTest::newRow("HTML: tables nested a hundred thousand deep")
        << "a.html" << QByteArray("<table><tr><td>").repeated(100'000) << ReasonDamaged()
        << QString();
    // Each table becomes a sheet, so one table past ReadLimits::kSheets fails.
    QTest::newRow("HTML: more tables than a workbook has sheets")
        << "a.html"
        << QByteArray("<table><tr><td>1</td></tr></table>").repeated(ReadLimits::kSheets + 1)
        << ReasonTooManySheets() << QString();
    QTest::newRow("HTML: a million columns, no tag closed")
        << "a.html"
        << "<table><tr><td>a<tr>" + QByteArray("<td>1").repeated(1'000'000) << read
        << "R1C1:R2C16384";
    QTest::newRow("HTML: a hundred thousand rows, no tag closed")
        << "a.html"
        << "<table>" + QByteArray("<tr><td>x").repeated(100'000) << read << "R1C1:R100000C1";
    // The 1001 rows are the x row plus the thousand y rows, because rowspans past the table's end
    // are cut; the columns stop at the sheet's last, 16384.
    QTest::newRow("HTML: spans over the whole sheet, a thousand times")
        << "a.html"
        << "<table><tr><td>x" + QByteArray("<tr><td rowspan=65534 colspan=1000>y").repeated(1000) +
               "</table>"
        << read << "R1C1:R1001C16384";  // every row's block sits right of the last

    // The DOCTYPE defines entities that expand by ten and then by four; the read must fail as
    // damaged instead of expanding them.
    QTest::newRow("XML 2003: an entity bomb")
        << "a.xml"
        << Xml2003(XmlSheet("<Row><Cell><Data ss:Type=\"String\">&lol9;</Data></Cell></Row>"),
                   "<!DOCTYPE Workbook [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;&lol;"
                   "&lol;&lol;&lol;&lol;&lol;&lol;\"><!ENTITY lol9 \"&lol2;&lol2;&lol2;&lol2;\">]>")
        << ReasonDamaged() << QString();
    QTest::newRow("XML 2003: a cell past 32,767 characters")
        << "a.xml"
        << Xml2003(XmlSheet("<Row><Cell><Data ss:Type=\"String\">" + kOverACell +
                            "</Data></Cell></Row>"))
        << ReasonCellTooLong() << QString();
    // Indices, merges and spans at the int maximum are bound to the sheet's last row and column,
    // giving the whole sheet as the used range.
    QTest::newRow("XML 2003: indices and merges far beyond the sheet")
        << "a.xml"
        << Xml2003(XmlSheet(
               "<Row><Cell ss:MergeAcross=\"2147483647\" ss:MergeDown=\"2147483647\"><Data "
               "ss:Type=\"String\">x</Data></Cell><Cell ss:Index=\"2147483647\"><Data "
               "ss:Type=\"Number\">1</Data></Cell></Row><Row ss:Index=\"2147483647\"><Cell>"
               "<Data ss:Type=\"Number\">2</Data></Cell></Row><Row ss:Span=\"2147483647\"/>"))
        << read << "R1C1:R1048576C16384";
    // Even empty worksheets count toward ReadLimits::kSheets.
    QTest::newRow("XML 2003: more worksheets than a workbook may have")
        << "a.xml" << Xml2003(XmlSheet("").repeated(ReadLimits::kSheets + 1))
        << ReasonTooManySheets() << QString();
  }
  void shapes() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QFETCH(QString, usedRange);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    // The bytes are cleared after writing, so inputs of up to 16 MB are not kept in memory during
    // the read.
    bytes.clear();
    std::vector<Worksheet> sheets;
    QString got;
    const bool read = ReadWorkbookFile(path, sheets, got);
    // The reason and the result must agree: a failed read leaves no sheets, and a successful one
    // is checked on its first sheet's used range.
    QCOMPARE(got, reason);
    QCOMPARE(read, reason.isEmpty());
    if (read)
      QCOMPARE(UsedRangeLine(sheets[0]), usedRange);
    else
      QVERIFY(sheets.empty());
  }
};

QTEST_GUILESS_MAIN(TestHostileExports)
#include "tst_hostile_exports.moc"
