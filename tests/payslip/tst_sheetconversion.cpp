// The conversion of one worksheet into the payslip batch, on a real payslip.mdb.
#include <QFile>
#include <QTest>

#include "data/CodePage.h"
#include "data/Scramble.h"
#include "payslip/AdText.h"
#include "payslip/FooterFile.h"
#include "payslip/MassIniTitle.h"
#include "payslip/PayslipBuilder.h"
#include "payslip/SheetConversion.h"
#include "sending/BatchCheckStore.h"
#include "support/MemorySheet.h"
#include "support/TestDatabase.h"

namespace {
// Title, header, three employees of which the second has no address, a totals row.
MemorySheet payroll() {
  // Cells on a grid line are separated by '|'. Row 1 is a title merged over A1:D1 and row 2 the
  // header. Rows 3 to 5 are employees: row 4 has no address, and row 5 has a name with a trailing
  // space and an address padded with spaces. Row 6 is a totals row without an address.
  MemorySheet sheet(QStringLiteral("一车间"));
  sheet
      .grid({"2021年5月工资表|||", "工号|部门|姓名|邮箱", "001|研发部|张三|zhangsan@example.com",
             "002|研发部|李四|", "003|市场部|王五 |  wangwu@example.com ", "合计||#16500|"})
      .merge("A1:D1");
  return sheet;
}

// Data rows 3 to 6, so the totals row is read too and skipped for having no address. E-mail is
// taken from column D and the name from column C. There is one footer line. ad.txt is read here,
// once, when the options are built.
ConversionOptions optionsFor(const TestProgramFolder &folder) {
  ConversionOptions o;
  o.FirstDataRowNumber = 3;
  o.MaxRowNumber = 6;
  o.EmailColumnNumber = 4;
  o.NameColumnNumber = 3;
  o.footerLines = QStringList{QStringLiteral("人事部")};
  o.adText = ReadAdText(folder.path());
  return o;
}

// One committed payslip row. committedRows selects send_status too, but it is not kept.
struct StoredRow {
  QString f1, f2, f3, email, html;
  int row;
};

// Read through a connection of its own, so only committed rows are seen.
QList<StoredRow> committedRows(const TestProgramFolder &folder) {
  DbConnection connection;
  connection.setDatabasePath(PayslipDatabasePath(folder.path()));
  DbQuery query(connection);
  QString error;
  QList<StoredRow> rows;
  if (!query.open(QStringLiteral("select f1,f2,f3,email_address,html_str,row_number,send_status "
                                 "from payslip order by payslip_id"),
                  error)) {
    qWarning("%s", qPrintable(error));
    return rows;
  }
  for (; !query.eof(); query.next()) {
    // Fields 0 to 5 fill the members in declaration order. Field 6 (send_status) is skipped.
    rows.append({query.field(0).toString(), query.field(1).toString(), query.field(2).toString(),
                 query.field(3).toString(), query.field(4).toString(), query.field(5).toInt()});
  }
  return rows;
}

// True only when the file opened and every byte was written.
bool writeBytes(const QString &path, const QByteArray &bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as an empty array, the same as an empty file.
QByteArray readBytes(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}  // namespace

// The database refuses the payslip of worksheet row 5, as a full disk or a damaged file would.
bool refuseRow5() {
  // Creates a trigger that aborts every insert into payslip whose row_number is 5. The
  // conversion's error then contains "refused row 5". The trigger stays for the rest of the test.
  return Exec(
      "create trigger refuse_row_5 before insert on payslip when new.row_number=5 "
      "begin select raise(abort, 'refused row 5'); end");
}

class TestSheetConversion : public QObject {
  Q_OBJECT

 private slots:
  // The same payroll in both layouts. Only the vertical case shows the e-mail address in the
  // payslip.
  void storesEveryRowWithAnAddress_data() {
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<bool>("showEmail");
    QTest::newRow("horizontal") << false << false;
    QTest::newRow("vertical, e-mail shown") << true << true;
  }
  // Runs the conversion and records each progress step as text. rowCount 4 covers rows 3 to 6.
  // rowsWithoutAddress 2 is row 4 plus the totals row, storedRows 2 is rows 3 and 5, and failedRow
  // 0 means no row failed.
  void storesEveryRowWithAnAddress() {
    QFETCH(bool, vertical);
    QFETCH(bool, showEmail);
    TestProgramFolder folder;
    QVERIFY(folder.open());
    auto excel = payroll().workbook();
    ConversionOptions options = optionsFor(folder);
    options.vertical = vertical;
    options.showEmail = showEmail;
    SheetConversion conversion(*excel, options, DataModule1->ADOConnectionAccess);
    QStringList steps;
    ConversionResult result;
    QVERIFY(conversion.run(
        [&](ConversionStep step, int row, const QString &address) {
          steps << ConversionStepText(step, row, address);
        },
        result));
    QCOMPARE(result.rowCount, 4);
    QCOMPARE(result.rowsWithoutAddress, 2);
    QCOMPARE(result.storedRows, 2);
    QCOMPARE(result.failedRow, 0);
    // Row 3 goes through parse, address found, HTML build and store. Row 4 has no address, so only
    // its parse step appears before row 5 begins.
    QCOMPARE(steps.mid(0, 6),
             (QStringList{"正在解析表格的第3行", "从第3行获取到电子邮件地址：zhangsan@example.com",
                          "正在转换表格的第3行为HTML格式", "正在处理表格的第3行",
                          "正在解析表格的第4行", "正在解析表格的第5行"}));
    // The last step is parsing row 6: the totals row ends the run without being stored.
    QCOMPARE(steps.last(), QStringLiteral("正在解析表格的第6行"));

    const QList<StoredRow> rows = committedRows(folder);
    QCOMPARE(rows.size(), 2);
    // f1 comes from column 1. f2 and f3 both come from the name column.
    QCOMPARE(rows[0].f1, QStringLiteral("001"));
    QCOMPARE(rows[0].f2, QStringLiteral("张三"));
    QCOMPARE(rows[0].f3, QStringLiteral("张三"));
    QCOMPARE(rows[0].row, 3);
    // The name is stored exactly as in the cell, while the address loses its surrounding spaces.
    QCOMPARE(rows[1].f2, QStringLiteral("王五 "));  // untrimmed
    QCOMPARE(rows[1].email, QStringLiteral("wangwu@example.com"));
    QCOMPARE(rows[1].row, 5);
    // The stored HTML must equal the slip builder's output for row 5 with the same footer, ad text
    // and e-mail option. buildDocument(5) must give the same text.
    const QString expected =
        vertical
            ? BuildVerticalSlip(*excel, 3, 5, options.footerLines, 4, showEmail, options.adText)
            : BuildHorizontalSlip(*excel, 3, 5, options.footerLines, 4, showEmail, options.adText);
    QCOMPARE(rows[1].html, expected);
    QCOMPARE(conversion.buildDocument(5), expected);
    // Both rows are stored unsent, dated today in local time, with no error message.
    QCOMPARE(Scalar("select count(*) from payslip where send_status=0 and "
                    "send_time=date('now','localtime') and err_msg is null")
                 .toInt(),
             2);
  }

  // The findings kept beside the batch name the rows the table holds afterwards, also when the
  // conversion appends to the rows already there; the check reads them back.
  void keptFindingsBelongToTheWholeBatch_data() {
    // Replacing leaves the two new rows (张三, 王五). Appending keeps the old row as well, giving 3.
    // 李四 is never stored, since that cell holds two addresses.
    QTest::addColumn<bool>("replace");
    QTest::addColumn<int>("rows");
    QTest::newRow("replacing") << true << 2;
    QTest::newRow("appending") << false << 3;
  }
  void keptFindingsBelongToTheWholeBatch() {
    QFETCH(bool, replace);
    QFETCH(int, rows);
    TestProgramFolder folder;
    QVERIFY(folder.open());
    QVERIFY(Exec("insert into payslip(f2,email_address) values('旧','old@example.com')"));
    MemorySheet sheet(QStringLiteral("一车间"));
    sheet.grid({"工号|部门|姓名|邮箱", "001|研发部|张三|zhangsan@example.com",
                "002|研发部|李四|lisi@example.com;li4@example.com",
                "003|市场部|王五|wangwu@example.com"});
    auto excel = sheet.workbook();
    ConversionOptions options = optionsFor(folder);
    options.FirstDataRowNumber = 2;
    options.MaxRowNumber = 4;
    SheetConversion conversion(*excel, options, DataModule1->ADOConnectionAccess);
    ConversionResult result;
    QVERIFY(replace ? conversion.replaceBatch(nullptr, result) : conversion.run(nullptr, result));
    QCOMPARE(Scalar("select count(*) from payslip").toInt(), rows);
    // batch_check records the row count and the first and last payslip_id. These must match the
    // table as a whole afterwards, including the old row when appending.
    QCOMPARE(Scalar("select payslip_count from batch_check").toInt(), rows);
    QCOMPARE(Scalar("select first_payslip_id from batch_check"),
             Scalar("select min(payslip_id) from payslip"));
    QCOMPARE(Scalar("select last_payslip_id from batch_check"),
             Scalar("select max(payslip_id) from payslip"));
    QList<BatchFinding> findings;
    QString error;
    // CheckStoredBatch reads the kept findings back. Row 3 (李四) must be among them even though
    // that row was never stored.
    QVERIFY2(CheckStoredBatch(DataModule1->ADOConnectionAccess, findings, error),
             qPrintable(error));
    QVERIFY(std::any_of(findings.begin(), findings.end(),
                        [](const BatchFinding &f) { return f.row == 3; }));
  }

  // The advertisement is read once, before the batch: an ad.txt replaced while the rows are
  // converted changes none of them.
  void adTextReadOnceForTheBatch() {
    TestProgramFolder folder;
    QVERIFY(folder.open());
    QVERIFY(
        writeBytes(folder.file("ad.txt"), ScrambleText(QStringLiteral("<p>旧</p>")).toLatin1()));
    auto excel = payroll().workbook();
    const ConversionOptions options = optionsFor(folder);
    SheetConversion conversion(*excel, options, DataModule1->ADOConnectionAccess);
    ConversionResult result;
    QVERIFY(conversion.run(
        [&](ConversionStep step, int row, const QString &) {
          // While row 3 is being stored, ad.txt is overwritten with other text. Row 5 is built
          // after this.
          if (step == ConversionStep::Storing && row == 3)
            QVERIFY(writeBytes(folder.file("ad.txt"),
                               ScrambleText(QStringLiteral("<p>新</p>")).toLatin1()));
        },
        result));
    const QList<StoredRow> rows = committedRows(folder);
    QCOMPARE(rows.size(), 2);
    for (const StoredRow &row : rows)
      QVERIFY(row.html.endsWith(QStringLiteral("<p>旧</p>\r</body>\r</html>")));
    // The rewrite itself took effect, so only the ad read once before the run can explain the
    // stored text.
    QCOMPARE(ReadAdText(folder.path()), QStringLiteral("<p>新</p>"));
  }

  void nameColumnOutsideTheSheetStoresAnEmptyName() {
    TestProgramFolder folder;
    QVERIFY(folder.open());
    auto excel = payroll().workbook();
    ConversionOptions options = optionsFor(folder);
    // Column 40 lies beyond the sheet's four columns. Conversion still succeeds, and the name is
    // stored empty.
    options.NameColumnNumber = 40;
    SheetConversion conversion(*excel, options, DataModule1->ADOConnectionAccess);
    ConversionResult result;
    QVERIFY(conversion.run(nullptr, result));
    QCOMPARE(committedRows(folder).value(0).f2, QString());
  }

  // A first data row outside the sheet's rows is refused before anything is read or written.
  void firstDataRowOutsideTheSheetIsRefused_data() {
    QTest::addColumn<int>("firstDataRow");
    QTest::addColumn<QString>("reason");
    // Row 9 lies past the used range, which ends at row 6.
    QTest::newRow("below the last row")
        << 9 << QStringLiteral("起始行第9行超出了工作表的使用区域（最后一行是第6行）！");
    // The largest int appears in the message in full, in the same form as row 9.
    QTest::newRow("the largest number")
        << 2147483647
        << QStringLiteral("起始行第2147483647行超出了工作表的使用区域（最后一行是第6行）！");
    // Zero gets its own message: the first row must be greater than 0.
    QTest::newRow("zero") << 0 << QStringLiteral("起始行必须大于0！");
  }
  void firstDataRowOutsideTheSheetIsRefused() {
    QFETCH(int, firstDataRow);
    QFETCH(QString, reason);
    TestProgramFolder folder;
    QVERIFY(folder.open());
    QVERIFY(Exec("insert into payslip(f2,email_address) values('旧','old@example.com')"));
    auto excel = payroll().workbook();
    ConversionOptions options = optionsFor(folder);
    options.FirstDataRowNumber = firstDataRow;
    SheetConversion conversion(*excel, options, DataModule1->ADOConnectionAccess);
    // No payslip can be built, so its measured size is 0.
    QCOMPARE(conversion.firstPayslipBytes(), qsizetype(0));
    ConversionResult result;
    // The refusal comes before any writing, so the old row in payslip is still the only row.
    QVERIFY(!conversion.replaceBatch(nullptr, result));
    QVERIFY(result.refused);
    QCOMPARE(result.errorText, reason);
    QCOMPARE(committedRows(folder).size(), 1);
  }

  // The display texts f1 to f3 hold 50 characters: a longer cell is cut, counted as the width
  // check counts (an astral character is one), and the row is stored. Column 3 is the name
  // column here, so it gives f2 and f3.
  void longDisplayTextsAreCut_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("stored");
    // 60 characters are cut to the first 50.
    const QString remark = QString(60, QChar(u'注'));
    QTest::newRow("60-character remark in column 1") << 1 << remark << remark.left(50);
    QTest::newRow("name of 51") << 3 << QString(51, QChar(u'名')) << QString(50, QChar(u'名'));
    QTest::newRow("exactly 50") << 1 << QString(50, QChar(u'x')) << QString(50, QChar(u'x'));
    // 49 plain characters, then astral ones: the 50th is kept whole, the pair never cut.
    const QString astral = QString::fromUcs4(U"\U0002A6A5");
    QTest::newRow("astral character at the cut")
        << 3 << QString(49, QChar(u'a')) + astral + astral << QString(49, QChar(u'a')) + astral;
    QTest::newRow("30 astral characters") << 1 << astral.repeated(30) << astral.repeated(30);
  }
  void longDisplayTextsAreCut() {
    QFETCH(int, column);
    QFETCH(QString, value);
    QFETCH(QString, stored);
    TestProgramFolder folder;
    QVERIFY(folder.open());
    MemorySheet sheet = payroll();
    // Row 3 is the first data row, so rows[0] carries the changed cell.
    sheet.text(3, column, value);
    auto excel = sheet.workbook();
    SheetConversion conversion(*excel, optionsFor(folder), DataModule1->ADOConnectionAccess);
    ConversionResult result;
    QVERIFY2(conversion.replaceBatch(nullptr, result), qPrintable(result.errorText));
    const QList<StoredRow> rows = committedRows(folder);
    QCOMPARE(rows.size(), 2);
    if (column == 1) {
      QCOMPARE(rows[0].f1, stored);
    } else {
      QCOMPARE(rows[0].f2, stored);
      QCOMPARE(rows[0].f3, stored);
    }
    // The whole cell still shows in the payslip.
    QVERIFY(rows[0].html.contains(value));
  }

  // Appending: a row the database refuses (a trigger of the test's) stops the conversion at that
  // row; the rows before it are committed, the rows after it never looked at.
  void refusedRowStopsAndKeepsEarlierRows() {
    TestProgramFolder folder;
    QVERIFY(folder.open());
    MemorySheet sheet = payroll();
    // Rows 4, 5 and the totals row 6 all get addresses, giving four candidate rows.
    sheet.text(4, 4, QStringLiteral("lisi@example.com"))
        .text(5, 4, QStringLiteral("wangwu@example.com"));
    sheet.text(6, 4, QStringLiteral("heji@example.com"));
    auto excel = sheet.workbook();
    QVERIFY(refuseRow5());
    SheetConversion conversion(*excel, optionsFor(folder), DataModule1->ADOConnectionAccess);
    ConversionResult result;
    // run returns false at row 5. Rows 3 and 4 are committed, and row 6 is never reached.
    QVERIFY(!conversion.run(nullptr, result));
    QCOMPARE(result.failedRow, 5);
    QCOMPARE(result.storedRows, 2);
    QVERIFY2(result.errorText.contains(QStringLiteral("refused row 5")),
             qPrintable(result.errorText));
    const QList<StoredRow> rows = committedRows(folder);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[1].row, 4);
    // The connection is usable afterwards: no transaction is left open.
    QVERIFY(Exec("delete from payslip"));
    QCOMPARE(committedRows(folder).size(), 0);
  }

  // Replacing: the old batch goes in the same transaction as the new one comes, so a new batch
  // that fails or is refused leaves the old one exactly as it was.
  void replacedBatchOnlyWhenAllIsStored_data() {
    // An empty string means no failure. "row" makes row 5 fail with the trigger, and "check" makes
    // the batch check veto the new batch.
    QTest::addColumn<QString>("failure");
    QTest::newRow("success") << QString();
    QTest::newRow("a row that cannot be stored") << QStringLiteral("row");
    QTest::newRow("refused by the check") << QStringLiteral("check");
  }
  void replacedBatchOnlyWhenAllIsStored() {
    QFETCH(QString, failure);
    TestProgramFolder folder;
    QVERIFY(folder.open());
    QVERIFY(
        Exec("insert into payslip(f2,email_address,send_status,err_msg) "
             "values('旧一','a@example.com',1,null),('旧二','b@example.com',0,'550')"));
    // A fingerprint of every old row's id, name, address, status and error text.
    const QString before = Scalar(
                               "select group_concat(payslip_id||f2||email_address||"
                               "send_status||ifnull(err_msg,'-')) from payslip")
                               .toString();
    MemorySheet sheet = payroll();
    if (failure == QLatin1String("row")) {
      // Row 5 gets a plain address, and the trigger refuses its insert.
      sheet.text(5, 4, QStringLiteral("wangwu@example.com"));
      QVERIFY(refuseRow5());
    }
    auto excel = sheet.workbook();
    SheetConversion conversion(*excel, optionsFor(folder), DataModule1->ADOConnectionAccess);
    // -1 marks that the check callback never ran.
    int checkedRows = -1;
    ConversionResult result;
    const bool replaced = conversion.replaceBatch(nullptr, result, [&](QString &reason) {
      // The check sees the new batch, and only it, on the conversion's connection.
      checkedRows = Scalar("select count(*) from payslip").toInt();
      DataModule1->ADOQueryAccessComm.close();
      reason = QStringLiteral("批次检查未通过");
      // Vetoes only in the "check" case, with the reason given above.
      return failure != QLatin1String("check");
    });
    if (failure.isEmpty()) {
      QVERIFY(replaced);
      // The check saw exactly the two new rows, and 张三 heads the committed table: the old rows are
      // gone.
      QCOMPARE(checkedRows, 2);
      QCOMPARE(committedRows(folder).size(), 2);
      QCOMPARE(committedRows(folder)[0].f2, QStringLiteral("张三"));
      return;
    }
    QVERIFY(!replaced);
    // refused is set only for a veto. storedRows is 0 in both failures, even though rows were
    // inserted before the veto.
    QCOMPARE(result.refused, failure == QLatin1String("check"));
    QCOMPARE(result.storedRows, 0);
    if (failure == QLatin1String("check")) {
      QCOMPARE(checkedRows, 2);
      QCOMPARE(result.errorText, QStringLiteral("批次检查未通过"));
    } else {
      // A failing row stops the run before the check, which never runs.
      QCOMPARE(checkedRows, -1);
      QCOMPARE(result.failedRow, 5);
    }
    // Ids match as well, so the old rows were kept and not deleted and written again.
    QCOMPARE(Scalar("select group_concat(payslip_id||f2||email_address||send_status||"
                    "ifnull(err_msg,'-')) from payslip")
                 .toString(),
             before);
    // Nothing is left open on the connection.
    QVERIFY(Exec("delete from payslip"));
    QCOMPARE(committedRows(folder).size(), 0);
  }

  // n is the total and k the rows without an address: 48 − 2 leaves 46 for sending. With k = 0 the
  // second sentence is omitted.
  void summaryText_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("k");
    QTest::addColumn<QString>("text");
    QTest::newRow("all with address") << 48 << 0 << "共转换48条数据.";
    QTest::newRow("two without")
        << 48 << 2
        << "共转换48条数据.其中2条数据无电子邮件地址，无法转换，实际转换46条数据用于发送。";
  }
  void summaryText() {
    QFETCH(int, n);
    QFETCH(int, k);
    QFETCH(QString, text);
    QCOMPARE(ConversionSummaryText(n, k), text);
  }

  void largePayslipIsMeasuredAndExplained() {
    TestProgramFolder folder;
    auto small = payroll().workbook();
    SheetConversion ordinary(*small, optionsFor(folder), DataModule1->ADOConnectionAccess);
    // The ordinary payroll's first payslip measures between 0 and 2000 bytes.
    QVERIFY(ordinary.firstPayslipBytes() > 0);
    QVERIFY(ordinary.firstPayslipBytes() < 2000);

    // A stray value far to the right: every payslip gets 16,384 columns.
    MemorySheet sheet = payroll();
    // Column 16384 is XFD, so the used range grows to A1:XFD14.
    sheet.text(14, 16384, QStringLiteral("x"));
    auto excel = sheet.workbook();
    ConversionOptions options = optionsFor(folder);
    options.FirstDataRowNumber = 13;
    options.MaxRowNumber = 14;
    SheetConversion conversion(*excel, options, DataModule1->ADOConnectionAccess);
    // The size of the first payslip, row 13, equals the UTF-8 length of its document and exceeds
    // kLargePayslipBytes.
    const qsizetype bytes = conversion.firstPayslipBytes();
    QCOMPARE(bytes, conversion.buildDocument(13).toUtf8().size());
    QVERIFY(bytes > kLargePayslipBytes);
    QCOMPARE(
        LargePayslipQuestion(*excel, 13, 2411724),
        QStringLiteral("工资条过大：第13行的工资条有2.3 MB，工作表的使用区域为A1:XFD14。"
                       "表格右侧或下方远处可能有误录入的内容，每张工资条都会带上这些空白的行列。"
                       "\r仍要继续转换吗？"));
  }

  void columnLetters_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("letters");
    // Bijective base 26: 27 = 1×26 + 1 gives AA, 52 = 1×26 + 26 gives AZ.
    QTest::newRow("A") << 1 << "A";
    QTest::newRow("Z") << 26 << "Z";
    QTest::newRow("AA") << 27 << "AA";
    QTest::newRow("AZ") << 52 << "AZ";
    QTest::newRow("XFD") << 16384 << "XFD";
  }
  void columnLetters() {
    QFETCH(int, column);
    QFETCH(QString, letters);
    QCOMPARE(ColumnLetters(column), letters);
  }

  void footerFileRoundTrip() {
    TestProgramFolder folder;
    // With no tail.txt, reading gives an empty list.
    QCOMPARE(ReadFooterFile(folder.path()), QStringList());
    QString error;
    const QStringList lines = {QStringLiteral("人事部"), QString(), QStringLiteral("<b>𠀀</b>")};
    QVERIFY(WriteFooterFile(folder.path(), lines, error));
    // Each line, the empty one too, is ended with CRLF and written in the ANSI code page. Reading
    // it back gives the same three lines.
    QCOMPARE(readBytes(folder.file("tail.txt")),
             ToAnsiCodePage(QStringLiteral("人事部\r\n\r\n<b>𠀀</b>\r\n")));
    QCOMPARE(ReadFooterFile(folder.path()), lines);
    // An empty list leaves tail.txt with no bytes.
    QVERIFY(WriteFooterFile(folder.path(), {}, error));
    QCOMPARE(readBytes(folder.file("tail.txt")), QByteArray());
  }

  void footerFileEncodings_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QString text = QStringLiteral("财务部\r\n张三");
    // The same two lines are stored as ANSI code page bytes, UTF-8 with BOM and UTF-16 with a
    // little-endian BOM. All three must read back as 财务部 and 张三.
    QTest::newRow("GB18030") << ToAnsiCodePage(text);
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    QByteArray utf16("\xFF\xFE");
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    QTest::newRow("UTF-16LE with BOM") << utf16;
  }
  void footerFileEncodings() {
    QFETCH(QByteArray, bytes);
    TestProgramFolder folder;
    QVERIFY(writeBytes(folder.file("tail.txt"), bytes));
    QCOMPARE(ReadFooterFile(folder.path()), (QStringList{"财务部", "张三"}));
  }

  void massIniTitle_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    // A file created for the title holds the built-in send settings too.
    QTest::newRow("no file")
        << QByteArray()
        << QByteArray(
               "[SMTP]\nServer=\nInTurn=0\nInterval=7\nRandWaitSecond=0\n"
               "SendCnt=30\nWaitSecond=10\nAddName=0\n[EMAIL]\nTITLE=五月[一车间]\n");
    // Existing lines and CRLF endings are kept, and only the TITLE value changes.
    QTest::newRow("title replaced, other lines kept")
        << QByteArray("[SMTP]\r\nServer=2\r\nInTurn=0\r\n[EMAIL]\r\nTITLE=旧\r\n")
        << QByteArray("[SMTP]\r\nServer=2\r\nInTurn=0\r\n[EMAIL]\r\nTITLE=五月[一车间]\r\n");
    // The title goes at the end of [EMAIL], before its blank line, and not at the end of the file.
    QTest::newRow("title added to its section")
        << QByteArray("[EMAIL]\nOther=1\n\n[SMTP]\nServer=\n")
        << QByteArray("[EMAIL]\nOther=1\nTITLE=五月[一车间]\n\n[SMTP]\nServer=\n");
    // The last line has no newline. A CRLF is added before the new [EMAIL] section, matching the
    // file's endings.
    QTest::newRow("section added")
        << QByteArray("[SMTP]\r\nInterval=3")
        << QByteArray("[SMTP]\r\nInterval=3\r\n[EMAIL]\r\nTITLE=五月[一车间]\r\n");
  }
  void massIniTitle() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    TestProgramFolder folder;
    // With no bytes given, Mass.ini is not created, covering the missing-file case.
    if (!before.isEmpty()) QVERIFY(writeBytes(folder.file("Mass.ini"), before));
    QString error;
    QVERIFY2(WriteMassIniTitle(folder.path(), QStringLiteral("五月[一车间]"), error),
             qPrintable(error));
    // The bytes are compared exactly, so line endings and order count.
    QCOMPARE(readBytes(folder.file("Mass.ini")), after);
  }
};

QTEST_GUILESS_MAIN(TestSheetConversion)
#include "tst_sheetconversion.moc"
