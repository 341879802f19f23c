/*
 * Tests the .xlsx reader against checked-in fixtures and against packages that WriteXlsx builds in
 * a temporary directory. Each read goes through ReadWorkbookFile, and the result is compared as
 * text through CellsLine, UsedRangeLine and CellValueText. Data-driven tests pair a _data method
 * that adds rows with a method of the same name that takes them with QFETCH. Refused reads are
 * checked against ReasonDamaged or ReasonPartTooLarge. Through the read helper, a failed read only
 * prints a warning, so the size check or comparison that follows is what fails.
 */
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "PackageWriter.h"
#include "SheetDump.h"
#include "workbook/CellText.h"
#include "workbook/WorkbookErrors.h"
#include "workbook/WorkbookFile.h"
#include "workbook/XlsxSheetReader.h"

// The .xlsx reader: the checked-in fixtures and hand-made packages in the spellings of
// other writers.
class TestXlsxReader : public QObject {
  Q_OBJECT

  // Strings that hardly compress, so that a table of them is large in the package too.
  static QString tableString(int i) {
    // The number prefix makes every string distinct, and the 20 characters after it come from a
    // state stepped once per character.
    QString s = QString::number(i) + QLatin1Char('-');
    // The seed depends on i, so each index gets its own character sequence; the unsigned
    // arithmetic wraps modulo 2^32 instead of overflowing.
    quint32 x = static_cast<quint32>(i) * 2654435761u + 1;
    for (int k = 0; k < 20; ++k) {
      x = x * 1664525u + 1013904223u;
      // Shifting right by 26 leaves the top six bits, a value from 0 to 63, which is exactly the
      // range of indexes into the 64-character literal.
      s += QLatin1Char("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"[x >> 26]);
    }
    return s;
  }

  // Returns the vector as ReadWorkbookFile left it. A failed read therefore surfaces in the
  // caller's bounds check or comparison, after the warning that names the path and reason.
  std::vector<Worksheet> read(const QString &path) {
    std::vector<Worksheet> sheets;
    QString reason;
    if (!ReadWorkbookFile(path, sheets, reason))
      qWarning("%s: %s", qPrintable(path), qPrintable(reason));
    return sheets;
  }

 private slots:
  // Each row names a fixture, a 1-based sheet number and the expected CellsLine text for that
  // sheet.
  void fixtureCells_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("sheet");
    QTest::addColumn<QString>("cells");
    QTest::newRow("offset used range")
        << "edge_cases.xlsx" << 2
        << "R3C2=top left; R3C5=top right; R7C3=42; R12C2=bottom left; R12C5=99.5";
    QTest::newRow("formulas: cached results, none when never calculated")
        << "formulas.xlsx" << 1
        << "R1C1=10; R2C1=32.5; R3C1=42.5; R4C1=30; R5C1=TRUE; R6C1=#DIV/0!; R8C1=2026-01-01";
    QTest::newRow("merged block: only its top-left holds the value")
        << "edge_cases.xlsx" << 4 << "R1C6=right; R2C2=block value; R5C1=below";
  }
  void fixtureCells() {
    QFETCH(QString, file);
    QFETCH(int, sheet);
    QFETCH(QString, cells);
    const auto sheets = read(FixturePath(file));
    // The sheet number is 1-based, and this check keeps sheets[sheet - 1] in bounds; sheet 4, for
    // example, needs at least four sheets.
    QVERIFY(static_cast<int>(sheets.size()) >= sheet);
    QCOMPARE(CellsLine(sheets[sheet - 1]), cells);
  }

  void fixtureCellTexts_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    // The file field packs the fixture name and a 1-based sheet number after '#', so one column
    // carries both; fixtureCellTexts splits them.
    const struct {
      const char *file;
      int row, column;
      const char *text;
    } rows[] = {
        {"edge_cases.xlsx#3", 1, 2, "1234.5"},  // #,##0.00
        {"edge_cases.xlsx#3", 2, 2, "5000"},    // shown as 5,000.00
        {"edge_cases.xlsx#3", 3, 2, "0.3"},
        {"edge_cases.xlsx#3", 5, 2, "0.125"},      // a percent format changes nothing
        {"edge_cases.xlsx#3", 6, 2, "1234.5678"},  // a quoted ¥ is only text of the format
        {"edge_cases.xlsx#3", 7, 2, "1234.5679"},  // [$¥-804]: a currency, four decimals
        {"edge_cases.xlsx#3", 9, 2, "1.23456789012346E+15"},
        {"edge_cases.xlsx#3", 13, 2, "1.5E+20"},
        {"dates_1900.xlsx#1", 1, 2, "2026-11-30"},
        {"dates_1900.xlsx#1", 3, 2, "2026-03-07 14:30:00"},
        {"dates_1900.xlsx#1", 5, 2, "09:15:00"},
        {"dates_1900.xlsx#1", 9, 2, "1904-01-02"},
        {"dates_1900.xlsx#1", 10, 2, "45000"},
        {"dates_1904.xlsx#1", 1, 2, "2026-11-30"},
        {"dates_1904.xlsx#1", 4, 2, "2024-02-29 08:05:09"},
        {"dates_1904.xlsx#1", 9, 2, "1904-01-02"},
        // As Excel for Mac writes the workbook part (markup compatibility, x15:workbookPr).
        {"date1904_mac.xlsx#1", 2, 1, "1904-01-02"},
        {"date1904_mac.xlsx#1", 3, 1, "2024-01-02"},
        {"text_values.xlsx#1", 3, 2, "Zhang San 张三 ✓ é"},
        {"text_values.xlsx#1", 4, 2, "  padded  "},
        {"text_values.xlsx#1", 5, 2, "first\nsecond"},
        {"text_values.xlsx#1", 6, 2, "00123"},
        {"text_values.xlsx#1", 9, 2, "FALSE"},
        {"text_values.xlsx#1", 10, 2, "#N/A"},
        {"payroll.xlsx#1", 9, 9, "47157.85"},  // a SUM with its cached result
    };
    // Each tag names the file and the cell so a failure points at it. The text is decoded as UTF-8
    // because some expected values hold non-ASCII characters.
    for (const auto &r : rows)
      QTest::addRow("%s R%dC%d", r.file, r.row, r.column)
          << QString::fromLatin1(r.file) << r.row << r.column << QString::fromUtf8(r.text);
  }
  void fixtureCellTexts() {
    QFETCH(QString, file);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);
    // The section before '#' is the file and the section after it is the sheet, so
    // "edge_cases.xlsx#3" reads edge_cases.xlsx and takes sheet 3.
    const auto sheets = read(FixturePath(file.section(QLatin1Char('#'), 0, 0)));
    const int sheet = file.section(QLatin1Char('#'), 1).toInt();
    QVERIFY(static_cast<int>(sheets.size()) >= sheet);
    const Worksheet &s = sheets[sheet - 1];
    // Under the Neutral style the expected texts are plain values rather than the displayed form:
    // 5000, not 5,000.00.
    QCOMPARE(CellValueText(s, s.value(row, column), CellTextStyle::Neutral), text);
  }

  // Checks that workbook order holds across hidden sheets and that both hidden states are reported
  // as hidden.
  void sheetsInOrderWithHiddenOnes() {
    const auto sheets = read(FixturePath(QStringLiteral("many_sheets.xlsx")));
    QStringList names, hidden;
    for (const Worksheet &s : sheets) {
      names.append(s.name());
      if (s.hidden()) hidden.append(s.name());
    }
    QCOMPARE(names, QStringList({"First", "Hidden", "It's", "Very hidden", "工资表"}));
    QCOMPARE(hidden, QStringList({"Hidden", "Very hidden"}));
  }

  // Hand-made packages: the sheet XML, the shared strings and styles, the target spelling.
  void packageVariants_data() {
    // rows goes inside sheetData and after follows it. The remaining byte columns fill the other
    // parts, targetPrefix spells the relationship targets, and the last two columns are the
    // expected texts.
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QByteArray>("sharedStrings");
    QTest::addColumn<QByteArray>("styles");
    QTest::addColumn<QByteArray>("workbookExtra");
    QTest::addColumn<QString>("targetPrefix");
    QTest::addColumn<QString>("cells");
    QTest::addColumn<QString>("usedRange");
    // The three items sit at indexes 0 to 2. The first row also points at index 7, which this
    // table lacks.
    const QByteArray sst =
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<si><t>plain</t></si>"
        "<si><r><t>rich </t></r><r><rPr><b/></rPr><t>text</t></r><rPh sb=\"0\" "
        "eb=\"1\"><t>フリガナ</t></rPh></si>"
        "<si><t>line_x000D_\nbreak</t></si></sst>";
    // An s attribute indexes cellXfs: 1 is built-in 14, 2 is custom 164, 3 is custom 165, 4 is
    // built-in 31 and 5 is built-in 21; s="99" has no entry.
    const QByteArray styles =
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"#,##0.00_);[Red]\\(#,##0.00\\)\"/></numFmts>"
        "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/>"
        "<xf numFmtId=\"165\"/><xf numFmtId=\"31\"/><xf numFmtId=\"21\"/></cellXfs></styleSheet>";
    const QString rel = QStringLiteral("worksheets/");
    // D1 names index 7, past the three items, so it yields no cell and the used range stops at C1.
    QTest::newRow("shared strings: rich text runs joined, phonetic left out, _x000D_ decoded")
        << QByteArray(
               "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
               "<c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"s\"><v>7</v></c></row>")
        << QByteArray() << sst << QByteArray() << QByteArray() << rel
        << "R1C1=plain; R1C2=rich text; R1C3=line\r\nbreak"
        << "R1C1:R1C3";
    QTest::newRow("inline strings, str formulas, booleans, errors, ISO dates")
        << QByteArray(
               "<row r=\"2\"><c r=\"B2\" "
               "t=\"inlineStr\"><is><r><t>in</t></r><r><t>line</t></r></is></c>"
               "<c r=\"C2\" t=\"str\"><f>A1&amp;\"x\"</f><v>joined</v></c><c r=\"D2\" "
               "t=\"b\"><v>1</v></c>"
               "<c r=\"E2\" t=\"e\"><v>#REF!</v></c><c r=\"F2\" "
               "t=\"d\"><v>2024-02-29T13:45:00</v></c></row>")
        << QByteArray() << QByteArray() << QByteArray() << QByteArray() << rel
        << "R2C2=inline; R2C3=joined; R2C4=TRUE; R2C5=#REF!; R2C6=2024-02-29 13:45:00"
        << "R2C2:R2C6";
    // Without r, the first row is row 1 and its cells take columns 1 and 2. After C2 the next cell
    // is D2, and a cell without r in row 5 becomes A5.
    QTest::newRow("cells and rows without r attributes follow the previous ones")
        << QByteArray(
               "<row><c><v>1</v></c><c><v>2</v></c></row><row><c "
               "r=\"C2\"><v>3</v></c><c><v>4</v></c></row>"
               "<row r=\"5\"><c><v>5</v></c></row>")
        << QByteArray() << QByteArray() << QByteArray() << QByteArray() << rel
        << "R1C1=1; R1C2=2; R2C3=3; R2C4=4; R5C1=5"
        << "R1C1:R5C4";
    // Traced through the styles: 45000 under format 14 reads 2023-03-15, 0.75 under 21 reads
    // 18:00:00, and s="99" falls back to the plain number 7.
    QTest::newRow(
        "number formats: built-in and custom dates, a grouped number, the CJK built-in 31")
        << QByteArray(
               "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>45000</v></c><c r=\"B1\" "
               "s=\"2\"><v>45000.5</v></c>"
               "<c r=\"C1\" s=\"3\"><v>-1234.5</v></c><c r=\"D1\" s=\"4\"><v>45001</v></c>"
               "<c r=\"E1\" s=\"5\"><v>0.75</v></c><c r=\"F1\" s=\"99\"><v>7</v></c></row>")
        << QByteArray() << QByteArray() << styles << QByteArray() << rel
        << "R1C1=2023-03-15; R1C2=2023-03-15 12:00:00; R1C3=-1234.5; R1C4=2023-03-16; "
           "R1C5=18:00:00; R1C6=7"
        << "R1C1:R1C6";
    // If the dxf's yyyy-mm-dd format replaced numFmt 164, the cell would read as a date. The
    // expected plain number shows that only the cellXfs definition applies.
    QTest::newRow("a differential format's numFmt does not redefine the cell format")
        << QByteArray("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>45000.25</v></c></row>") << QByteArray()
        << QByteArray()
        << QByteArray(
               "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"0.00\"/></numFmts>"
               "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs>"
               "<dxfs><dxf><numFmt numFmtId=\"164\" "
               "formatCode=\"yyyy-mm-dd\"/></dxf></dxfs></styleSheet>")
        << QByteArray() << rel << "R1C1=45000.25"
        << "R1C1:R1C1";
    // In the 1904 system, serial 0 under a date style reads 00:00:00 and 1462 reads 1908-01-02.
    // The date1904="0" row below turns the same 1462 into 1904-01-01.
    QTest::newRow("1904 date system from workbookPr")
        << QByteArray(
               "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>0</v></c><c r=\"B1\" "
               "s=\"1\"><v>1462</v></c></row>")
        << QByteArray() << QByteArray() << styles << QByteArray("<workbookPr date1904=\"1\"/>")
        << rel << "R1C1=00:00:00; R1C2=1908-01-02"
        << "R1C1:R1C2";
    QTest::newRow("1904 date system spelled true, with blanks")
        << QByteArray("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>1462</v></c></row>") << QByteArray()
        << QByteArray() << styles << QByteArray("<workbookPr date1904=\" true \"/>") << rel
        << "R1C1=1908-01-02"
        << "R1C1:R1C1";
    QTest::newRow("1904 date system kept past the x15:workbookPr of the extension list")
        << QByteArray("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>1462</v></c></row>") << QByteArray()
        << QByteArray() << styles
        << QByteArray(
               "<workbookPr date1904=\"1\"/><extLst><ext "
               "uri=\"{140A7094-0E35-4892-8432-C4D2E57EDEB5}\"><x15:workbookPr "
               "chartTrackingRefBase=\"1\"/></ext></extLst>")
        << rel << "R1C1=1908-01-02"
        << "R1C1:R1C1";
    QTest::newRow("date1904=\"0\" is the 1900 system")
        << QByteArray("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>1462</v></c></row>") << QByteArray()
        << QByteArray() << styles << QByteArray("<workbookPr date1904=\"0\"/>") << rel
        << "R1C1=1904-01-01"
        << "R1C1:R1C1";
    // Same sheet as the other rows; only the spelling of the relationship target differs, as a
    // leading-slash absolute path.
    QTest::newRow("absolute targets, as openpyxl writes them")
        << QByteArray("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>") << QByteArray() << QByteArray()
        << QByteArray() << QByteArray() << QStringLiteral("/xl/worksheets/") << "R1C1=1"
        << "R1C1:R1C1";
    QTest::newRow("backslash separators in targets")
        << QByteArray("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>") << QByteArray() << QByteArray()
        << QByteArray() << QByteArray() << QStringLiteral("worksheets\\") << "R1C1=1"
        << "R1C1:R1C1";
    // Z2 and A900 are styled cells with no value, and C900 has a formula but no cached value. None
    // of them count, so the range stays at B2.
    QTest::newRow("styled blanks and uncalculated formulas do not widen the used range")
        << QByteArray(
               "<row r=\"2\"><c r=\"B2\"><v>1</v></c><c r=\"Z2\" s=\"3\"/></row>"
               "<row r=\"900\"><c r=\"A900\" s=\"1\"/><c r=\"C900\"><f>B2*2</f></c></row>")
        << QByteArray() << QByteArray() << styles << QByteArray() << rel << "R2C2=1"
        << "R2C2:R2C2";
    QTest::newRow("a declared dimension of the whole sheet is only a hint")
        << QByteArray("<row r=\"3\"><c r=\"C3\"><v>1</v></c></row>") << QByteArray() << QByteArray()
        << QByteArray() << QByteArray() << rel << "R3C3=1"
        << "R3C3:R3C3";
    // B2:C3 covers C2, so C2's 2 reads empty. E5:F6 holds no values yet stretches the range to
    // R6C6.
    QTest::newRow("merged areas widen the used range; a value under a block reads empty")
        << QByteArray("<row r=\"2\"><c r=\"B2\"><v>1</v></c><c r=\"C2\"><v>2</v></c></row>")
        << QByteArray(
               "<mergeCells count=\"2\"><mergeCell ref=\"B2:C3\"/><mergeCell "
               "ref=\"E5:F6\"/></mergeCells>")
        << QByteArray() << QByteArray() << QByteArray() << rel << "R2C2=1"
        << "R2C2:R6C6";
    // XFE is one column past the last one, "abc" is not a number, 99 is past an absent table and
    // row 1048577 is past the last row; only C1 survives.
    QTest::newRow("references beyond the sheet and broken values are skipped")
        << QByteArray(
               "<row r=\"1\"><c r=\"XFE1\"><v>1</v></c><c r=\"A1\"><v>abc</v></c><c r=\"B1\" "
               "t=\"s\"><v>99</v></c>"
               "<c r=\"C1\"><v>2</v></c></row><row r=\"1048577\"><c "
               "r=\"A1048577\"><v>3</v></c></row>")
        << QByteArray() << QByteArray() << QByteArray() << QByteArray() << rel << "R1C3=2"
        << "R1C3:R1C3";
  }
  void packageVariants() {
    QFETCH(QByteArray, rows);
    QFETCH(QByteArray, after);
    QFETCH(QByteArray, sharedStrings);
    QFETCH(QByteArray, styles);
    QFETCH(QByteArray, workbookExtra);
    QFETCH(QString, targetPrefix);
    QFETCH(QString, cells);
    QFETCH(QString, usedRange);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    XlsxParts parts;
    QByteArray sheet = SheetXml(rows, after);
    // Only this row gets a dimension element. It is put before sheetData because that is where the
    // element has to precede the rows.
    if (QTest::currentDataTag() ==
        QLatin1String("a declared dimension of the whole sheet is only a hint"))
      sheet.replace("<sheetData>", "<dimension ref=\"A1:XFD1048576\"/><sheetData>");
    parts.sheets = {sheet};
    parts.sharedStrings = sharedStrings;
    parts.styles = styles;
    parts.workbookExtra = workbookExtra;
    parts.targetPrefix = targetPrefix;
    QVERIFY(WriteXlsx(path, parts));
    const auto sheets = read(path);
    // Every package here has exactly one sheet, so reading more or fewer is itself a failure.
    QCOMPARE(sheets.size(), size_t{1});
    QCOMPARE(CellsLine(sheets[0]), cells);
    QCOMPARE(UsedRangeLine(sheets[0]), usedRange);
  }

  void sheetStatesAndChartSheetsLeftOut() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("states.xlsx"));
    XlsxParts parts;
    // The first state is left empty, and that sheet is expected to read as visible.
    parts.sheets = {SheetXml(""), SheetXml(""), SheetXml("")};
    parts.sheetStates = {QString(), QStringLiteral("hidden"), QStringLiteral("veryHidden")};
    QVERIFY(WriteXlsx(path, parts));
    auto sheets = read(path);
    QCOMPARE(sheets.size(), size_t{3});
    QCOMPARE(sheets[0].hidden(), false);
    QCOMPARE(sheets[1].hidden(), true);
    QCOMPARE(sheets[2].hidden(), true);
  }

  void aPartInflatingPastItsBoundIsRefused() {
    // 70 MB of blanks deflate to a few kilobytes: the reader stops at the bound, not at the end.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bomb.xlsx"));
    XlsxParts parts;
    parts.sheets = {SheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>")};
    // 70 << 20 is 73,400,320 blanks. The check below keeps the file itself under 1 << 20 bytes, so
    // the refusal must come from the inflated size.
    parts.styles = "<styleSheet>" + QByteArray(70 << 20, ' ') + "</styleSheet>";
    QVERIFY(WriteXlsx(path, parts));
    QVERIFY(QFileInfo(path).size() < 1 << 20);
    std::vector<Worksheet> sheets;
    QString reason;
    QVERIFY(!ReadWorkbookFile(path, sheets, reason));
    QCOMPARE(reason, ReasonPartTooLarge());
  }

  void cellReferences_data() {
    QTest::addColumn<QByteArray>("reference");
    // A row of 0 marks a reference that must be refused; the column is then ignored.
    QTest::addColumn<int>("row");  // 0: no cell of a sheet
    QTest::addColumn<int>("column");
    QTest::newRow("A1") << QByteArray("A1") << 1 << 1;
    QTest::newRow("absolute") << QByteArray("$B$3") << 3 << 2;
    // Lower-case letters are accepted: AB is 1 × 26 + 2 = 28.
    QTest::newRow("lower case") << QByteArray("ab12") << 12 << 28;
    QTest::newRow("leading zeros") << QByteArray("C007") << 7 << 3;
    // XFD is 24 × 676 + 6 × 26 + 4 = 16384, the last column; one letter on, XFE is 16385 and is
    // refused.
    QTest::newRow("last cell") << QByteArray("XFD1048576") << 1048576 << 16384;
    QTest::newRow("column beyond XFD") << QByteArray("XFE1") << 0 << 0;
    QTest::newRow("four letters") << QByteArray("AAAA1") << 0 << 0;
    QTest::newRow("row beyond the sheet") << QByteArray("A1048577") << 0 << 0;
    QTest::newRow("row 0") << QByteArray("A0") << 0 << 0;
    QTest::newRow("no row") << QByteArray("AB") << 0 << 0;
    QTest::newRow("no column") << QByteArray("12") << 0 << 0;
    QTest::newRow("trailing text") << QByteArray("A1x") << 0 << 0;
    QTest::newRow("a byte beyond ASCII") << QByteArray(
                                                "A\xC3\xA9"
                                                "1")
                                         << 0 << 0;
  }
  void cellReferences() {
    QFETCH(QByteArray, reference);
    QFETCH(int, row);
    QFETCH(int, column);
    int r = 0, c = 0;
    // The return value must match whether a cell is expected. r and c are compared only on
    // success, since nothing fixes what they hold after a refusal.
    QCOMPARE(ParseCellReference(reference.constData(), r, c), row > 0);
    if (row > 0) QCOMPARE((QList<int>{r, c}), (QList<int>{row, column}));
  }

  // A string table of some hundreds of kilobytes compressed is read on a thread of its own
  // while its only sheet is read: the cells come out as when the table is read first.
  void aLargeStringTableReadBesideItsSheet_data() {
    // The table built in the test method has 40000 items at indexes 0 to 39999, and item 5 is an
    // empty string.
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<bool>("damagedTable");
    QTest::addColumn<QString>("cells");
    QTest::addColumn<QString>("reason");
    QTest::newRow("indices, inline texts and errors between them")
        << QByteArray(
               "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
               "<c r=\"B1\" t=\"inlineStr\"><is><t>inline</t></is></c>"
               "<c r=\"C1\" t=\"s\"><v>39999</v></c><c r=\"D1\" t=\"e\"><v>#N/A</v></c>"
               "<c r=\"E1\" t=\"s\"><v>7</v></c></row>")
        << false
        << "R1C1=" + tableString(0) + "; R1C2=inline; R1C3=" + tableString(39999) +
               "; R1C4=#N/A; R1C5=" + tableString(7)
        << QString();
    // 40001 is past the last index, 5 is the empty string and 2147483647 is the largest int; only
    // D1, a plain number, stays.
    QTest::newRow("an index beyond the table and one of an empty string name no cell")
        << QByteArray(
               "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>40001</v></c>"
               "<c r=\"B1\" t=\"s\"><v>5</v></c><c r=\"C1\" t=\"s\"><v>2147483647</v></c>"
               "<c r=\"D1\"><v>4</v></c></row>")
        << false << "R1C4=4" << QString();
    // A2 comes twice: the later index 40002 names nothing, so 1.5 remains. B2 comes twice, and the
    // later index 2 replaces the earlier one.
    QTest::newRow("a later string of the same cell that names nothing keeps the earlier value")
        << QByteArray(
               "<row r=\"2\"><c r=\"A2\"><v>1.5</v></c><c r=\"A2\" t=\"s\"><v>40002</v></c>"
               "<c r=\"B2\" t=\"s\"><v>1</v></c><c r=\"B2\" t=\"s\"><v>2</v></c></row>")
        << false << "R2C1=1.5; R2C2=" + tableString(2) << QString();
    QTest::newRow("a damaged table is the reason, whatever the sheet")
        << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>") << true << QString()
        << ReasonDamaged();
    // The row is never closed, so only the sheet's XML is broken while the table is whole.
    QTest::newRow("a damaged sheet beside a sound table")
        << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><row>") << false << QString()
        << ReasonDamaged();
  }
  void aLargeStringTableReadBesideItsSheet() {
    QFETCH(QByteArray, rows);
    QFETCH(bool, damagedTable);
    QFETCH(QString, cells);
    QFETCH(QString, reason);
    QByteArray table = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    for (int i = 0; i < 40000; ++i)
      table += i == 5 ? QByteArray("<si><t></t></si>")
                      : "<si><t>" + tableString(i).toUtf8() + "</t></si>";
    // A damaged table ends inside an open si and never closes sst.
    table += damagedTable ? "<si><t>cut" : "</sst>";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.xlsx"));
    XlsxParts parts;
    parts.sheets = {SheetXml(rows)};
    parts.sharedStrings = table;
    QVERIFY(WriteXlsx(path, parts));
    std::vector<Worksheet> sheets;
    QString got;
    // An empty expected reason means the read must succeed. The reason is compared first so that a
    // mismatch shows the actual text.
    const bool read = ReadWorkbookFile(path, sheets, got);
    QCOMPARE(got, reason);
    QCOMPARE(read, reason.isEmpty());
    if (read) QCOMPARE(CellsLine(sheets.at(0)), cells);
  }

  void hostilePackagesAreRefused_data() {
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<QByteArray>("sharedStrings");
    QTest::addColumn<QString>("reason");
    // Expanded, c is only 8 × 8 × 10 = 640 letters. The expected refusal therefore does not depend
    // on how large the expansion gets.
    const QByteArray laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE sst [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
        "\"&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]><sst><si><t>&c;</t></si></sst>";
    // The entity points at a local file. The test only expects the package to be refused with no
    // sheets, not anything about the entity's content.
    const QByteArray external =
        "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
        "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" "
        "t=\"inlineStr\"><is><t>&x;</t></is></c></row></sheetData></worksheet>";
    QTest::newRow("nested entities in the shared strings")
        << SheetXml("") << laughs << ReasonDamaged();
    QTest::newRow("an external entity in a sheet") << external << QByteArray() << ReasonDamaged();
    // Passed raw rather than through SheetXml, and ended inside the v element.
    QTest::newRow("a sheet cut off in the middle")
        << QByteArray("<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1") << QByteArray()
        << ReasonDamaged();
    // nbsp is not one of XML's predefined entities and this document declares no DTD, so the
    // reference cannot be resolved.
    QTest::newRow("an undefined entity")
        << SheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&nbsp;</t></is></c></row>")
        << QByteArray() << ReasonDamaged();
  }
  void hostilePackagesAreRefused() {
    QFETCH(QByteArray, sheet);
    QFETCH(QByteArray, sharedStrings);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hostile.xlsx"));
    XlsxParts parts;
    parts.sheets = {sheet};
    parts.sharedStrings = sharedStrings;
    QVERIFY(WriteXlsx(path, parts));
    std::vector<Worksheet> sheets;
    QString got;
    QVERIFY(!ReadWorkbookFile(path, sheets, got));
    QCOMPARE(got, reason);
    // A refused read must leave no partial sheets behind.
    QVERIFY(sheets.empty());
  }
};

// Runs the tests without a GUI application object. The moc include that follows is needed because
// the Q_OBJECT class lives in this .cpp file.
QTEST_GUILESS_MAIN(TestXlsxReader)
#include "tst_xlsx_reader.moc"
