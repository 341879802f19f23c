/*
 * Builds .xlsx packages whose worksheet XML is generated row by row, then reads each one twice
 * with XlsxPieceOptions: once as a single parse, and once allowing the sheet part to be cut into
 * kilobyte pieces. The tests pass only if both readings produce identical dumps, success flags and
 * failure reasons. The piece reading must also report the expected number of parts it actually
 * cut. Hostile layouts are included: comments, CDATA, prefixes and nested rows must fall back to
 * one parse. A second test drives ReadXlsxSheet directly with a ReadBudget and compares the budget
 * left after each way of reading.
 */
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <limits>

#include "PackageWriter.h"
#include "SheetDump.h"
#include "workbook/WorkbookErrors.h"
#include "workbook/Worksheet.h"
#include "workbook/XlsxParts.h"
#include "workbook/XlsxReader.h"
#include "workbook/XlsxSheetReader.h"
#include "workbook/ZipArchive.h"

// A large worksheet part is parsed in pieces on two threads: whatever the part holds, the
// sheets (cells, string pool, merges) and the reason of a failure are those of the one parse.
// The pieces here are a kilobyte, so that sheets of some dozens of kilobytes are cut often.
class TestXlsxParallelSheet : public QObject {
  Q_OBJECT

  static constexpr size_t kPieceBytes = 1024;

  // Outcome of one package reading: whether it succeeded, the failure reason, the concatenated
  // sheet dumps, and how many parts the reader cut into pieces.
  struct Reading {
    bool read = false;
    QString reason;
    QString sheets;  // every sheet's full dump
    int partsInPieces = 0;
  };

  // Everything a reading holds, the string pool's order included.
  static QString dump(const Worksheet &sheet) {
    // Name, used range, merges and cells summary come first; then every cell entry with its number
    // printed to 17 significant digits, so rounding differences show; then the string pool in
    // index order.
    QStringList out{sheet.name(), UsedRangeLine(sheet), MergesLine(sheet), CellsLine(sheet)};
    for (const Worksheet::Entry &e : sheet.cells())
      out.append(QStringLiteral("%1,%2:%3/%4/%5/%6")
                     .arg(e.row)
                     .arg(e.column)
                     .arg(static_cast<int>(e.value.type))
                     .arg(e.value.number, 0, 'g', 17)
                     .arg(e.value.text)
                     .arg(e.value.secondDecimals));
    for (size_t i = 0; i < sheet.stringCount(); ++i)
      out.append(sheet.string(static_cast<std::uint32_t>(i)));
    return out.join(QLatin1Char('\n'));
  }

  // Opens the zip and reads the whole package; a zip that fails to open returns with read false
  // and the zip's reason.
  static Reading readPackage(const QString &path, bool inPieces) {
    Reading r;
    ZipArchive zip;
    if (!zip.openFile(path, r.reason)) return r;
    XlsxPieceOptions options;
    // In this test, 0 lets the part be read in pieces whatever its size, while the largest qint64
    // keeps it to one parse; partsInPieces records which one happened.
    options.fromCompressedBytes = inPieces ? 0 : std::numeric_limits<qint64>::max();
    options.pieceBytes = kPieceBytes;
    options.partsReadInPieces = &r.partsInPieces;
    std::vector<Worksheet> sheets;
    r.read = ReadXlsxPackage(zip, sheets, r.reason, options);
    for (const Worksheet &s : sheets) r.sheets += dump(s) + QLatin1String("\n--\n");
    return r;
  }

  // Row r with ten cells of every kind; without its number when asked.
  static QByteArray row(int r, bool numbered = true) {
    // Cell values follow from the row number: for r = 9, A9 is 11.25, B9 refers to shared string
    // 2, and D9 is the boolean 1.
    const QByteArray n = QByteArray::number(r);
    QByteArray x = numbered ? "<row r=\"" + n + "\" spans=\"1:10\">" : QByteArray("<row>");
    x += "<c r=\"A" + n + "\"><v>" + QByteArray::number(r * 1.25) + "</v></c>";
    x += "<c r=\"B" + n + "\" t=\"s\"><v>" + QByteArray::number(r % 7) + "</v></c>";
    x += "<c r=\"C" + n + "\" t=\"inlineStr\"><is><t>inline " + n + "</t></is></c>";
    x += "<c r=\"D" + n + "\" t=\"b\"><v>" + QByteArray::number(r % 2) + "</v></c>";
    x += "<c r=\"E" + n + "\" t=\"e\"><v>#N/A</v></c>";
    // A formula cell of type str whose cached text contains an _x000D_ escape, so both readers
    // must decode it the same way.
    x += "<c r=\"F" + n + "\" t=\"str\"><f>A1</f><v>text_x000D_" + n + "</v></c>";
    // The two cells without an r attribute take the columns after F, that is G and H; the first is
    // a plain number and the second refers to shared string r % 3.
    x += "<c><v>" + n + "</v></c><c t=\"s\"><v>" + QByteArray::number(r % 3) + "</v></c>";
    x += "<c r=\"I" + n + "\" t=\"s\"><v>99</v></c>";  // beyond the table: no cell
    x += "<c r=\"J" + n + "\" t=\"d\"><v>2024-02-29T13:45:00</v></c></row>";
    return x;
  }
  static QByteArray rows(int first, int last, bool numbered = true) {
    QByteArray x;
    for (int r = first; r <= last; ++r) x += row(r, numbered);
    return x;
  }

  // Makes count shared strings with a fixed seed, so every run writes the same table.
  static QByteArray sharedStrings(int count) {
    QByteArray x = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    quint32 seed = 12345;
    for (int i = 0; i < count; ++i) {
      // Strings that hardly compress: a table of thousands is large in the package too.
      QByteArray s = QByteArray::number(i) + '-';
      for (int k = 0; k < 20; ++k) {
        // Each step updates the seed, and its top six bits (seed >> 26, 0..63) pick one character
        // of the 64-character alphabet.
        seed = seed * 1664525u + 1013904223u;
        s += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"[seed >> 26];
      }
      x += "<si><t>" + s + "</t></si>";
    }
    return x + "</sst>";
  }

 private slots:
  void piecesReadAsTheOneParse_data() {
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<int>("sheets");        // copies of the sheet in the workbook
    QTest::addColumn<int>("tableStrings");  // 5000 and more: read beside the sheet
    QTest::addColumn<bool>("cut");          // whether the part is read in pieces
    QTest::addColumn<QString>("reason");    // of the failure, empty when read
    // 300 numbered rows of ten cells: body data for most rows below.
    const QByteArray body = rows(1, 300);
    QTest::newRow("numbered rows, the only sheet keeping the string table")
        << SheetXml(body) << 1 << 7 << true << QString();
    QTest::newRow("a string table read beside the sheet")
        << SheetXml(body) << 1 << 6000 << true << QString();
    QTest::newRow("two sheets mapping the table into their pools")
        << SheetXml(body) << 2 << 7 << true << QString();
    QTest::newRow("rows without numbers between numbered ones")
        << SheetXml(rows(1, 100) + rows(101, 150, false) + rows(200, 260) + rows(261, 280, false) +
                    rows(300, 340))
        << 1 << 7 << true << QString();
    // The rows from here on with cut false expect partsInPieces to be 0, so the layout must make
    // the reader keep the part whole while still matching its result.
    QTest::newRow("no row numbered: one parse")
        << SheetXml(rows(1, 300, false)) << 1 << 7 << false << QString();
    QTest::newRow("comments, CDATA and a processing instruction between rows and in cells")
        << SheetXml(rows(1, 100) + "<!-- a note -->" + rows(101, 150) +
                    "<row r=\"151\"><c r=\"A151\" t=\"inlineStr\"><is><t><![CDATA[a<b]]>"
                    "</t></is></c><?pi x?></row>" +
                    rows(152, 300))
        << 1 << 7 << true << QString();
    QTest::newRow("a comment across rows that holds numbered rows itself: one parse")
        << SheetXml(rows(1, 100) + "<!--" + rows(101, 150) + "-->" + rows(151, 300)) << 1 << 7
        << false << QString();
    QTest::newRow("CDATA that holds numbered rows: one parse")
        << SheetXml(rows(1, 100) + "<row r=\"101\"><c r=\"A101\" t=\"str\"><v><![CDATA[" +
                    rows(102, 150) + "]]></v></c></row>" + rows(151, 300))
        << 1 << 7 << false << QString();
    QTest::newRow("a comment before the rows: one parse")
        << SheetXml("<!-- <row r=\"1\"> -->" + body) << 1 << 7 << false << QString();
    QByteArray prefixed = SheetXml(body);
    // Prefixes every element with x:, then repairs closing tags and processing instructions:
    // "</row>" becomes "<x:/row>" and then "</x:row>", and "<?xml" turns back from "<x:?xml".
    prefixed.replace("<", "<x:").replace("<x:/", "</x:").replace("<x:?", "<?");
    prefixed.replace("<x:worksheet", "<x:worksheet xmlns:x=\"urn:x\"");
    QTest::newRow("elements with a prefix: one parse") << prefixed << 1 << 7 << false << QString();
    QTest::newRow("merges after the rows and one among them")
        << SheetXml(rows(1, 150) + "<row r=\"151\"><mergeCell ref=\"A151:B152\"/></row>" +
                        rows(152, 300),
                    "<mergeCells><mergeCell ref=\"A1:C2\"/><mergeCell ref=\"D10:E20\"/>"
                    "</mergeCells>")
        << 1 << 7 << true << QString();
    // Rows 5..60 come a second time after row 200, so they probably land in a different piece than
    // their first copy, and the later values must still win.
    QTest::newRow("the same cells again in a later piece, the later value wins")
        << SheetXml(rows(1, 200) + rows(5, 60)) << 1 << 7 << true << QString();
    QTest::newRow("a row inside a cell: one parse")
        << SheetXml(rows(1, 100) + "<row r=\"101\"><c r=\"A101\"><v>1</v>" + rows(102, 200) +
                    "</c></row>" + rows(201, 300))
        << 1 << 7 << false << QString();
    QTest::newRow("sheetData again inside a row: one parse")
        << SheetXml(rows(1, 100) + "<row r=\"101\"><sheetData/></row>" + rows(102, 300)) << 1 << 7
        << false << QString();
    // The row numbered 0 and the row numbered 1048577 are expected to be placed after rows 100 and
    // 200, as in the single parse.
    QTest::newRow("a row numbered 0 and one beyond the sheet follow the previous row")
        << SheetXml(rows(1, 100) + "<row r=\"0\"><c><v>1</v></c></row>" + rows(102, 200) +
                    "<row r=\"1048577\"><c><v>2</v></c></row>" + rows(202, 300))
        << 1 << 7 << true << QString();
    // An unclosed <v> in row 201 makes the part damaged; the piece reading must fail with the same
    // reason as the whole reading.
    QTest::newRow("damaged in the second half")
        << SheetXml(rows(1, 200) + "<row r=\"201\"><c r=\"A201\"><v>1</c></row>" + rows(202, 300))
        << 1 << 7 << false << ReasonDamaged();
    QTest::newRow("a cell too long in the second half")
        << SheetXml(rows(1, 200) + "<row r=\"201\"><c r=\"A201\"><v>" + QByteArray(40000, '1') +
                    "</v></c></row>" + rows(202, 300))
        << 1 << 7 << false << ReasonCellTooLong();
    // The sheet XML is cut at half its length, so it ends inside a row and fails as damaged.
    QTest::newRow("cut off in the middle of a row")
        << QByteArray(SheetXml(body)).left(SheetXml(body).size() / 2) << 1 << 7 << false
        << ReasonDamaged();
  }
  void piecesReadAsTheOneParse() {
    QFETCH(QByteArray, sheet);
    QFETCH(int, sheets);
    QFETCH(int, tableStrings);
    QFETCH(bool, cut);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    XlsxParts parts;
    // Every sheet is written with the same XML, so with two sheets both readers must map the one
    // shared table into each sheet's pool.
    parts.sheets.assign(static_cast<size_t>(sheets), sheet);
    parts.sharedStrings = sharedStrings(tableStrings);
    QVERIFY(WriteXlsx(path, parts));

    const Reading whole = readPackage(path, false);
    const Reading pieces = readPackage(path, true);
    QCOMPARE(whole.reason, reason);
    QCOMPARE(whole.read, reason.isEmpty());
    QCOMPARE(pieces.reason, whole.reason);
    QCOMPARE(pieces.read, whole.read);
    QCOMPARE(pieces.sheets, whole.sheets);
    QCOMPARE(whole.partsInPieces, 0);
    // Cutting happens once per sheet part when the row expects it, and never in the whole reading.
    QCOMPARE(pieces.partsInPieces, cut ? sheets : 0);
    // A successful reading must hold the inline strings of at least 100 rows, so an empty dump
    // cannot pass by comparing equal.
    if (whole.read) QVERIFY(whole.sheets.count(QLatin1String("inline ")) >= 100);
  }

  // The budget is the workbook's: what the pieces take is charged as the one parse would, and
  // a part beyond it fails with the same reason, not earlier and not later.
  void piecesKeepTheBudget_data() {
    QTest::addColumn<qint64>("cells");
    QTest::addColumn<qint64>("stringChars");
    QTest::addColumn<QString>("reason");
    // 300 rows of ten cells, each charged (also one whose string index names nothing).
    const qint64 allText = ReadLimits::kStringChars, allCells = ReadLimits::kCells;
    // 3000 is exactly 300 rows times ten charged cells, so a budget of 3000 just fits and 2999
    // fails.
    QTest::newRow("every cell within the budget") << qint64(3000) << allText << QString();
    QTest::newRow("one cell too many") << qint64(2999) << allText << ReasonTooManyCells();
    QTest::newRow("too much text") << allCells << qint64(5000) << ReasonTooMuchText();
  }
  void piecesKeepTheBudget() {
    QFETCH(qint64, cells);
    QFETCH(qint64, stringChars);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    XlsxParts parts;
    parts.sheets = {SheetXml(rows(1, 300))};
    QVERIFY(WriteXlsx(path, parts));
    ZipArchive zip;
    QString ignored;
    QVERIFY(zip.openFile(path, ignored));
    const qint64 index = zip.find(QStringLiteral("xl/worksheets/sheet1.xml"));
    QVERIFY(index >= 0);
    QStringList results;
    // The same sheet is read once whole and once in pieces, each with a fresh book, budget and
    // sheet, so the two results are independent.
    for (bool inPieces : {false, true}) {
      XlsxBook book;
      book.sharedStrings = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                            QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("f"),
                            QStringLiteral("g")};
      ReadBudget budget;
      budget.cells = cells;
      budget.stringChars = stringChars;
      SharedStringSlots stringSlots;
      Worksheet sheet;
      XlsxPieceOptions options;
      options.fromCompressedBytes = inPieces ? 0 : std::numeric_limits<qint64>::max();
      options.pieceBytes = kPieceBytes;
      QString why;
      const bool read = ReadXlsxSheet(zip, index, book, budget, stringSlots, sheet, why, options);
      QCOMPARE(why, reason);
      QCOMPARE(read, reason.isEmpty());
      // finish is called only after a successful read, before the dump.
      if (read) sheet.finish();
      // Each result records the cells and characters left in the budget, followed by the dump when
      // the read succeeded, so the pieces must use up exactly what the single parse uses.
      results.append(QStringLiteral("%1 cells left, %2 chars left\n")
                         .arg(budget.cells)
                         .arg(budget.stringChars.load()) +
                     (read ? dump(sheet) : QString()));
    }
    QCOMPARE(results.at(1), results.at(0));
  }
};

QTEST_GUILESS_MAIN(TestXlsxParallelSheet)
#include "tst_xlsx_parallel_sheet.moc"
