// Whose address each row's payslip goes to: the e-mail column's cell, another column only as a
// finding, one valid address or none; and what the conversion keeps of its check.
#include <QTest>

#include "payslip/SheetConversion.h"
#include "sending/BatchCheckStore.h"
#include "support/MemorySheet.h"
#include "support/TestDatabase.h"

namespace {
// Rows of the batch: "row:f2:email_address".
QStringList storedRows() {
  QStringList rows;
  QString error;
  DbQuery &query = DataModule1->ADOQueryAccessComm;
  if (!SqlOpen(QStringLiteral("select row_number,f2,email_address from payslip order by "
                              "payslip_id"),
               query, error))
    return {error};
  for (; !query.eof(); query.next())
    rows << QStringLiteral("%1:%2:%3")
                .arg(query.field(0).toInt())
                .arg(query.field(1).toString(), query.field(2).toString());
  return rows;
}
}  // namespace

class TestSheetRecipients : public QObject {
  Q_OBJECT

 private slots:
  void rows_data() {
    QTest::addColumn<QStringList>("grid");  // from row 1; row 1 the header
    // 1-based column the conversion is told holds the e-mail addresses; the name is always read
    // from column 1.
    QTest::addColumn<int>("emailColumn");
    // Whether the user chose that column; only when false does the check also report that other
    // columns hold addresses.
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("findings");
    QTest::addColumn<QString>("summary");
    // Column 3 holds one address shared by both rows and column 4 holds each person's own; the
    // next three cases run on this sheet.
    const QStringList manager = {"姓名|部门|主管邮箱|本人邮箱",
                                 "张三|研发|boss@example.com|zs@example.com",
                                 "李四|研发|boss@example.com|ls@example.com"};
    // Not chosen, so the check reports that both columns 3 and 4 hold addresses; both rows store
    // the same address, so each row also gets a finding that names the other row.
    QTest::newRow("manager's column first, as detected")
        << manager << 3 << false
        << QStringList{"2:张三:boss@example.com", "3:李四:boss@example.com"}
        << QStringList{"第3列和第4列都有邮箱地址，请确认邮箱所在列",
                       "第2行 张三：与第3行使用同一邮箱地址：boss@example.com",
                       "第3行 李四：与第2行使用同一邮箱地址：boss@example.com"}
        << "共转换2条数据.";
    QTest::newRow("employee's column chosen")
        << manager << 4 << true << QStringList{"2:张三:zs@example.com", "3:李四:ls@example.com"}
        << QStringList{} << "共转换2条数据.";
    // Confirming column 3 removes only the column finding; the duplicate findings stay because
    // both rows still send to one address.
    QTest::newRow("the detected column, confirmed by the user")
        << manager << 3 << true << QStringList{"2:张三:boss@example.com", "3:李四:boss@example.com"}
        << QStringList{"第2行 张三：与第3行使用同一邮箱地址：boss@example.com",
                       "第3行 李四：与第2行使用同一邮箱地址：boss@example.com"}
        << "共转换2条数据.";
    // Row 3's only address is in column 2, so it is stored but reported as taken from there. Row 4
    // holds only blanks and counts as without address, so 3 rows give 3 - 1 = 2 to send.
    QTest::newRow("address outside the e-mail column")
        << QStringList{"姓名|备注|邮箱", "张三||zs@example.com", "李四|ls@example.com|",
                       "王五|  |  "}
        << 3 << false << QStringList{"2:张三:zs@example.com", "3:李四:ls@example.com"}
        << QStringList{"第3行 李四：邮箱不在第3列，取自第2列"}
        << "共转换3条数据.其中1条数据无电子邮件地址，无法转换，实际转换2条数据用于发送。";
    // Row 8 has no address. Rows 3 to 7 are each invalid or hold more than one address, and both
    // kinds count as invalid. So 7 rows give 7 - 1 - 5 = 1 to send, and only row 2 is stored. A
    // 250-character local part is reported as invalid.
    QTest::newRow("rows left out for their address")
        << QStringList{"姓名|邮箱",
                       "张三|zs@example.com",
                       "李四|代领:lisi10@example.com",
                       "王五|ww@example.com, ww2@example.com",
                       "赵六|zl@example.com；z@example.com",
                       QStringLiteral("孙七|a1@example.com＞　NOTIFY＝SUCCESS,FAILURE　ORCPT＝"
                                      "rfc822;spy@evil.example"),
                       "周八|" + QString(250, QLatin1Char('a')) + "@example.com",
                       "合计|"}
        << 2 << false << QStringList{"2:张三:zs@example.com"}
        << QStringList{"第3行 李四：邮箱地址无效：代领:lisi10@example.com",
                       "第4行 王五：一个单元格内有多个邮箱地址：ww@example.com, ww2@example.com",
                       "第5行 赵六：一个单元格内有多个邮箱地址：zl@example.com；z@example.com",
                       QStringLiteral("第6行 孙七：一个单元格内有多个邮箱地址：a1@example.com＞　"
                                      "NOTIFY＝SUCCESS,FAILURE　ORCPT＝rfc822;spy@evil.example"),
                       "第7行 周八：邮箱地址无效：" + QString(250, QLatin1Char('a')) +
                           "@example.com"}
        << "共转换7条数据.其中1条数据无电子邮件地址，5条数据的电子邮件地址无效，无法转换，"
           "实际转换1条数据用于发送。";
    // ASCII and ideographic (U+3000) padding is trimmed before storing, and the non-ASCII
    // top-level domain is stored in its xn-- form; no findings arise.
    QTest::newRow("a clean sheet stores as before, padding trimmed")
        << QStringList{"姓名|邮箱", "张三| zs@example.com ",
                       QStringLiteral("李四|\u3000ls@example.com\u3000"),
                       QStringLiteral("王五|ww@mail.example.公司")}
        << 2 << false
        << QStringList{"2:张三:zs@example.com", "3:李四:ls@example.com",
                       "4:王五:ww@mail.example.xn--55qx5d"}
        << QStringList{} << "共转换3条数据.";
    // An empty name is reported but does not keep the row out: it is stored with an empty f2.
    QTest::newRow("an empty name")
        << QStringList{"姓名|邮箱", "|zs@example.com"} << 2 << false
        << QStringList{"2::zs@example.com"} << QStringList{"第2行 ：姓名为空"} << "共转换1条数据.";
  }
  void rows() {
    QFETCH(QStringList, grid);
    QFETCH(int, emailColumn);
    QFETCH(bool, chosen);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, findings);
    QFETCH(QString, summary);
    TestProgramFolder folder;
    QVERIFY(folder.open());
    MemorySheet sheet;
    sheet.grid(grid);
    auto excel = sheet.workbook();
    ConversionOptions options;
    options.FirstDataRowNumber = 2;
    // Data rows run from 2 to the last used row; row 1 is the header.
    options.MaxRowNumber = excel->usedLastRow();
    options.EmailColumnNumber = emailColumn;
    options.emailColumnChosen = chosen;
    options.NameColumnNumber = 1;
    SheetConversion conversion(*excel, options, DataModule1->ADOConnectionAccess);

    QList<BatchFinding> found;
    QString error;
    // Findings are compared as an exact ordered list of lines, so a sheet-wide finding must come
    // before the row findings.
    QVERIFY2(conversion.check(found, error), qPrintable(error));
    QCOMPARE(FindingLines(found), findings);
    QCOMPARE(Scalar("select count(*) from payslip").toInt(), 0);  // the check stores nothing

    ConversionResult result;
    // run() stores rows even when they have findings; it leaves out only rows with no usable
    // address.
    QVERIFY2(conversion.run(nullptr, result), qPrintable(result.errorText));
    QCOMPARE(storedRows(), stored);
    // The summary is built from the result's three counts, using the same function that
    // summaryText() tests with fixed numbers.
    QCOMPARE(ConversionSummaryText(result.rowCount, result.rowsWithoutAddress, result.invalidRows),
             summary);
    // The stored batch's check (korvane-cli check, send) finds the same.
    QList<BatchFinding> again;
    // Checking the stored rows again must give the same lines, so the stored batch keeps what the
    // findings need, such as the column an address was taken from.
    QVERIFY2(CheckStoredBatch(DataModule1->ADOConnectionAccess, again, error), qPrintable(error));
    QCOMPARE(FindingLines(again), findings);
  }

  void summaryText_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("k");
    QTest::addColumn<int>("j");
    QTest::addColumn<QString>("text");
    // Rows without address (k) and invalid rows (j) are subtracted from n: 48 - 2 - 3 = 43 in the
    // last case. When both are 0, only the first sentence appears.
    QTest::newRow("nothing left out") << 48 << 0 << 0 << "共转换48条数据.";
    QTest::newRow("without address only")
        << 48 << 2 << 0
        << "共转换48条数据.其中2条数据无电子邮件地址，无法转换，实际转换46条数据用于发送。";
    QTest::newRow("invalid only")
        << 48 << 0 << 3
        << "共转换48条数据.其中3条数据的电子邮件地址无效，无法转换，实际转换45条数据用于发送。";
    QTest::newRow("both")
        << 48 << 2 << 3
        << "共转换48条数据.其中2条数据无电子邮件地址，3条数据的电子邮件地址无效，无法转换，"
           "实际转换43条数据用于发送。";
  }
  void summaryText() {
    QFETCH(int, n);
    QFETCH(int, k);
    QFETCH(int, j);
    QFETCH(QString, text);
    QCOMPARE(ConversionSummaryText(n, k, j), text);
  }
};

QTEST_GUILESS_MAIN(TestSheetRecipients)
#include "tst_sheetrecipients.moc"
