// What HR and ERP systems export instead of a workbook, read by its content whatever its name:
// CSV text, HTML tables and XML Spreadsheet 2003.
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <tuple>

#include "SheetDump.h"
#include "data/CodePage.h"
#include "workbook/CellText.h"
#include "workbook/WorkbookErrors.h"
#include "workbook/WorkbookFile.h"

namespace {
// One line per sheet: its name, hidden state, cells (locale-neutral texts) and merged blocks.
QStringList Summary(const std::vector<Worksheet> &sheets) {
  QStringList out;
  // A hidden sheet gets " (hidden)" after its name, cells go inside braces and merges inside
  // brackets, so an empty sheet reads "name {} []".
  for (const Worksheet &s : sheets)
    out << s.name() + (s.hidden() ? QStringLiteral(" (hidden)") : QString()) +
               QStringLiteral(" {") + CellsLine(s) + QStringLiteral("} [") + MergesLine(s) +
               QLatin1Char(']');
  return out;
}

// Builds the legacy-encoded input for the GB18030 rows through ToAnsiCodePage, so these bytes
// carry neither a BOM nor a declared charset.
QByteArray Gb18030(const QString &text) { return ToAnsiCodePage(text); }

// The XML Spreadsheet 2003 document around the given worksheets and styles.
QByteArray Xml2003(const QByteArray &body, const QByteArray &head = QByteArray()) {
  // head goes between the root's start tag and the worksheets, which is where the rows below put
  // ExcelWorkbook options and Styles.
  return "<?xml version=\"1.0\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
         "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
         "xmlns:x=\"urn:schemas-microsoft-com:office:excel\" "
         "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\" "
         "xmlns:html=\"http://www.w3.org/TR/REC-html40\">" +
         head + body + "</Workbook>";
}

// Every test reads through the same entry point used for real workbooks; it returns false and
// fills reason when the file is refused.
bool Read(const QString &path, std::vector<Worksheet> &sheets, QString &reason) {
  return ReadWorkbookFile(path, sheets, reason);
}
}  // namespace

// Exported text files must read into Worksheets like real workbooks: compared with workbook
// fixtures, against fixed summaries of real export fixtures, and from small generated byte strings
// that each test one parsing rule.
class TestExportReaders : public QObject {
  Q_OBJECT

 private slots:
  // An export of a workbook fixture reads as the workbook's first sheet does: the same used
  // range, texts and (where the format can hold them: "=") merged blocks. CSV keeps none, but a
  // title alone on its line above the table is merged back across the table's width.
  void sameTextsAsTheWorkbook_data() {
    QTest::addColumn<QString>("exported");
    QTest::addColumn<QString>("workbook");
    QTest::addColumn<QString>("sheetName");
    // merges holds the expected MergesLine: empty for none, "=" for the workbook's own merges, or
    // a literal list.
    QTest::addColumn<QString>("merges");
    QTest::newRow("CSV, UTF-8 with BOM, commas") << "text_values.csv"
                                                 << "text_values.xls"
                                                 << "text_values"
                                                 << "";
    QTest::newRow("CSV, UTF-8 without BOM, semicolons") << "text_values_semicolon.csv"
                                                        << "text_values.xls"
                                                        << "text_values_semicolon"
                                                        << "";
    QTest::newRow("Unicode text, UTF-16 with BOM, tabs") << "text_values_utf16.txt"
                                                         << "text_values.xls"
                                                         << "text_values_utf16"
                                                         << "";
    // The CSV has no merges of its own, yet its lone title line comes back merged over columns 1
    // to 9, the table's width.
    QTest::newRow("CSV, GB18030 with a Chinese header") << "payroll_gb18030.csv"
                                                        << "payroll.xls"
                                                        << "payroll_gb18030"
                                                        << "R1C1:R1C9";
    // The expected sheet name is not the file's base name here, so it comes from the HTML content,
    // unlike the text rows above.
    QTest::newRow("HTML export, merged two-row header") << "payroll.html"
                                                        << "payroll.xls"
                                                        << "2026年11月"
                                                        << "=";
  }
  void sameTextsAsTheWorkbook() {
    QFETCH(QString, exported);
    QFETCH(QString, workbook);
    QFETCH(QString, sheetName);
    QFETCH(QString, merges);
    std::vector<Worksheet> fromExport, fromWorkbook;
    QString reason;
    QVERIFY2(Read(FixturePath(exported), fromExport, reason), qPrintable(reason));
    QVERIFY2(Read(FixturePath(workbook), fromWorkbook, reason), qPrintable(reason));
    // Every export must hold exactly one sheet, and only the workbook's first sheet is compared
    // with it.
    QCOMPARE(fromExport.size(), size_t{1});
    const Worksheet &got = fromExport[0], &want = fromWorkbook[0];
    QCOMPARE(got.name(), sheetName);
    QCOMPARE(UsedRangeLine(got), UsedRangeLine(want));
    // "=" compares against the workbook's own merges; any other value is the literal MergesLine
    // expected.
    QCOMPARE(MergesLine(got), merges == QStringLiteral("=") ? MergesLine(want) : merges);
    QCOMPARE(CellsLine(got), CellsLine(want));
    // Every cell read from an export is Text, digits included, so no number formatting can change
    // what was written.
    for (const Worksheet::Entry &e : got.cells()) QCOMPARE(e.value.type, CellValue::Type::Text);
  }

  // The odd shapes of real exports, each under its own name.
  void exportFixtures_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("sheets");
    // A quoted field keeps its comma and its line break, doubled quotes are halved, and a stray
    // quote after text stays literal. Leading and trailing spaces, leading zeros, 1e5 and -0 all
    // stay text, and a leading "=" formula is kept as written. The blank fifth line leaves a row
    // gap, and the quote that never closes runs to the end of the file.
    QTest::newRow("quoting.csv")
        << "quoting.csv"
        << QStringList{
               "quoting {R1C1=编号; R1C2=姓名; R1C3=身份证号; R1C4=备注; R1C5=金额; R2C1=001; "
               "R2C2=张三; R2C3=110101199003074578; R2C4=逗号, 在引号里; R2C5=5000.00; "
               "R3C1=002; R3C2=李\"四\"; R3C3=110101199003074579; R3C4=两行\n第二行; R4C1=003; "
               "R4C2=王五 ; R4C3=0012345678901234567; R4C4=引号后\"的字尾巴; R4C5=1e5; "
               "R6C1=  004; R6C2=赵六; R6C3==SUM(A1); R6C4=CRLF inside\nkept as LF; R6C5=-0; "
               "R7C1=005; R7C2=never closed, to the end} []"};
    // An .xls name holding HTML. Each table becomes a sheet in document order, row and column
    // spans in the header become the merges listed, line breaks inside cells are kept as LF, and
    // amounts keep their thousands separator as text.
    QTest::newRow("web_export.xls")
        << "web_export.xls"
        << QStringList{
               "Sheet1 {R1C1=工号; R1C2=姓名; R1C3=应发工资; R1C5=邮箱; R2C3=基本工资; "
               "R2C4=绩效 & 奖金; R3C1=0001; R3C2=张三; R3C3=5,000.00; "
               "R3C5=zhangsan@example.com; R4C1=0002; R4C2=李四\n（试用）; R4C3=4800; "
               "R4C4=300; R4C5=lisi@example.com; R5C1=0003; R5C2=王  五; R5C3=停薪留职; "
               "R5C5=wangwu@example.com\n备用} "
               "[R1C1:R2C1; R1C2:R2C2; R1C3:R1C4; R1C5:R2C5; R5C3:R5C4]",
               "汇总 {R1C1=人数; R1C2=3; R2C1=说明; R2C2=外层文字} []", "Sheet3 {R1C1=内嵌} []"};
    // Comma-separated GBK text under an .xls name is read as CSV, and its sheet takes the file's
    // base name.
    QTest::newRow("fake_csv.xls (GBK)")
        << "fake_csv.xls"
        << QStringList{
               "fake_csv {R1C1=姓名; R1C2=邮箱; R1C3=实发工资; R2C1=张三; "
               "R2C2=zhangsan@example.com; R2C3=5000; R3C1=李四; R3C2=lisi@example.com; "
               "R3C3=6200.5} []"};
    QTest::newRow("fake_html.xls")
        << "fake_html.xls"
        << QStringList{"fake_html {R1C1=姓名; R1C2=邮箱; R2C1=张三; R2C2=zhangsan@example.com} []"};
    // The sheet name comes from the XML worksheet, not from the file name.
    QTest::newRow("fake_xml2003.xls") << "fake_xml2003.xls" << QStringList{"Sheet1 {R1C1=姓名} []"};
  }
  // The whole summary is compared, so any extra sheet, cell, merge or hidden flag fails the row.
  void exportFixtures() {
    QFETCH(QString, file);
    QFETCH(QStringList, sheets);
    std::vector<Worksheet> read;
    QString reason;
    QVERIFY2(Read(FixturePath(file), read, reason), qPrintable(reason));
    QCOMPARE(Summary(read), sheets);
  }

  // Digits stay the text they were written as, through the value-to-text rule of every caller.
  void idNumbersStayText() {
    std::vector<Worksheet> sheets;
    QString reason;
    QVERIFY2(Read(FixturePath(QStringLiteral("quoting.csv")), sheets, reason), qPrintable(reason));
    const Worksheet &s = sheets[0];
    // A structured binding over an initializer list of tuples; text is a const char*, hence
    // fromLatin1 below.
    for (auto [row, column, text] :
         {std::tuple{2, 1, "001"}, std::tuple{2, 3, "110101199003074578"},
          std::tuple{2, 5, "5000.00"}, std::tuple{3, 3, "110101199003074579"}}) {
      QCOMPARE(s.value(row, column).type, CellValue::Type::Text);
      QCOMPARE(CellValueText(s, s.value(row, column)), QString::fromLatin1(text));
    }
  }

  // Small files written here, one shape each.
  void smallFiles_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("sheets");
    // A shared two-line table reused by the encoding rows, so only the bytes differ between them.
    const QString person = QStringLiteral("姓名,邮箱\n张三,z@x.cn\n");
    const QString personCells = QStringLiteral("{R1C1=姓名; R1C2=邮箱; R2C1=张三; R2C2=z@x.cn} []");

    // CSV and tab-separated text.
    QTest::newRow("CSV without a final line break")
        << "data.csv" << QByteArray("a,b\nc,d")
        << QStringList{"data {R1C1=a; R1C2=b; R2C1=c; R2C2=d} []"};
    // Tabs win as the separator over the commas inside amounts, so 5,000.00 stays one cell. The
    // .xls name holds plain text and the sheet takes the base name.
    QTest::newRow("tabs beat the commas of amounts")
        << "工资.xls" << QByteArray("姓名\t金额\n张三\t5,000.00\n李四\t6,000.00\n")
        << QStringList{
               "工资 {R1C1=姓名; R1C2=金额; R2C1=张三; R2C2=5,000.00; R3C1=李四; "
               "R3C2=6,000.00} []"};
    // Semicolons win as the separator, so 2,5 stays one cell instead of splitting at its comma.
    QTest::newRow("semicolons, commas as decimal separators")
        << "data.csv" << QByteArray("a;b;c\n1;2,5;3\n")
        << QStringList{"data {R1C1=a; R1C2=b; R1C3=c; R2C1=1; R2C2=2,5; R2C3=3} []"};
    // The sep= line is consumed rather than read as a row, so data starts at row 1; the pipe
    // splits fields while the commas stay in the text.
    QTest::newRow("Excel's sep= line names the separator")
        << "data.csv" << QByteArray("sep=|\r\na|b,c\n1|2,5\n")
        << QStringList{"data {R1C1=a; R1C2=b,c; R2C1=1; R2C2=2,5} []"};
    QTest::newRow("UTF-8 without BOM")
        << "data.csv" << person.toUtf8() << QStringList{"data " + personCells};
    QTest::newRow("GB18030 without BOM")
        << "data.csv" << Gb18030(person) << QStringList{"data " + personCells};
    // 𠮷 lies outside the basic multilingual plane, so this row checks that GB18030's four-byte
    // sequences come back whole.
    QTest::newRow("GB18030 four-byte characters")
        << "data.csv" << Gb18030(QStringLiteral("a,b\n𠮷,€\n"))
        << QStringList{"data {R1C1=a; R1C2=b; R2C1=𠮷; R2C2=€} []"};
    // The FE FF BOM selects big-endian UTF-16, and tabs replace the commas so the same cells come
    // back.
    QTest::newRow("UTF-16 big-endian with BOM, tabs")
        << "data.txt"
        << QByteArray("\xFE\xFF") +
               QStringEncoder(QStringConverter::Utf16BE)(QString(person).replace(',', '\t'))
        << QStringList{"data " + personCells};
    // After a UTF-8 BOM the encoding stays UTF-8, so the invalid byte becomes U+FFFD instead of
    // switching the whole file to another encoding.
    QTest::newRow("bytes no encoding knows after a UTF-8 BOM")
        << "data.csv"
        << QByteArray(
               "\xEF\xBB\xBF"
               "a,b\n\xFF,c\n")
        << QStringList{QStringLiteral("data {R1C1=a; R1C2=b; R2C1=\uFFFD; R2C2=c} []")};
    // With no separator in any line, each CRLF-ended line becomes a one-cell row in column 1.
    QTest::newRow("one column under a .csv name")
        << "list.csv" << QByteArray("zhangsan@example.com\r\nlisi@example.com\r\n")
        << QStringList{"list {R1C1=zhangsan@example.com; R2C1=lisi@example.com} []"};
    // "a,b\r" ends row 1, "\r\n" is an empty row 2, and "c,d\r" ends row 3 with a lone CR, so the
    // blank row leaves a gap.
    QTest::newRow("a blank record and records ended by CR alone")
        << "data.csv" << QByteArray("a,b\r\r\nc,d\r")
        << QStringList{"data {R1C1=a; R1C2=b; R3C1=c; R3C2=d} []"};
    // ="..." is unwrapped to its literal with doubled quotes halved. Any other formula, including
    // a concatenation, is kept as written with its leading =, and the empty fields in row 2 add no
    // cells.
    QTest::newRow("Excel's text formulas, other formulas as written")
        << "data.csv" << QByteArray("=\"001\",=\"a\"\"b\",=\"x\"&\"y\",=1+2\n=\"002\",,,\n")
        << QStringList{"data {R1C1=001; R1C2=a\"b; R1C3==\"x\"&\"y\"; R1C4==1+2; R2C1=002} []"};
    // Lines above the header row that hold only column-1 text merge over columns 1 to 4, the
    // widest row. The blank row 2 stays empty, and the note in row 7 below the table is not
    // merged.
    QTest::newRow("titles above the table are merged across its width")
        << "data.csv"
        << Gb18030(QStringLiteral("某公司2026年12月工资表,,,\n\n制表：人事部\n单位：元,,,\n"
                                  "姓名,邮箱,,实发\n张三,z@x.cn,,100\n备注,,,\n"))
        << QStringList{QStringLiteral(
               "data {R1C1=某公司2026年12月工资表; R3C1=制表：人事部; R4C1=单位：元; R5C1=姓名; "
               "R5C2=邮箱; R5C4=实发; R6C1=张三; R6C2=z@x.cn; R6C4=100; R7C1=备注} "
               "[R1C1:R1C4; R3C1:R3C4; R4C1:R4C4]")};
    // Merging needs the lone text in column 1; here it sits in column 3, so nothing is merged.
    QTest::newRow("a line alone in another column is no title")
        << "data.csv" << QByteArray(",,Unit: CNY\nname,mail,net\n")
        << QStringList{"data {R1C3=Unit: CNY; R2C1=name; R2C2=mail; R2C3=net} []"};
    // A quote after a leading space, or in the middle of a field, is literal, so the spaces and
    // quotes stay as written.
    QTest::newRow("a quote opens a field only at its start")
        << "data.csv" << QByteArray(" \"a\" ,b\"c\",x\nd,e,f\n")
        << QStringList{"data {R1C1= \"a\" ; R1C2=b\"c\"; R1C3=x; R2C1=d; R2C2=e; R2C3=f} []"};
    // The base name has 33 characters and the sheet name keeps the first 31, counted in
    // characters, not bytes.
    QTest::newRow("a sheet name cut to 31 characters")
        << QStringLiteral("一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三.csv")
        << QByteArray("a,b\n")
        << QStringList{
               "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一 {R1C1=a; R1C2=b} "
               "[]"};

    // HTML tables.
    QTest::newRow("a span past the table's end is cut there")
        << "export.html"
        << QByteArray("<table><tr><td rowspan=5>a</td><td>b</td></tr><tr><td>c</td></tr></table>")
        << QStringList{"export {R1C1=a; R1C2=b; R2C2=c} [R1C1:R2C1]"};
    // colspan=0 reads as 1, and 99999 is bound to 1000 columns, so b spans C2 to C1001 and c lands
    // in C1002.
    QTest::newRow("spans of 0 and beyond the browsers' bound")
        << "export.html"
        << QByteArray(
               "<table><tr><td colspan=0>a</td><td colspan=99999>b</td><td>c</td></tr>"
               "</table>")
        << QStringList{"export {R1C1=a; R1C2=b; R1C1002=c} [R1C2:R1C1001]"};
    // Cells before any tr still start row 1, and each new tr or td ends the element left open.
    QTest::newRow("cells without rows, rows left open")
        << "export.html" << QByteArray("<table><td>a<td>b<tr><td>c")
        << QStringList{"export {R1C1=a; R1C2=b; R2C1=c} []"};
    // Named, hex and decimal entities are decoded, and runs of white space collapse to one space
    // and are trimmed. A cell holding only a no-break space gives no cell, but a no-break space
    // after text is kept.
    QTest::newRow("entities, white space, no-break spaces")
        << "export.html"
        << QByteArray(
               "<table><tr><td>&lt;b&gt; &amp;&#x5F20;&#19977;&quot;</td>"
               "<td>  a \n\t b  </td><td>&nbsp;</td><td>x&nbsp;</td></tr></table>")
        << QStringList{"export {R1C1=<b> &张三\"; R1C2=a b; R1C4=x } []"};
    // Markup inside the script and the comment is skipped, so only the one real row remains.
    QTest::newRow("comments and scripts hold no cells")
        << "export.html"
        << QByteArray(
               "<script>var t='<table><tr><td>x</td></tr></table>';</script><table>"
               "<!-- <tr><td>y</td></tr> --><tr><td>a</td></tr></table>")
        << QStringList{"export {R1C1=a} []"};
    // No charset is declared and the bytes are not UTF-8, yet the text must still come back as
    // GB18030.
    QTest::newRow("GB18030 without a declared charset")
        << "export.xls"
        << Gb18030(QStringLiteral("<html><body><table><tr><td>张三</td></tr></table>"))
        << QStringList{"export {R1C1=张三} []"};
    // The trimmed caption names its table's sheet, and the uncaptioned second table is named by
    // its position, Sheet2.
    QTest::newRow("captions name the sheets, the others by their order")
        << "export.htm"
        << QByteArray(
               "<table><caption> 一月 </caption><tr><td>1</td></tr></table>"
               "<table><tr><td>2</td></tr></table>")
        << QStringList{"一月 {R1C1=1} []", "Sheet2 {R1C1=2} []"};

    // XML Spreadsheet 2003.
    QTest::newRow("index gaps, merges, row spans")
        << "book.xml"
        << Xml2003(
               "<Worksheet ss:Name=\"S\"><Table>"
               "<Row ss:Index=\"2\"><Cell ss:Index=\"3\" ss:MergeDown=\"1\" "
               "ss:MergeAcross=\"1\"><Data ss:Type=\"String\">a</Data></Cell>"
               "<Cell><Data ss:Type=\"Number\">1</Data></Cell></Row>"
               "<Row><Cell><Data ss:Type=\"String\">b</Data></Cell><Cell ss:Index=\"5\">"
               "<Data ss:Type=\"Number\">2</Data></Cell></Row>"
               "<Row ss:Span=\"2\"/><Row><Cell><Data ss:Type=\"String\">c</Data></Cell>"
               "</Row></Table></Worksheet>")
        << QStringList{"S {R2C3=a; R2C5=1; R3C1=b; R3C5=2; R7C1=c} [R2C3:R3C4]"};
    // Number data that does not parse stays text, Boolean 0 shows FALSE, and DateTime shows with a
    // space and whole seconds. Rich text inside Data is flattened to its characters and the
    // Comment is dropped. A padded number is trimmed and loses its trailing zeros, and a cell with
    // only a formula gives no cell.
    QTest::newRow("types, formatting runs, comments left out")
        << "book.xls"
        << Xml2003(
               "<Worksheet ss:Name=\"S\"><Table><Row>"
               "<Cell><Data ss:Type=\"Number\">abc</Data></Cell>"
               "<Cell><Data ss:Type=\"Boolean\">0</Data></Cell>"
               "<Cell><Data ss:Type=\"Error\">#REF!</Data></Cell>"
               "<Cell><Data ss:Type=\"DateTime\">2024-02-29T08:05:09.000</Data></Cell>"
               "<Cell><ss:Data ss:Type=\"String\" xmlns=\"http://www.w3.org/TR/REC-html40\">"
               "<B>粗</B><Font html:Color=\"#FF0000\">红</Font></ss:Data>"
               "<Comment ss:Author=\"hr\"><ss:Data><B>批注</B></ss:Data></Comment></Cell>"
               "<Cell><Data ss:Type=\"Number\"> 5000.00 </Data></Cell>"
               "<Cell ss:Formula=\"=A1\"/></Row></Table></Worksheet>")
        << QStringList{
               "S {R1C1=abc; R1C2=FALSE; R1C3=#REF!; R1C4=2024-02-29 08:05:09; R1C5=粗红; "
               "R1C6=5000} []"};
    // Date1904 moves the epoch, so 1 under the Short Date style d is 1904-01-02; d's own format
    // overrides its parent t. The time keeps hundredths from hh:mm:ss.00, the currency value shows
    // 1234.5679, and both SheetHidden and SheetVeryHidden read as hidden.
    QTest::newRow("1904 dates, hundredths of a second, currency, hidden sheets")
        << "book.xml"
        << Xml2003(
               "<Worksheet ss:Name=\"A\"><Table><Row>"
               "<Cell ss:StyleID=\"t\"><Data ss:Type=\"DateTime\">1904-01-01T10:10:10.123"
               "</Data></Cell><Cell ss:StyleID=\"d\"><Data ss:Type=\"Number\">1</Data></Cell>"
               "<Cell ss:StyleID=\"c\"><Data ss:Type=\"Number\">1234.56789</Data></Cell>"
               "</Row></Table></Worksheet>"
               "<Worksheet ss:Name=\"B\"><WorksheetOptions xmlns=\"urn:schemas-microsoft-com:"
               "office:excel\"><Visible>SheetHidden</Visible></WorksheetOptions></Worksheet>"
               "<Worksheet ss:Name=\"C\"><x:WorksheetOptions><x:Visible>SheetVeryHidden"
               "</x:Visible></x:WorksheetOptions></Worksheet>",
               "<ExcelWorkbook xmlns=\"urn:schemas-microsoft-com:office:excel\"><Date1904/>"
               "</ExcelWorkbook><Styles><Style ss:ID=\"Default\"/><Style ss:ID=\"t\">"
               "<NumberFormat ss:Format=\"hh:mm:ss.00\"/></Style><Style ss:ID=\"d\" "
               "ss:Parent=\"t\"><NumberFormat ss:Format=\"Short Date\"/></Style>"
               "<Style ss:ID=\"c\"><NumberFormat ss:Format=\"Currency\"/></Style></Styles>")
        << QStringList{"A {R1C1=10:10:10.12; R1C2=1904-01-02; R1C3=1234.5679} []",
                       "B (hidden) {} []", "C (hidden) {} []"};
    // The declaration names gb2312 while the bytes come from the GB18030 encoder; these characters
    // have the same bytes in both, so they decode alike.
    QTest::newRow("declared GB2312")
        << "book.xml"
        << Gb18030(QString::fromUtf8(
               Xml2003("<Worksheet ss:Name=\"工资\"><Table><Row><Cell><Data "
                       "ss:Type=\"String\">张三</Data></Cell></Row></Table></Worksheet>")
                   .replace("<?xml version=\"1.0\"?>",
                            "<?xml version=\"1.0\" encoding=\"gb2312\"?>")))
        << QStringList{"工资 {R1C1=张三} []"};
    // FF FE marks little-endian UTF-16, and the declaration names no encoding, so the BOM alone
    // decides how to decode.
    QTest::newRow("UTF-16 with BOM")
        << "book.xml"
        << QByteArray("\xFF\xFE") +
               QStringEncoder(QStringConverter::Utf16LE)(QString::fromUtf8(
                   Xml2003("<Worksheet ss:Name=\"工资\"><Table><Row><Cell><Data "
                           "ss:Type=\"String\">张三</Data></Cell></Row></Table></Worksheet>")))
        << QStringList{"工资 {R1C1=张三} []"};
  }
  // Each row's bytes are written under the row's name in a fresh temporary directory, because
  // sheet names come from the file's base name. The directory is removed when the test ends.
  void smallFiles() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, sheets);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // The file is closed before reading so every byte is flushed to disk.
    file.close();
    std::vector<Worksheet> read;
    QString reason;
    QVERIFY2(Read(path, read, reason), qPrintable(reason));
    QCOMPARE(Summary(read), sheets);
  }
};

QTEST_GUILESS_MAIN(TestExportReaders)
#include "tst_export_readers.moc"
