// The clear style (工资条样式：清晰): inline styles only, numbers right-aligned by value type, the
// title as a caption, merged headers as label prefixes in the card, escaping, and the size of a
// 60-column payslip.
#include <QRegularExpression>
#include <QTest>

#include "PayrollFixtures.h"
#include "payslip/ClearSlip.h"
#include "payslip/SlipDocument.h"
#include "support/MemorySheet.h"

using namespace payroll30;

namespace {
const QStringList kFooter = {QStringLiteral("<b>人事部</b>"), QStringLiteral("2026年12月1日")};
const QString kAd = QStringLiteral("<p>广告</p>");

QString clear(const SpreadsheetInstance &excel, int firstDataRow, int row, int emailColumn,
              bool vertical, bool showEmail = false) {
  return vertical ? BuildClearVerticalSlip(excel, firstDataRow, row, kFooter, emailColumn,
                                           showEmail, kAd)
                  : BuildClearHorizontalSlip(excel, firstDataRow, row, kFooter, emailColumn,
                                             showEmail, kAd);
}

QString clear(const Payroll &p, int row, bool vertical, bool showEmail = false) {
  return clear(*p.excel, p.firstDataRow, row, p.emailColumn, vertical, showEmail);
}

// The start tags of the table cells (not those in the comments for Outlook).
QStringList cellTags(QString document) {
  static const QRegularExpression comment(QStringLiteral("<!--.*?-->"));
  static const QRegularExpression tag(QStringLiteral("<t[hd][ >][^>]*>"));
  document.remove(comment);
  QStringList tags;
  for (auto it = tag.globalMatch(document); it.hasNext();) tags << it.next().captured(0);
  return tags;
}

// A payroll of `columns` columns: a title, groups of five columns, headers, one employee.
std::unique_ptr<SpreadsheetInstance> widePayroll(int columns) {
  MemorySheet sheet;
  sheet.text(1, 1, QStringLiteral("示例科技有限公司2026年11月工资表")).merge(1, 1, 1, columns);
  for (int c = 1; c + 4 <= columns - 1; c += 5)
    sheet.text(2, c, QStringLiteral("项目组%1").arg(c / 5 + 1)).merge(2, c, 2, c + 4);
  for (int c = 1; c < columns; ++c) {
    sheet.text(3, c, QStringLiteral("栏目名称%1").arg(c));
    sheet.number(4, c, 10000 + c * 123.45);
  }
  sheet.text(3, columns, QStringLiteral("邮箱")).text(4, columns, QStringLiteral("e@example.com"));
  return sheet.workbook();
}
}  // namespace

class TestClearSlip : public QObject {
  Q_OBJECT

  Payroll sample_;
  Payroll payroll30_;

 private slots:
  void initTestCase() {
    sample_ = OpenPayroll(SamplePayrollPath());
    payroll30_ = OpenPayroll(Payroll30Path());
  }

  // What some mail clients drop or ignore is not used: no <style> block, no class; every table
  // cell carries its border and padding itself, for the phone's viewport.
  void inlineStylesOnly_data() {
    QTest::addColumn<bool>("sample");
    QTest::addColumn<bool>("vertical");
    QTest::newRow("sample horizontal") << true << false;
    QTest::newRow("sample vertical") << true << true;
    QTest::newRow("payroll30 horizontal") << false << false;
    QTest::newRow("payroll30 vertical") << false << true;
  }
  void inlineStylesOnly() {
    QFETCH(bool, sample);
    QFETCH(bool, vertical);
    const QString document = clear(sample ? sample_ : payroll30_, sample ? 3 : kZhangWei, vertical);
    QVERIFY(
        document.startsWith(QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                                           "<meta name=\"viewport\" content=\"width=device-"
                                           "width, initial-scale=1\"><title>工资条</title>")));
    QVERIFY(!document.contains(QStringLiteral("<style")));
    QVERIFY(!document.contains(QStringLiteral("class=")));
    QVERIFY(document.contains(
        QStringLiteral("<table border=\"1\" cellpadding=\"8\" cellspacing=\"0\"")));
    const QStringList tags = cellTags(document);
    QVERIFY(tags.size() > 20);
    for (const QString &tag : tags) {
      QVERIFY2(tag.contains(QStringLiteral("border:1px solid")), qPrintable(tag));
      QVERIFY2(tag.contains(QStringLiteral("padding:8px")), qPrintable(tag));
    }
    QVERIFY(
        document.endsWith(QStringLiteral("<b>人事部</b><br>2026年12月1日<br></div><p>广告</p>"
                                         "</div></body></html>")));
  }

  // Numbers by the cell's value type: right-aligned on one line; texts left-aligned (the work
  // number E0001 and the ID number are texts, whatever they look like).
  void numbersRightTextsLeft_data() {
    QTest::addColumn<bool>("vertical");
    QTest::newRow("horizontal") << false;
    QTest::newRow("vertical") << true;
  }
  void numbersRightTextsLeft() {
    QFETCH(bool, vertical);
    const QString document = clear(payroll30_, kZhangWei, vertical);
    auto cellOf = [&](const QString &text) {
      const QRegularExpression re(QStringLiteral("<td ([^>]*)>") +
                                  QRegularExpression::escape(text) + QStringLiteral("</td>"));
      return re.match(document).captured(1);
    };
    for (const QString &number : {kZhangWeiNet, QStringLiteral("8500"), QStringLiteral("215.3")}) {
      const QString attributes = cellOf(number);
      QVERIFY2(attributes.startsWith(QStringLiteral("align=\"right\"")), qPrintable(number));
      QVERIFY2(attributes.contains(QStringLiteral("white-space:nowrap")), qPrintable(attributes));
    }
    for (const QString &text : {QStringLiteral("张伟"), QStringLiteral("E0001"), kZhangWeiId})
      QVERIFY2(cellOf(text).startsWith(QStringLiteral("align=\"left\"")), qPrintable(text));
  }

  // The title row is a caption, shown once; merged headers become label prefixes in the card.
  void captionsAndLabels() {
    const QString title = QStringLiteral("示例科技有限公司2026年11月工资表");
    const QString card = clear(payroll30_, kZhangWei, true);
    QCOMPARE(card.count(title), 1);
    QVERIFY(card.contains(QStringLiteral("<td colspan=\"2\"")));
    for (const QString &label : {QStringLiteral("序号"), QStringLiteral("应发工资·基本工资"),
                                 QStringLiteral("津贴·夜班津贴"),
                                 QStringLiteral("扣款项目·个人所得税"), QStringLiteral("实发工资")})
      QVERIFY2(card.contains(QStringLiteral(">") + label + QStringLiteral("</th>")),
               qPrintable(label));
    QVERIFY(!card.contains(title + QStringLiteral("·")));
    QCOMPARE(cellTags(card).count(), 29 * 2 + 1);  // label and value per shown column, caption

    const QString table = clear(payroll30_, kZhangWei, false);
    QCOMPARE(table.count(title), 1);
    QVERIFY(!table.contains(QStringLiteral(">") + title + QStringLiteral("</th>")));
    QVERIFY(table.contains(
        QRegularExpression(QStringLiteral("<th [^>]*colspan=\"6\"[^>]*>应发工资</th>"))));
    QVERIFY(table.contains(
        QRegularExpression(QStringLiteral("<th [^>]*rowspan=\"2\"[^>]*>序号</th>"))));

    // The sample's one header row: plain labels under the title.
    const QString sample = clear(sample_, 3, true);
    QVERIFY(sample.contains(QStringLiteral(">工号</th>")));
    QVERIFY(sample.contains(QStringLiteral(">示例科技有限公司2026年11月工资表</td>")));
  }

  // Header rows above the lowest one with one text at the left are captions; a group header
  // elsewhere stays a header, also when it sits alone in its row.
  void captionRows_data() {
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("merges");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("captions");
    QTest::newRow("unmerged title and a date line")
        << QStringList{"2026年11月工资表||", "制表：人事部||", "姓名|实发|邮箱", "张三|#1|z@x.cn"}
        << QStringList{} << QStringList{"姓名", "实发"}
        << QStringList{"2026年11月工资表", "制表：人事部"};
    QTest::newRow("a lone group header is no caption")
        << QStringList{"|应发||", "姓名|基本|绩效|邮箱", "张三|#1|#2|z@x.cn"}
        << QStringList{"B1:C1"} << QStringList{"姓名", "应发·基本", "应发·绩效"} << QStringList{};
    QTest::newRow("a header merged down is no caption")
        << QStringList{"姓名||", "|基本|邮箱", "张三|#1|z@x.cn"} << QStringList{"A1:A2"}
        << QStringList{"姓名", "基本"} << QStringList{};
    QTest::newRow("blank header row skipped")
        << QStringList{"||", "姓名|基本|邮箱", "张三|#1|z@x.cn"} << QStringList{}
        << QStringList{"姓名", "基本"} << QStringList{};
  }
  void captionRows() {
    QFETCH(QStringList, rows);
    QFETCH(QStringList, merges);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, captions);
    MemorySheet sheet;
    sheet.grid(rows);
    for (const QString &m : merges) sheet.merge(m);
    const auto excel = sheet.workbook();
    const int row = static_cast<int>(rows.size());
    const QString card = clear(*excel, row, row, excel->usedLastColumn(), true);
    static const QRegularExpression th(QStringLiteral("<th [^>]*>([^<]*)</th>"));
    QStringList shown;
    for (auto it = th.globalMatch(card); it.hasNext();) shown << it.next().captured(1);
    QCOMPARE(shown, labels);
    for (const QString &caption : captions)
      QVERIFY2(card.contains(QStringLiteral(">") + caption + QStringLiteral("</td></tr>")),
               qPrintable(caption));
    QCOMPARE(card.count(QStringLiteral("<td colspan=\"2\"")), captions.size());
  }

  void cellTextsEscaped() {
    for (bool vertical : {false, true}) {
      const QString document = clear(payroll30_, kLiuYang, vertical);
      QVERIFY(document.contains(QStringLiteral(">&lt;b&gt;补发&lt;/b&gt; &amp; 调整</td>")));
      QVERIFY(!document.contains(QStringLiteral("<b>补发")));
    }
  }

  // Short texts never wrap; a long remark wraps by words within a width, never a character per
  // line.
  void longTextsWrapWithinAWidth() {
    const QString document = clear(payroll30_, kLiNa, false);
    const QRegularExpression remark(
        QStringLiteral("<td ([^>]*)><div style=\"width:([0-9]+)px;"
                       "white-space:normal\">本月含上季度"));
    const QRegularExpressionMatch m = remark.match(document);
    QVERIFY(m.hasMatch());
    QVERIFY2(m.captured(1).contains(QStringLiteral("white-space:normal")),
             qPrintable(m.captured(1)));
    QVERIFY(!m.captured(1).contains(QStringLiteral("nowrap")));
    QVERIFY(m.captured(2).toInt() >= 200);
    for (const QString &tag : cellTags(document)) {
      if (tag.contains(QStringLiteral("white-space:normal"))) continue;
      QVERIFY2(tag.contains(QStringLiteral("white-space:nowrap")), qPrintable(tag));
    }
  }

  // The e-mail column shows only when asked; a merged header over it spans the columns shown.
  void emailColumn() {
    QVERIFY(!clear(sample_, 3, false).contains(QStringLiteral("zhangwei@example.com")));
    QVERIFY(clear(sample_, 3, true, true).contains(QStringLiteral("zhangwei@example.com")));
    const auto excel = MemorySheet()
                           .grid({"|联系|", "姓名|邮箱|电话", "张三|z@x.cn|#110"})
                           .merge(QStringLiteral("B1:C1"))
                           .workbook();
    const QString table = clear(*excel, 3, 3, 2, false);
    QVERIFY(table.contains(QRegularExpression(QStringLiteral("<th [^>]*>联系</th>"))));
    QVERIFY(!table.contains(QStringLiteral("colspan")));
    QVERIFY(clear(*excel, 3, 3, 2, true).contains(QStringLiteral(">联系·电话</th>")));
    QVERIFY(clear(*excel, 3, 3, 2, false, true).contains(QStringLiteral("colspan=\"2\"")));
  }

  // Sheets whose used range or merged blocks span the whole grid: every style, option and
  // orientation still builds, walking blocks instead of cells (a header of a million rows once
  // asked for more memory than there is).
  void hostileLayouts_data() {
    QTest::addColumn<QString>("file");
    for (const char *file :
         {"tall_header.xlsx", "far_corner.xlsx", "merged_sheet.xlsx", "spanning_cell.ods"})
      QTest::newRow(file) << QString::fromLatin1(file);
  }
  void hostileLayouts() {
    QFETCH(QString, file);
    const Payroll p = OpenPayroll(TestDataDir() + QStringLiteral("/workbook/fixtures/") + file);
    const int first = std::max(1, p.firstDataRow);
    for (SlipStyle style : {SlipStyle::Standard, SlipStyle::Clear}) {
      for (int options = 0; options < 3; ++options) {
        SlipFormat format;
        format.style = style;
        format.content.hideEmpty = options == 1;
        if (options == 2) format.content.maskColumns = {1, 2};
        for (bool vertical : {false, true}) {
          const QString document = BuildSlipDocument(*p.excel, first, first, {}, p.emailColumn,
                                                     false, QString(), vertical, format);
          QVERIFY(document.endsWith(QStringLiteral("</html>")));
        }
      }
    }
  }

  // Gmail cuts messages over about 102 KB: a payslip of a 60-column payroll stays far below.
  void sizeOfASixtyColumnPayslip() {
    const auto excel = widePayroll(60);
    for (bool vertical : {false, true}) {
      const qsizetype bytes = clear(*excel, 4, 4, 60, vertical).toUtf8().size();
      qInfo("60 columns, %s: %lld bytes", vertical ? "vertical" : "horizontal",
            static_cast<long long>(bytes));
      QVERIFY(bytes < 100 * 1024);
    }
  }
};

QTEST_GUILESS_MAIN(TestClearSlip)
#include "tst_clearslip.moc"
