// The content options (隐藏为0或空的项目, 部分隐藏) over the sample workbook, payroll30.xlsx and
// small sheets in memory.
#include <QTest>

#include "PayrollFixtures.h"
#include "payslip/PayslipBuilder.h"
#include "payslip/SlipContent.h"
#include "payslip/SlipDocument.h"
#include "support/MemorySheet.h"

using namespace payroll30;

namespace {
// Footer lines passed to every slip built in this file.
const QStringList kFooter = {QStringLiteral("人事部")};

// Builds one row's slip using the fixture's own first data row and e-mail column. The address is
// shown only when asked, which is why options() can expect it to be absent.
QString build(const Payroll &p, int row, bool vertical, const SlipFormat &format,
              bool showEmail = false) {
  return BuildSlipDocument(*p.excel, p.firstDataRow, row, kFooter, p.emailColumn, showEmail,
                           QString(), vertical, format);
}

// Sets only the style and the content options; every other SlipFormat field keeps its default.
SlipFormat format(SlipStyle style, bool hideEmpty, QList<int> masks = {}) {
  SlipFormat f;
  f.style = style;
  f.content.hideEmpty = hideEmpty;
  f.content.maskColumns = std::move(masks);
  return f;
}
}  // namespace

// Both fixtures are opened once in initTestCase and shared by the later slots.
class TestSlipContent : public QObject {
  Q_OBJECT

  Payroll sample_;
  Payroll payroll30_;

 private slots:
  void initTestCase() {
    sample_ = OpenPayroll(SamplePayrollPath());
    payroll30_ = OpenPayroll(Payroll30Path());
    // Pins the fixture layout that the row and column constants below rely on, so a changed
    // fixture fails here rather than as missing text.
    QCOMPARE(sample_.firstDataRow, 3);
    QCOMPARE(payroll30_.firstDataRow, 4);
    QCOMPARE(payroll30_.emailColumn, 28);
  }

  // Options that change nothing leave the standard document byte for byte as it was: the small
  // sheet the options are applied through keeps every text, merge and span, on every layout of
  // the payslip fixtures.
  void optionsThatChangeNothingKeepTheDocument_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("payslips.xlsx")
        << TestDataDir() + QStringLiteral("/payslip/fixtures/payslips.xlsx");
    QTest::newRow("payslips.xls") << TestDataDir() +
                                         QStringLiteral("/payslip/fixtures/payslips.xls");
    QTest::newRow("sample") << SamplePayrollPath();
    QTest::newRow("payroll30") << Payroll30Path();
  }
  void optionsThatChangeNothingKeepTheDocument() {
    QFETCH(QString, path);
    Payroll p = OpenPayroll(path);
    // A mask on a column outside the sheet: the options are on, yet nothing is masked.
    const SlipFormat noop = format(SlipStyle::Standard, false, {16000});
    int compared = 0;
    for (int sheet = 1; sheet <= p.excel->worksheetCount(); ++sheet) {
      p.excel->activate(sheet);
      int emailColumn = 0;
      // Finds the active sheet's first data row and its e-mail column; a result below 1 means the
      // sheet holds no address and is skipped.
      const int first = FindFirstEmailCell(*p.excel, emailColumn);
      if (first < 1) continue;
      for (int row = first; row <= p.excel->usedLastRow(); ++row) {
        for (bool vertical : {false, true}) {
          for (bool showEmail : {false, true}) {
            // The plain builders are the reference: both the default SlipFormat and the no-op mask
            // must reproduce their output exactly.
            const QString plain = vertical ? BuildVerticalSlip(*p.excel, first, row, kFooter,
                                                               emailColumn, showEmail, QString())
                                           : BuildHorizontalSlip(*p.excel, first, row, kFooter,
                                                                 emailColumn, showEmail, QString());
            QCOMPARE(BuildSlipDocument(*p.excel, first, row, kFooter, emailColumn, showEmail,
                                       QString(), vertical, SlipFormat()),
                     plain);
            const QString projected = BuildSlipDocument(*p.excel, first, row, kFooter, emailColumn,
                                                        showEmail, QString(), vertical, noop);
            // QFAIL instead of QCOMPARE, so the sheet name, row and orientation are printed along
            // with both full documents.
            if (projected != plain)
              QFAIL(qPrintable(QStringLiteral("sheet %1 row %2 %3:\n%4\n%5")
                                   .arg(p.excel->activeSheetName())
                                   .arg(row)
                                   .arg(vertical ? "vertical" : "horizontal", plain, projected)));
            ++compared;
          }
        }
      }
    }
    // Prevents a pass that compared nothing, as would happen if no sheet had an address cell.
    QVERIFY(compared > 0);
  }

  // What each option shows and leaves out, in both styles and orientations.
  void options_data() {
    QTest::addColumn<bool>("sample");  // else payroll30
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("hideEmpty");
    QTest::addColumn<QList<int>>("masks");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    const QList<int> none;
    // build() leaves showEmail false, so the address is absent even when nothing is hidden.
    QTest::newRow("sample, nothing hidden")
        << true << 3 << false << none << QStringList{"加班费", "张伟", "8500"}
        << QStringList{"zhangwei@example.com"};
    // Hiding empty or zero cells drops overtime on row 3, where it is zero; row 4 pays 320 and
    // keeps it.
    QTest::newRow("sample, zero overtime hidden")
        << true << 3 << true << none << QStringList{"基本工资", "张伟", "8500"}
        << QStringList{"加班费"};
    QTest::newRow("sample, overtime paid stays")
        << true << 4 << true << none << QStringList{"加班费", "320"} << QStringList{};
    // A work number under eight characters is masked whole, as maskedText shows.
    QTest::newRow("sample, short work number masked whole")
        << true << 3 << false << QList<int>{1} << QStringList{"****", "张伟"}
        << QStringList{"A001"};
    // With hideEmpty, a group whose columns are all zero loses its header too, while 应发工资 stays
    // because other items in it are paid.
    QTest::newRow("payroll30, zero items and an all-zero group hidden")
        << false << kZhangWei << true << none
        << QStringList{"应发工资", "基本工资", "扣款项目", kZhangWeiNet}
        << QStringList{"加班费", "津贴",     "高温津贴", "夜班津贴", "事假",
                       "病假",   "其他扣款", "备注",     "签收"};
    // Within 津贴 only 夜班津贴 is paid on this row, so the group header stays over that one column.
    QTest::newRow("payroll30, a group keeps its one paid column")
        << false << kWangFang << true << none << QStringList{"津贴", "夜班津贴", "加班费", "事假"}
        << QStringList{"高温津贴", "病假"};
    // Zeros typed as text count as zero, as emptyOrZero shows.
    QTest::newRow("payroll30, zero typed as text hidden")
        << false << kLiuYang << true << none << QStringList{"夜班津贴", "其他扣款"}
        << QStringList{"加班费", "高温津贴"};
    // Masked cells keep their first three and last four characters. The 身份证号 header is still
    // shown, and the full values appear nowhere.
    QTest::newRow("payroll30, ID, card and fund account masked")
        << false << kZhangWei << false << QList<int>{kIdColumn, kCardColumn, kFundColumn}
        << QStringList{"110***********1234", "622************0123", "310*****3456", "身份证号"}
        << QStringList{kZhangWeiId, kZhangWeiCard, "310100123456", "199003071"};
    QTest::newRow("payroll30, masked and hidden together")
        << false << kChenJing << true << QList<int>{kIdColumn}
        << QStringList{"110***********123X", "加班费"} << QStringList{"11010119900307123X", "津贴"};
  }
  void options() {
    QFETCH(bool, sample);
    QFETCH(int, row);
    QFETCH(bool, hideEmpty);
    QFETCH(QList<int>, masks);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    const Payroll &p = sample ? sample_ : payroll30_;
    // Each data row is checked in four documents, two styles by two orientations, and a failure
    // message names which one.
    for (SlipStyle style : {SlipStyle::Standard, SlipStyle::Clear}) {
      for (bool vertical : {false, true}) {
        const QString document = build(p, row, vertical, format(style, hideEmpty, masks));
        const QString where = SlipStyleKey(style) + (vertical ? " vertical" : " horizontal");
        for (const QString &text : present)
          QVERIFY2(document.contains(text), qPrintable(where + ": missing " + text));
        for (const QString &text : absent)
          QVERIFY2(!document.contains(text), qPrintable(where + ": still shows " + text));
      }
    }
  }

  // Merged header blocks span the columns that stay: 应发工资 over six columns loses 加班费.
  void hiddenColumnsShrinkMergedHeaders() {
    const SlipFormat hide = format(SlipStyle::Standard, true);
    QVERIFY(build(payroll30_, kZhangWei, false, SlipFormat())
                .contains("<th colspan=\"6\" rowspan=\"1\">应发工资</th>"));
    QVERIFY(build(payroll30_, kZhangWei, false, hide)
                .contains("<th colspan=\"5\" rowspan=\"1\">应发工资</th>"));
    // In the vertical layout the group runs down the side, so the same shrink shows as rowspan 5,
    // with the text inside a div of class shuli.
    QVERIFY(build(payroll30_, kZhangWei, true, hide)
                .contains("<th colspan=\"1\" rowspan=\"5\"><div class=\"shuli\">应发工资</div>"));
    // A group left with one column is a plain header cell.
    QVERIFY(build(payroll30_, kWangFang, false, hide).contains("<th>津贴</th>"));
    // In the clear card the group prefixes the labels of the columns that stay.
    const QString card = build(payroll30_, kWangFang, true, format(SlipStyle::Clear, true));
    QVERIFY(card.contains(">津贴·夜班津贴</th>"));
    QVERIFY(card.contains(">应发工资·加班费</th>"));
  }

  // The header cells in the column, above the first data row; a group header over several
  // columns is not the column's own header.
  void columnHeaderText() {
    // Arguments are the first data row and the column; the text comes from the header rows above
    // that data row.
    QCOMPARE(ColumnHeaderText(*payroll30_.excel, 4, 3), QStringLiteral("姓名"));
    QCOMPARE(ColumnHeaderText(*payroll30_.excel, 4, 7), QStringLiteral("基本工资"));
    QCOMPARE(ColumnHeaderText(*payroll30_.excel, 4, 1), QStringLiteral("序号"));
    QCOMPARE(ColumnHeaderText(*sample_.excel, 3, 12), QStringLiteral("实发工资"));
    // With first data row 1 there is no row above it, so the header text is empty.
    QCOMPARE(ColumnHeaderText(*sample_.excel, 1, 12), QString());
  }

  void maskedText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("masked");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("one character") << "7"
                                   << "*";
    // Seven characters or fewer are masked whole. From eight on, the first three and last four
    // stay and each character between becomes one star: 8 gives 3+1+4 and 18 gives 3+11+4.
    QTest::newRow("seven characters: all masked") << "1234567"
                                                  << "*******";
    QTest::newRow("eight characters") << "12345678"
                                      << "123*5678";
    QTest::newRow("ID number") << "110101199003071234"
                               << "110***********1234";
    QTest::newRow("ID number ending in X") << "11010119900307123X"
                                           << "110***********123X";
    QTest::newRow("bank card") << "6222021234567890123"
                               << "622************0123";
    // Thirteen characters give 3 kept, 6 stars and 4 kept. In the next case the nine supplementary
    // characters are counted by code point and give 3 + 2 + 4.
    QTest::newRow("Chinese") << "北京市朝阳区建国路八十八号"
                             << "北京市******八十八号";
    // A character beyond the BMP counts once and is never cut in half.
    QTest::newRow("beyond the BMP")
        << QString::fromUtf8("𠀀𠀁𠀂𠀃𠀄𠀅𠀆𠀇𠀈") << QString::fromUtf8("𠀀𠀁𠀂**𠀅𠀆𠀇𠀈");
  }
  void maskedText() {
    QFETCH(QString, text);
    QFETCH(QString, masked);
    QCOMPARE(MaskedText(text), masked);
  }

  void emptyOrZero_data() {
    QTest::addColumn<QString>("cell");  // MemorySheet notation: "#n" a number
    QTest::addColumn<bool>("hidden");
    // Hidden means IsEmptyOrZero is true. That covers blanks and any number or text equal to zero,
    // including 0.00 and -0. A small non-zero value, a negative number, or text such as 无 or -
    // stays shown.
    QTest::newRow("empty") << "" << true;
    QTest::newRow("blank text") << "   " << true;
    QTest::newRow("number 0") << "#0" << true;
    QTest::newRow("number 0.01") << "#0.01" << false;
    QTest::newRow("negative") << "#-5" << false;
    QTest::newRow("text 0") << "0" << true;
    QTest::newRow("text 0.00") << " 0.00 " << true;
    QTest::newRow("text -0") << "-0" << true;
    QTest::newRow("text 0.5") << "0.5" << false;
    QTest::newRow("text 无") << "无" << false;
    QTest::newRow("text -") << "-" << false;
  }
  void emptyOrZero() {
    QFETCH(QString, cell);
    QFETCH(bool, hidden);
    const auto workbook =
        MemorySheet().grid({cell.isEmpty() ? QStringLiteral("x|") : "x|" + cell}).workbook();
    const Worksheet &sheet = workbook->activeSheet();
    QCOMPARE(IsEmptyOrZero(sheet, sheet.value(1, 2)), hidden);
  }

  void suggestedMaskColumns() {
    // The sample has nothing to suggest; payroll30 gives its ID, card and fund-account columns.
    QCOMPARE(SuggestMaskColumns(*sample_.excel, 3, 13), QList<int>{});
    QCOMPARE(SuggestMaskColumns(*payroll30_.excel, 4, 28),
             (QList<int>{kIdColumn, kCardColumn, kFundColumn}));
    // A group over several columns suggests nothing of its own; the e-mail column never.
    const auto groups = MemorySheet()
                            .grid({"姓名|银行卡信息||邮箱账号", "|开户行|卡号|",
                                   "张三|工行|6222021234567890123|z@x.cn"})
                            .merge("B1:C1")
                            .merge("A1:A2")
                            .merge("D1:D2")
                            .workbook();
    // Column 2 and the 银行卡信息 group over B:C suggest nothing, while column 3 (卡号) is suggested. D,
    // passed as the e-mail column 4, is left out.
    QCOMPARE(SuggestMaskColumns(*groups, 3, 4), QList<int>{3});
  }
};

QTEST_GUILESS_MAIN(TestSlipContent)
#include "tst_slipcontent.moc"
