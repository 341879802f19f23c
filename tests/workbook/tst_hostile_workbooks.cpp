/*
 * Checks how the workbook reader and the layout analysis handle files built to be costly, damaged
 * packages, and foreign content under a spreadsheet name. Most tests build the file in a temporary
 * directory with the package writers, or take a fixture, then read it with ReadWorkbookFile or
 * OpenWorkbook. They assert either the cells read or the exact refusal reason. The refusal helper
 * reduces a failed read to one string, so each refusal test is a single comparison. Data-driven
 * slots come in pairs: the _data slot lists the rows and the plain slot fetches and checks each
 * one.
 */
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include "PackageWriter.h"
#include "SheetDump.h"
#include "workbook/CellText.h"
#include "workbook/ReadLimits.h"
#include "workbook/SheetLayout.h"
#include "workbook/WorkbookAccess.h"
#include "workbook/WorkbookErrors.h"
#include "workbook/WorkbookFile.h"

// Files shaped to cost a reader or the layout analysis far more than they hold, packages with
// a damaged part that Excel repairs, and what other programs export under a workbook's name:
// each is read at the cost of what it holds, opened, or refused with a reason that says why.
class TestHostileWorkbooks : public QObject {
  Q_OBJECT

  static QString refusal(const QString &path) {
    // Returns a marker in place of a reason when the read succeeds or leaves sheets behind on
    // failure. One comparison against a Reason… string therefore proves the read failed, left the
    // vector empty and gave that reason.
    std::vector<Worksheet> sheets;
    QString reason;
    if (ReadWorkbookFile(path, sheets, reason)) return QStringLiteral("(read)");
    if (!sheets.empty()) return QStringLiteral("(sheets left behind)");
    return reason;
  }

  // Built once as a function-local static and shared by every hand-written part that needs the
  // SpreadsheetML namespace.
  static const QByteArray &mainNs() {
    static const QByteArray ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    return ns;
  }

 private slots:
  // The used range of each spans the whole sheet (1.7e10 positions); the analysis answers as
  // the walk over every position would, from the few cells and blocks stored.
  void wholeSheetShapesAreAnalysedFromWhatTheyHold_data() {
    // Each row gives the fixture file name and the layout expected from AnalyseSheetLayout; 0 in a
    // number column means nothing was found.
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("firstDataRow");
    QTest::addColumn<int>("emailColumn");
    QTest::addColumn<int>("nameColumn");
    QTest::addColumn<QString>("subject");
    QTest::newRow("one value at XFD1048576")
        << "far_corner.xlsx" << 0 << 0 << 0 << QStringLiteral("far_corner[Sheet1]");
    QTest::newRow("every cell merged, three times over")
        << "merged_sheet.xlsx" << 0 << 0 << 0 << QStringLiteral("2024年1月工资表");
    // Here the email address sits in the last row, so the first data row is 1048576 and the email
    // column is 1.
    QTest::newRow("address in the last row beside a block over the whole header")
        << "tall_header.xlsx" << 1048576 << 1 << 0 << QStringLiteral("tall_header[Sheet1]");
    QTest::newRow(".ods cell spanning the whole sheet")
        << "spanning_cell.ods" << 0 << 0 << 0 << QStringLiteral("2024年1月工资表");
  }
  // Each fixture's used range reaches the last row and column, about 1048576 × 16384 ≈ 1.7e10
  // positions, so only an answer taken from the stored cells and blocks can finish in test time.
  void wholeSheetShapesAreAnalysedFromWhatTheyHold() {
    QFETCH(QString, file);
    QFETCH(int, firstDataRow);
    QFETCH(int, emailColumn);
    QFETCH(int, nameColumn);
    QFETCH(QString, subject);
    std::unique_ptr<SpreadsheetInstance> book;
    QString message;
    QVERIFY2(OpenWorkbook(FixturePath(file), book, message), qPrintable(message));
    QCOMPARE(book->usedLastRow(), SheetLimits::kRows);
    QCOMPARE(book->usedLastColumn(), SheetLimits::kColumns);
    // The analysis takes the file name up to its first dot as a fallback subject, e.g.
    // "far_corner.xlsx" gives "far_corner", which shows up in the expected "far_corner[Sheet1]".
    const SheetLayout layout = AnalyseSheetLayout(*book, file.section(QLatin1Char('.'), 0, 0));
    QCOMPARE(layout.FirstDataRowNumber, firstDataRow);
    QCOMPARE(layout.EmailColumnNumber, emailColumn);
    QCOMPARE(layout.NameColumnNumber, nameColumn);
    QCOMPARE(layout.MaxRowNumber, SheetLimits::kRows);
    QCOMPARE(layout.MailTitle, subject);
    QString address;
    // An address is expected in the last row only where the first data row is that row (the
    // tall_header row), so this ties GetRowEmail's answer to the analysis result.
    QCOMPARE(GetRowEmail(*book, SheetLimits::kRows, address), firstDataRow == SheetLimits::kRows);
  }

  // A gigabyte in one cell deflates to a megabyte: the reader refuses it when the character
  // data passes what a cell can hold, long before the end of the part.
  void gigabyteCellsAreRefusedAsTheyArrive_data() {
    // Each row names the part to generate and gives its opening bytes, the one fill character
    // repeated inside the cell, and the closing bytes.
    QTest::addColumn<QString>("part");
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<char>("fill");
    QTest::addColumn<QByteArray>("tail");
    const QByteArray sheetHead = "<worksheet xmlns=\"" + mainNs() + "\"><sheetData><row r=\"1\">";
    const QByteArray sheetTail = "</row></sheetData></worksheet>";
    QTest::newRow("a number of zeros")
        << "xl/worksheets/sheet1.xml" << sheetHead + "<c r=\"A1\"><v>" << '0'
        << "</v></c>" + sheetTail;
    QTest::newRow("a shared string")
        << "xl/sharedStrings.xml"
        << "<sst xmlns=\"" + mainNs() + "\"><si><t>" << 'x' << QByteArray("</t></si></sst>");
  }
  void gigabyteCellsAreRefusedAsTheyArrive() {
    QFETCH(QString, part);
    QFETCH(QByteArray, head);
    QFETCH(char, fill);
    QFETCH(QByteArray, tail);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("huge.xlsx"));
    XlsxParts parts;
    // The base sheet's only cell refers to shared string 0, so the string table is read whichever
    // part the generated one stands in for.
    parts.sheets = {SheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>")};
    parts.sharedStrings = "<sst/>";
    // qint64{1} << 30 is 1,073,741,824 fill bytes; the qint64 keeps the shift from overflowing an
    // int.
    QVERIFY(WriteXlsx(path, parts, {GeneratedPart{part, head, fill, qint64{1} << 30, tail}}));
    // 2 << 20 is 2 MiB, so the check proves the gigabyte reached the package compressed, not
    // written out.
    QVERIFY(QFileInfo(path).size() < 2 << 20);
    QCOMPARE(refusal(path), ReasonCellTooLong());
  }

  // Excel's limit, 32,767 characters, holds exactly: escapes count as the character they
  // stand for.
  void cellLengthLimit_data() {
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<QByteArray>("sharedStrings");
    QTest::addColumn<bool>("read");
    // most holds exactly kCellChars characters. escapedMost is 7 × kCellChars bytes, yet it must
    // count as kCellChars characters because each seven-byte escape stands for one character.
    const QByteArray most(ReadLimits::kCellChars, 'x');
    const QByteArray escapedMost = QByteArray("_x000D_").repeated(ReadLimits::kCellChars);
    auto inlineCell = [](const QByteArray &text) {
      return "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + text + "</t></is></c></row>";
    };
    // The shared-string rows point A1 at index 0, so the length test falls on the sst entry and
    // not on the sheet.
    const QByteArray sharedCell = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>";
    auto sst = [](const QByteArray &text) { return "<sst><si><t>" + text + "</t></si></sst>"; };
    QTest::newRow("inline string at the limit") << inlineCell(most) << QByteArray() << true;
    QTest::newRow("inline string one past") << inlineCell(most + "y") << QByteArray() << false;
    QTest::newRow("escaped inline string at the limit")
        << inlineCell(escapedMost) << QByteArray() << true;
    QTest::newRow("escaped inline string one past")
        << inlineCell(escapedMost + "_x000A_") << QByteArray() << false;
    QTest::newRow("shared string at the limit") << sharedCell << sst(most) << true;
    QTest::newRow("shared string one past") << sharedCell << sst(most + "y") << false;
    // Neither run is too long alone; the limit applies to the joined text of the string item,
    // kCellChars + 1 here.
    QTest::newRow("rich text runs adding up past it")
        << sharedCell << "<sst><si><r><t>" + most + "</t></r><r><t>y</t></r></si></sst>" << false;
    // A numeric value is held to the same limit as text: kCellChars + 1 digits are refused.
    QTest::newRow("number one past")
        << "<row r=\"1\"><c r=\"A1\"><v>" + QByteArray(ReadLimits::kCellChars + 1, '0') +
               "</v></c></row>"
        << QByteArray() << false;
  }
  void cellLengthLimit() {
    QFETCH(QByteArray, rows);
    QFETCH(QByteArray, sharedStrings);
    QFETCH(bool, read);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.xlsx"));
    XlsxParts parts;
    parts.sheets = {SheetXml(rows)};
    parts.sharedStrings = sharedStrings;
    QVERIFY(WriteXlsx(path, parts));
    std::vector<Worksheet> sheets;
    QString reason;
    QCOMPARE(ReadWorkbookFile(path, sheets, reason), read);
    // An accepted cell must come back whole, with no cut at the limit and no escapes left in it.
    if (read)
      QCOMPARE(CellValueText(sheets[0], sheets[0].value(1, 1)).size(), ReadLimits::kCellChars);
    else
      QCOMPARE(reason, ReasonCellTooLong());
  }

  void odsCellLengthLimit_data() {
    QTest::addColumn<QByteArray>("paragraphs");
    QTest::addColumn<bool>("read");
    // half is kCellChars / 2 = 16383 characters. With the line break that joins two paragraphs,
    // 16383 + 1 + 16383 = 32767 hits the limit exactly, and one more 'y' gives 32768.
    const QByteArray half(ReadLimits::kCellChars / 2, 'x');
    QTest::newRow("two paragraphs at the limit")
        << "<text:p>" + half + "</text:p><text:p>" + half + "</text:p>" << true;
    QTest::newRow("one past") << "<text:p>" + half + "y</text:p><text:p>" + half + "</text:p>"
                              << false;
    // Spaces written as <text:s text:c="1000"/>: a few bytes that would make a gigabyte.
    QTest::newRow("counted spaces")
        << "<text:p>" + QByteArray("<text:s text:c=\"1000\"/>").repeated(100000) + "</text:p>"
        << false;
  }
  void odsCellLengthLimit() {
    QFETCH(QByteArray, paragraphs);
    QFETCH(bool, read);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.ods"));
    // WriteOds wraps the given table markup in a content part; the cell is typed string, so its
    // text goes through the paragraph reader.
    QVERIFY(WriteOds(path,
                     "<table:table table:name=\"S\"><table:table-row><table:table-cell "
                     "office:value-type=\"string\">" +
                         paragraphs + "</table:table-cell></table:table-row></table:table>"));
    std::vector<Worksheet> sheets;
    QString reason;
    QCOMPARE(ReadWorkbookFile(path, sheets, reason), read);
    if (read)
      QCOMPARE(CellValueText(sheets[0], sheets[0].value(1, 1)).size(), ReadLimits::kCellChars);
    else
      QCOMPARE(reason, ReasonCellTooLong());
  }

  // A start tag is held whole by the parser: one with an attribute of a hundred megabytes
  // is a damaged file, not a cost.
  void aGiantTagIsRefused() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tag.xlsx"));
    XlsxParts parts;
    parts.sheets = {SheetXml("")};
    // The row start tag opens attribute x and leaves it open for the generated fill, which the
    // tail closes.
    const QByteArray head = "<worksheet xmlns=\"" + mainNs() + "\"><sheetData><row r=\"1\" x=\"";
    QVERIFY(WriteXlsx(path, parts,
                      {GeneratedPart{QStringLiteral("xl/worksheets/sheet1.xml"), head, 'a',
                                     qint64{128} << 20, "\"/></sheetData></worksheet>"}}));
    // The expected reason is damage, not a size or cell limit, since the excess is inside one tag.
    QCOMPARE(refusal(path), ReasonDamaged());
  }

  // The refusal names the bound that was hit.
  void refusalsNameTheLimit_data() {
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QByteArray>("styles");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a part inflating past its bound")
        << QByteArray() << QByteArray()
        << "<styleSheet>" + QByteArray(70 << 20, ' ') + "</styleSheet>" << ReasonPartTooLarge();
    QByteArray formats = "<styleSheet><cellXfs>";
    // One xf past kCellFormats, so the refusal shows the format count is bounded on its own.
    formats += QByteArray("<xf/>").repeated(ReadLimits::kCellFormats + 1);
    QTest::newRow("too many cell formats")
        << QByteArray() << QByteArray() << formats + "</cellXfs></styleSheet>"
        << ReasonTooManyFormats();
  }
  void refusalsNameTheLimit() {
    QFETCH(QByteArray, rows);
    QFETCH(QByteArray, after);
    QFETCH(QByteArray, styles);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("limit.xlsx"));
    XlsxParts parts;
    // The sheet rows and trailing markup stay empty in every row, so the styles part alone decides
    // the refusal.
    parts.sheets = {SheetXml(rows, after)};
    parts.styles = styles;
    QVERIFY(WriteXlsx(path, parts));
    QCOMPARE(refusal(path), reason);
  }

  void tooManySheetsAndCellsAreNamed() {
    QTemporaryDir dir;
    const QString sheetsPath = dir.filePath(QStringLiteral("sheets.xlsx"));
    XlsxParts parts;
    parts.sheets = {SheetXml("")};
    // kSheets sheet entries whose r:id names no relationship; the expected reason is the sheet
    // count, so the count is checked before the entries are resolved.
    parts.workbookExtra =
        QByteArray("<sheets>") +
        QByteArray("<sheet name=\"x\" r:id=\"none\"/>").repeated(ReadLimits::kSheets) + "</sheets>";
    QVERIFY(WriteXlsx(sheetsPath, parts));
    QCOMPARE(refusal(sheetsPath), ReasonTooManySheets());

    const QString cellsPath = dir.filePath(QStringLiteral("cells.ods"));
    // One row repeated 1048576 times, with a float cell repeated 16384 times, stands for
    // 17,179,869,184 cells holding 1, a few hundred bytes that must be refused as too many cells.
    QVERIFY(WriteOds(cellsPath,
                     "<table:table table:name=\"S\"><table:table-row "
                     "table:number-rows-repeated=\"1048576\"><table:table-cell "
                     "table:number-columns-repeated=\"16384\" office:value-type=\"float\" "
                     "office:value=\"1\"/></table:table-row></table:table>"));
    QCOMPARE(refusal(cellsPath), ReasonTooManyCells());
  }

  // Excel repairs a package whose _rels/.rels is damaged; so does the reader, from the main
  // part named in [Content_Types].xml, else from xl/workbook.xml.
  void damagedPackageRelationshipsFallBack() {
    // The fixture's _rels/.rels is damaged, yet the read must succeed and give the full payroll
    // table below.
    std::vector<Worksheet> sheets;
    QString reason;
    QVERIFY2(ReadWorkbookFile(FixturePath(QStringLiteral("damaged_rels.xlsx")), sheets, reason),
             qPrintable(reason));
    QCOMPARE(sheets.size(), size_t{1});
    QCOMPARE(CellsLine(sheets[0]),
             QStringLiteral("R1C1=姓名; R1C2=邮箱; R1C3=实发工资; R2C1=张三; "
                            "R2C2=zhangsan@example.com; R2C3=5000; R3C1=李四; "
                            "R3C2=lisi@example.com; R3C3=6200.5"));
  }

  void packageRelationshipVariants_data() {
    // An empty packageRels leaves _rels/.rels out of the package.
    QTest::addColumn<QByteArray>("packageRels");  // empty: no such part
    QTest::addColumn<QString>("workbookName");
    QTest::addColumn<bool>("contentTypes");
    QTest::addColumn<bool>("read");
    // broken stops inside an attribute, so it is no well-formed XML; elsewhere is well-formed but
    // points at a part that does not exist.
    const QByteArray broken = "<Relationships><Relationship Id=\"rId1\" Type=";
    const QByteArray elsewhere =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/officeDocument\" Target=\"xl/missing.xml\"/></Relationships>";
    QTest::newRow("damaged, usual name") << broken << "xl/workbook.xml" << false << true;
    QTest::newRow("damaged, named by content type") << broken << "xl/book.xml" << true << true;
    QTest::newRow("missing, named by content type")
        << QByteArray() << "xl/book.xml" << true << true;
    QTest::newRow("pointing to no part, named by content type")
        << elsewhere << "xl/book.xml" << true << true;
    // With the package relationships damaged, no content-type override and a workbook name other
    // than xl/workbook.xml, nothing names the main part, so the reader must refuse the file.
    QTest::newRow("damaged, unusual name, no content type")
        << broken << "xl/book.xml" << false << false;
  }
  void packageRelationshipVariants() {
    QFETCH(QByteArray, packageRels);
    QFETCH(QString, workbookName);
    QFETCH(bool, contentTypes);
    QFETCH(bool, read);
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    std::vector<PackagePart> parts = {
        {workbookName, "<workbook xmlns=\"" + mainNs() + "\" xmlns:r=\"" + rel +
                           "\"><sheets><sheet name=\"工资\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
                           "</workbook>"},
        {QStringLiteral("xl/_rels/%1.rels").arg(workbookName.section(QLatin1Char('/'), 1)),
         "<Relationships><Relationship Id=\"rId1\" Type=\"" + rel +
             "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {QStringLiteral("xl/worksheets/sheet1.xml"),
         SheetXml("<row r=\"1\"><c r=\"A1\"><v>42</v></c></row>")},
    };
    if (!packageRels.isEmpty()) parts.push_back({QStringLiteral("_rels/.rels"), packageRels});
    QByteArray types =
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
    // The override gives the workbook the SpreadsheetML main content type; this is what lets the
    // reader find a workbook under an unusual name.
    if (contentTypes)
      types += "<Override PartName=\"/" + workbookName.toUtf8() +
               "\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml."
               "sheet.main+xml\"/>";
    parts.push_back({QStringLiteral("[Content_Types].xml"), types + "</Types>"});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rels.xlsx"));
    QVERIFY(WritePackage(path, parts));
    std::vector<Worksheet> sheets;
    QString reason;
    QCOMPARE(ReadWorkbookFile(path, sheets, reason), read);
    if (read) {
      // The sheet name comes from the workbook part, which proves the reader used the workbook it
      // found and not some other source.
      QCOMPARE(sheets[0].name(), QStringLiteral("工资"));
      QCOMPARE(CellsLine(sheets[0]), QStringLiteral("R1C1=42"));
    } else {
      QCOMPARE(reason, ReasonNotAWorkbook());
    }
  }

  // What HR and ERP systems export under a .xls name is read by its content.
  void exportsUnderAWorkbookNameAreRead_data() {
    QTest::addColumn<QString>("fixture");
    // bytes is used only when fixture is empty; the file is then written under a .xls name, so
    // only its content tells what it is.
    QTest::addColumn<QByteArray>("bytes");  // when no fixture
    QTest::addColumn<QString>("firstCells");
    QTest::newRow("CSV in GBK") << "fake_csv.xls" << QByteArray() << "R1C1=姓名; R1C2=邮箱";
    QTest::newRow("HTML table, UTF-8 with BOM")
        << "fake_html.xls" << QByteArray() << "R1C1=姓名; R1C2=邮箱";
    QTest::newRow("XML Spreadsheet 2003") << "fake_xml2003.xls" << QByteArray() << "R1C1=姓名";
    QTest::newRow("tab-separated UTF-16 (Excel's Unicode text)")
        << QString()
        << QByteArray("\xFF\xFE") + QStringEncoder(QStringConverter::Utf16LE)(
                                        QStringLiteral("姓名\t邮箱\r\n张三\tz@x.cn\r\n"))
        << "R1C1=姓名; R1C2=邮箱";
    QTest::newRow("a bare HTML table")
        << QString() << QByteArray("\r\n<table><tr><td>1</td></tr></table>") << "R1C1=1";
    // The title line has one field and the later rows have three; the quoted "a, b" must stay one
    // field.
    QTest::newRow("a CSV with a title line and quoted commas")
        << QString()
        << QByteArray("2024年1月工资\n姓名,邮箱,备注\n张三,z@x.cn,\"a, b\"\n李四,l@x.cn,\n")
        << "R1C1=2024年1月工资; R2C1=姓名";
  }
  void exportsUnderAWorkbookNameAreRead() {
    QFETCH(QString, fixture);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, firstCells);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("工资.xls"));
    if (!fixture.isEmpty()) {
      path = FixturePath(fixture);
    } else {
      // The QFile is destroyed at the end of this block, which closes and flushes the file before
      // ReadWorkbookFile opens it.
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(bytes);
    }
    std::vector<Worksheet> sheets;
    QString reason;
    QVERIFY2(ReadWorkbookFile(path, sheets, reason), qPrintable(reason));
    // Only the start of the cell dump is compared, so fixtures may hold more cells than the row
    // names.
    QVERIFY(CellsLine(sheets[0]).startsWith(firstCells));
  }

  // What is still no workbook is refused: with what to do where the user can get one from it.
  void foreignFilesAreRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a PDF") << "工资.xls"
                           << QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\x01\x02")
                           << ReasonNotAWorkbook();
    QTest::newRow("a PNG image under a .csv name")
        << "工资.csv" << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16) << ReasonNotAWorkbook();
    QTest::newRow("a file of NUL bytes under a .csv name")
        << "工资.csv" << QByteArray(1 << 20, '\0') << ReasonNotAWorkbook();
    QTest::newRow("plain words are no table")
        << "工资.xls" << QByteArray("hello world") << ReasonNotAWorkbook();
    // Commas alone do not make a table: the reader must refuse this script rather than split it
    // into fields.
    QTest::newRow("a script with commas is no table")
        << "工资.xls"
        << QByteArray(
               "import os\n\ndef main(a, b):\n    print(a, b, 1)\n    return os.path.join(a, b)\n")
        << ReasonNotAWorkbook();
    QTest::newRow("a web page without a table")
        << "工资.html" << QByteArray("<html><body><p>工资</p></body></html>")
        << ReasonNotAWorkbook();
    QTest::newRow("XML that is no spreadsheet")
        << "工资.xml" << QByteArray("<?xml version=\"1.0\"?><config><a>1,2</a></config>")
        << ReasonNotAWorkbook();
    // A MIME multipart web archive gets its own reason, apart from ReasonNotAWorkbook, matching
    // the comment above on telling the user what to do.
    QTest::newRow("a single-file web page")
        << "工资.xls"
        << QByteArray(
               "MIME-Version: 1.0\r\nContent-Type: multipart/related; "
               "boundary=\"x\"\r\n\r\n--x\r\nContent-Type: text/html\r\n")
        << ReasonWebArchiveFile();
  }
  void foreignFilesAreRefused() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closed here, since the QFile lives to the end of the function and the reader must see every
    // byte written.
    file.close();
    QCOMPARE(refusal(path), reason);
  }
};

QTEST_GUILESS_MAIN(TestHostileWorkbooks)
#include "tst_hostile_workbooks.moc"
