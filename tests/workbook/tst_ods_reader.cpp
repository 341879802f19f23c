/*
 * Reads hand-written OpenDocument content parts and checks the sheets the reader builds. Each test
 * writes a content part, plus styles where needed, with WriteOds into a temporary directory and
 * reads it with ReadWorkbookFile. It then compares the cells, used range and merges through the
 * SheetDump one-line forms, or through CellValueText. A fixture test requires each .ods fixture to
 * read exactly like its .xlsx twin. The rest cover value types, text markup, repeats, spans,
 * hidden tables, fractional seconds and the repeat budget.
 */
#include <QDate>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include "PackageWriter.h"
#include "SheetDump.h"
#include "workbook/CellText.h"
#include "workbook/WorkbookErrors.h"
#include "workbook/WorkbookFile.h"

// The .ods reader over hand-made content.xml parts.
class TestOdsReader : public QObject {
  Q_OBJECT

 private slots:
  void tables_data() {
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QString>("cells");
    QTest::addColumn<QString>("usedRange");
    QTest::addColumn<QString>("merges");
    // Each cell reads from its office attribute, not from the displayed paragraph: 1234.5 not
    // "1,234.50", and the currency 9.87654 shown to four places as 9.8765.
    QTest::newRow("value types")
        << QByteArray(
               "<table:table-row>"
               "<table:table-cell office:value-type=\"float\" "
               "office:value=\"1234.5\"><text:p>1,234.50</text:p></table:table-cell>"
               "<table:table-cell office:value-type=\"currency\" office:currency=\"CNY\" "
               "office:value=\"9.87654\"><text:p>¥9.88</text:p></table:table-cell>"
               "<table:table-cell office:value-type=\"percentage\" office:value=\"0.25\"/>"
               "<table:table-cell office:value-type=\"date\" office:date-value=\"2026-11-30\"/>"
               "<table:table-cell office:value-type=\"date\" "
               "office:date-value=\"2026-11-30T08:30:00\"/>"
               "<table:table-cell office:value-type=\"time\" office:time-value=\"PT13H05M09S\"/>"
               "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"/>"
               "<table:table-cell office:value-type=\"string\" "
               "calcext:value-type=\"error\"><text:p>#DIV/0!</text:p></table:table-cell>"
               "</table:table-row>")
        << "R1C1=1234.5; R1C2=9.8765; R1C3=0.25; R1C4=2026-11-30; R1C5=2026-11-30 08:30:00; "
           "R1C6=13:05:09; R1C7=TRUE; R1C8=#DIV/0!"
        << "R1C1:R1C8"
        << "";
    // Three counted spaces come from text:c="3". Paragraphs and line breaks both become "\n",
    // while the annotation's paragraph is left out of the cell.
    QTest::newRow("text: spaces, tabs, line breaks, paragraphs; notes left out")
        << QByteArray(
               "<table:table-row><table:table-cell office:value-type=\"string\">"
               "<office:annotation><text:p>a note</text:p></office:annotation>"
               "<text:p>张<text:s "
               "text:c=\"3\"/>三<text:tab/>x</text:p><text:p><text:span>second</"
               "text:span><text:line-break/>line</text:p>"
               "</table:table-cell></table:table-row>")
        << "R1C1=张   三\tx\nsecond\nline"
        << "R1C1:R1C1"
        << "";
    // Rows 1 and 2 are empty across all 16384 columns. Rows 3 and 4 skip two empty cells and
    // repeat 7 into columns 3 and 4. 1,048,000 empty rows follow, which must neither add cells nor
    // widen the used range past R3C3:R4C4.
    QTest::newRow("repeated empty rows and cells cost nothing, repeated values are expanded")
        << QByteArray(
               "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell "
               "table:number-columns-repeated=\"16384\"/></table:table-row>"
               "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell "
               "table:number-columns-repeated=\"2\"/>"
               "<table:table-cell table:number-columns-repeated=\"2\" office:value-type=\"float\" "
               "office:value=\"7\"/></table:table-row>"
               "<table:table-row table:number-rows-repeated=\"1048000\"><table:table-cell "
               "table:number-columns-repeated=\"1024\"/></table:table-row>")
        << "R3C3=7; R3C4=7; R4C3=7; R4C4=7"
        << "R3C3:R4C4"
        << "";
    // The title spans 3 columns and 2 rows, giving merge R1C1:R2C3. The covered cells' "hidden"
    // text is dropped, the float lands in column 4, and the used range takes in the merged block's
    // second row.
    QTest::newRow("spans are merged blocks, covered cells read empty")
        << QByteArray(
               "<table:table-row><table:table-cell table:number-columns-spanned=\"3\" "
               "table:number-rows-spanned=\"2\" "
               "office:value-type=\"string\"><text:p>title</text:p></table:table-cell>"
               "<table:covered-table-cell table:number-columns-repeated=\"2\" "
               "office:value-type=\"string\"><text:p>hidden</text:p></table:covered-table-cell>"
               "<table:table-cell office:value-type=\"float\" "
               "office:value=\"1\"/></table:table-row>"
               "<table:table-row><table:covered-table-cell "
               "table:number-columns-repeated=\"3\"/></table:table-row>")
        << "R1C1=title; R1C4=1"
        << "R1C1:R2C4"
        << "R1C1:R2C3";
  }
  void tables() {
    QFETCH(QByteArray, table);
    QFETCH(QString, cells);
    QFETCH(QString, usedRange);
    QFETCH(QString, merges);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.ods"));
    QVERIFY(WriteOds(path, "<table:table table:name=\"Sheet1\">" + table + "</table:table>"));
    std::vector<Worksheet> sheets;
    QString reason;
    QVERIFY2(ReadWorkbookFile(path, sheets, reason), qPrintable(reason));
    QCOMPARE(sheets.size(), size_t{1});
    QCOMPARE(CellsLine(sheets[0]), cells);
    QCOMPARE(UsedRangeLine(sheets[0]), usedRange);
    QCOMPARE(MergesLine(sheets[0]), merges);
  }

  // Table order is kept. The hidden flag comes from the table style's table:display: ta2 says
  // false, so Secret is hidden, and ta1 says true.
  void tablesInOrderWithHiddenOnes() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.ods"));
    QVERIFY(
        WriteOds(path,
                 "<table:table table:name=\"工资\"/><table:table table:name=\"Secret\" "
                 "table:style-name=\"ta2\"/>"
                 "<table:table table:name=\"It's\" table:style-name=\"ta1\"/>",
                 "<style:style style:name=\"ta1\" style:family=\"table\"><style:table-properties "
                 "table:display=\"true\"/></style:style>"
                 "<style:style style:name=\"ta2\" style:family=\"table\"><style:table-properties "
                 "table:display=\"false\"/></style:style>"));
    std::vector<Worksheet> sheets;
    QString reason;
    QVERIFY2(ReadWorkbookFile(path, sheets, reason), qPrintable(reason));
    QCOMPARE(sheets.size(), size_t{3});
    QCOMPARE(sheets[0].name(), QStringLiteral("工资"));
    QCOMPARE(sheets[1].hidden(), true);
    QCOMPARE(sheets[2].name(), QStringLiteral("It's"));
    QCOMPARE(sheets[2].hidden(), false);
    // A table with no rows still reports a used range of the first cell.
    QCOMPARE(UsedRangeLine(sheets[0]), QStringLiteral("R1C1:R1C1"));  // an empty table
  }

  // The fixtures hold the same content in every format; the .ods must read like the .xlsx.
  void sameReadingAsTheXlsxFixtures_data() {
    QTest::addColumn<QString>("name");
    // One row per fixture name; each needs both name.ods and name.xlsx in the fixture directory.
    for (const char *name : {"edge_cases", "dates_1900", "dates_1904", "text_values", "formulas",
                             "many_sheets", "payroll"})
      QTest::newRow(name) << QString::fromLatin1(name);
  }
  void sameReadingAsTheXlsxFixtures() {
    QFETCH(QString, name);
    std::vector<Worksheet> ods, xlsx;
    QString reason;
    QVERIFY2(ReadWorkbookFile(FixturePath(name + QStringLiteral(".ods")), ods, reason),
             qPrintable(reason));
    QVERIFY2(ReadWorkbookFile(FixturePath(name + QStringLiteral(".xlsx")), xlsx, reason),
             qPrintable(reason));
    QCOMPARE(ods.size(), xlsx.size());
    // Sheets are matched by position, so the two formats must also give the same sheet order.
    for (size_t i = 0; i < ods.size(); ++i) {
      QCOMPARE(ods[i].name(), xlsx[i].name());
      QCOMPARE(ods[i].hidden(), xlsx[i].hidden());
      QCOMPARE(UsedRangeLine(ods[i]), UsedRangeLine(xlsx[i]));
      QCOMPARE(MergesLine(ods[i]), MergesLine(xlsx[i]));
      QCOMPARE(CellsLine(ods[i]), CellsLine(xlsx[i]));
    }
  }

  // A time or date whose data style shows fractions of a second keeps them, rounded there.
  void fractionsOfASecondAsTheFormatShowsThem_data() {
    QTest::addColumn<QByteArray>("cell");
    QTest::addColumn<QString>("neutral");
    QTest::addColumn<QString>("display");
    // Style N1 shows seconds with 2 decimal places, so 10.123456 seconds shows as 10.12.
    QTest::newRow("hh:mm:ss.00") << QByteArray(
                                        "table:style-name=\"ce1\" office:value-type=\"time\" "
                                        "office:time-value=\"PT10H10M10.123456S\"")
                                 << "10:10:10.12"
                                 << "10:10:10.12";
    // 59.996 rounded to two places is 60.00, which carries into the minute: 10:11:00.00.
    QTest::newRow("rounding carries into the minute")
        << QByteArray(
               "table:style-name=\"ce1\" office:value-type=\"time\" "
               "office:time-value=\"PT10H10M59.996S\"")
        << "10:11:00.00"
        << "10:11:00.00";
    QTest::newRow("no style: whole seconds as before")
        << QByteArray("office:value-type=\"time\" office:time-value=\"PT10H10M10.123456S\"")
        << "10:10:10"
        << "10:10:10";
    // Style N2 shows one decimal, so 00.46 seconds rounds to 00.5. Its hours are not in long
    // style, hence "8:30" in the display text.
    QTest::newRow("date and time with tenths")
        << QByteArray(
               "table:style-name=\"ce2\" office:value-type=\"date\" "
               "office:date-value=\"2026-11-30T08:30:00.46\"")
        << "2026-11-30 08:30:00.5"
        // The locale's short date; under C/POSIX the Chinese one.
        << (QLocale().language() == QLocale::C ? QLocale(QLocale::Chinese, QLocale::China)
                                               : QLocale())
                   .toString(QDate(2026, 11, 30), QLocale::ShortFormat) +
               " 8:30:00.5";
  }
  void fractionsOfASecondAsTheFormatShowsThem() {
    QFETCH(QByteArray, cell);
    QFETCH(QString, neutral);
    QFETCH(QString, display);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.ods"));
    QVERIFY(WriteOds(
        path,
        "<table:table table:name=\"S\"><table:table-row><table:table-cell " + cell +
            "/></table:table-row></table:table>",
        "<number:time-style style:name=\"N1\"><number:hours number:style=\"long\"/>"
        "<number:text>:</number:text><number:minutes number:style=\"long\"/>"
        "<number:text>:</number:text><number:seconds number:style=\"long\" "
        "number:decimal-places=\"2\"/></number:time-style>"
        "<number:date-style style:name=\"N2\"><number:year/><number:text>-</number:text>"
        "<number:month/><number:text>-</number:text><number:day/><number:text> </number:text>"
        "<number:hours/><number:text>:</number:text><number:minutes number:style=\"long\"/>"
        "<number:text>:</number:text><number:seconds number:style=\"long\" "
        "number:decimal-places=\"1\"/></number:date-style>"
        "<style:style style:name=\"ce1\" style:family=\"table-cell\" "
        "style:data-style-name=\"N1\"/>"
        "<style:style style:name=\"ce2\" style:family=\"table-cell\" "
        "style:data-style-name=\"N2\"/>"));
    std::vector<Worksheet> sheets;
    QString reason;
    QVERIFY2(ReadWorkbookFile(path, sheets, reason), qPrintable(reason));
    const CellValue value = sheets[0].value(1, 1);
    // Both dates and times are expected to read as the Date type.
    QCOMPARE(value.type, CellValue::Type::Date);
    QCOMPARE(CellValueText(sheets[0], value, CellTextStyle::Neutral), neutral);
    QCOMPARE(CellValueText(sheets[0], value), display);
  }

  void repeatedValuesPastTheBudgetAreRefused() {
    // A billion rows of a billion cells holding "X": refused before anything is expanded.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dos.ods"));
    QVERIFY(WriteOds(
        path,
        "<table:table table:name=\"S\"><table:table-row table:number-rows-repeated=\"999999999\">"
        "<table:table-cell table:number-columns-repeated=\"999999999\" "
        "office:value-type=\"string\">"
        "<text:p>X</text:p></table:table-cell></table:table-row></table:table>"));
    std::vector<Worksheet> sheets;
    QString reason;
    // 999,999,999 rows × 999,999,999 columns is about 1e18 cells, refused with the cell-count
    // reason.
    QVERIFY(!ReadWorkbookFile(path, sheets, reason));
    QCOMPARE(reason, ReasonTooManyCells());
  }
};

QTEST_GUILESS_MAIN(TestOdsReader)
#include "tst_ods_reader.moc"
