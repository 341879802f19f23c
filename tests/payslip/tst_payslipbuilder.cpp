/*
 * Checks the HTML payslip builders on small in-memory sheets: exact table markup in the horizontal
 * and vertical layouts, escaping, merged headers, the hidden e-mail column and footer lines.
 * ReadAdText is tested on its own for encodings, size limits, damaged content and a file replaced
 * by rename while it is read. The builders take the ad text as an argument, so the caller reads it
 * once per batch. The last test uses a call on a fresh thread as the reference for any header rows
 * kept between calls.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cstdio>
#include <thread>

#include "ExampleSlips.h"
#include "data/Scramble.h"
#include "payslip/AdText.h"
#include "payslip/PayslipBuilder.h"
#include "support/MemorySheet.h"

namespace {
// The example payroll: a title merged over A1:D1, headers, one employee with the address in D.
std::unique_ptr<SpreadsheetInstance> examplePayroll() {
  // Cells are separated by pipes, and a leading # marks a number, so #5000 renders as 5000.
  return MemorySheet(QStringLiteral("Sheet1"))
      .grid(
          {"2021年5月工资表|||", "工号|姓名|实发工资|邮箱", "001|张三|#5000|zhangsan@example.com"})
      .merge(QStringLiteral("A1:D1"))
      .workbook();
}

// What lies between the table's start tag and its end tag.
QString tableBody(const QString &document) {
  // Returns the text from just after the first table start tag up to the first </table>; the
  // builders emit one table per document.
  const QString start = QStringLiteral("<table border=\"1\">");
  const qsizetype from = document.indexOf(start) + start.size();
  return document.mid(from, document.indexOf(QStringLiteral("</table>")) - from);
}

bool writeFile(const QString &path, const QByteArray &bytes) {
  QFile file(path);
  // Succeeds only if the whole buffer was written.
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Writes the byte order mark, then two bytes per UTF-16 code unit. For example, 0x5E7F gives 5E 7F
// big-endian and 7F 5E little-endian.
QByteArray utf16(const QString &text, bool bigEndian) {
  QByteArray out = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
  for (QChar ch : text) {
    const char hi = static_cast<char>(ch.unicode() >> 8), lo = static_cast<char>(ch.unicode());
    out += bigEndian ? QByteArray{&hi, 1} + QByteArray{&lo, 1}
                     : QByteArray{&lo, 1} + QByteArray{&hi, 1};
  }
  return out;
}
}  // namespace

class TestPayslipBuilder : public QObject {
  Q_OBJECT

 private slots:
  void exampleHorizontal() {
    // Compared whole with the reference document. The arguments are first data row 3, employee row
    // 3, footer 人事部, e-mail column 4 hidden and no ad.
    QCOMPARE(BuildHorizontalSlip(*examplePayroll(), 3, 3, {QStringLiteral("人事部")}, 4, false,
                                 QString()),
             kExampleHorizontal);
  }

  void exampleVertical() {
    QCOMPARE(
        BuildVerticalSlip(*examplePayroll(), 3, 3, {QStringLiteral("人事部")}, 4, false, QString()),
        kExampleVertical);
  }

  void table_data() {
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("merges");
    QTest::addColumn<int>("firstDataRow");
    QTest::addColumn<int>("emailColumn");
    QTest::addColumn<bool>("showEmail");
    QTest::addColumn<QString>("horizontal");
    QTest::addColumn<QString>("vertical");
    // The employee row is always the last row of the grid.

    QTest::newRow("no header rows")
        << QStringList{"张三|z@x.cn|#5000"} << QStringList{} << 1 << 2 << false
        << "<tr><td align=\"right\">张三</td><td align=\"right\">5000</td></tr>"
        << "<tr><td align=\"right\">张三</td>\r</tr><tr><td align=\"right\">5000</td>\r</tr>\r";
    // An empty header gives an empty th; an empty employee cell gives &nbsp;.
    QTest::newRow("empty header and employee cells")
        << QStringList{"工号||邮箱", "|张三|z@x.cn"} << QStringList{} << 2 << 3 << false
        << "\r<tr><th>工号</th><th></th>\r</tr>"
           "<tr><td align=\"right\">&nbsp;</td><td align=\"right\">张三</td></tr>"
        << "<tr><th>工号</th><td align=\"right\">&nbsp;</td>\r</tr>"
           "<tr><th></th><td align=\"right\">张三</td>\r</tr>\r";
    // Cell texts show as the cells show them: a comment opener in a header must not swallow the
    // rest of the payslip, an entity name must not become a sign.
    QTest::newRow("cell texts are escaped")
        << QStringList{"<b>奖金</b>|<!--|绩效<A>|邮箱", " A&B <i>|a<b|&copy2024|z@x.cn"}
        << QStringList{} << 2 << 4 << false
        << "\r<tr><th>&lt;b&gt;奖金&lt;/b&gt;</th><th>&lt;!--</th><th>绩效&lt;A&gt;</th>\r</tr>"
           "<tr><td align=\"right\">A&amp;B &lt;i&gt;</td><td align=\"right\">a&lt;b</td>"
           "<td align=\"right\">&amp;copy2024</td></tr>"
        << "<tr><th>&lt;b&gt;奖金&lt;/b&gt;</th><td align=\"right\">A&amp;B &lt;i&gt;</td>\r</tr>"
           "<tr><th>&lt;!--</th><td align=\"right\">a&lt;b</td>\r</tr>"
           "<tr><th>绩效&lt;A&gt;</th><td align=\"right\">&amp;copy2024</td>\r</tr>\r";
    // Quotes become &quot;. A header merged across two columns becomes rowspan 2 in the vertical
    // layout, its text inside the shuli div.
    QTest::newRow("quotes escaped, also in an upright header")
        << QStringList{"|\"联系\"|", "姓名|邮箱|电话", "张\"三\"|z@x.cn|#110"}
        << QStringList{"B1:C1"} << 3 << 3 << false
        << "\r<tr><th></th><th colspan=\"2\" rowspan=\"1\">&quot;联系&quot;</th>\r</tr>"
           "\r<tr><th>姓名</th><th>邮箱</th>\r</tr>"
           "<tr><td align=\"right\">张&quot;三&quot;</td><td align=\"right\">z@x.cn</td></tr>"
        << "<tr><th></th><th>姓名</th><td align=\"right\">张&quot;三&quot;</td>\r</tr>"
           "<tr><th colspan=\"1\" rowspan=\"2\"><div class=\"shuli\">&quot;联系&quot;</div>"
           "</th><th>邮箱</th><td align=\"right\">z@x.cn</td>\r</tr>\r";
    // With showEmail on, the address column stays, trimmed of outer blanks and tabs.
    QTest::newRow("show e-mail on")
        << QStringList{"姓名|邮箱", "张三|  张三 z@x.cn \t"} << QStringList{} << 2 << 2 << true
        << "\r<tr><th>姓名</th><th>邮箱</th>\r</tr>"
           "<tr><td align=\"right\">张三</td><td align=\"right\">张三 z@x.cn</td></tr>"
        << "<tr><th>姓名</th><td align=\"right\">张三</td>\r</tr>"
           "<tr><th>邮箱</th><td align=\"right\">张三 z@x.cn</td>\r</tr>\r";
    // Only emailColumn is hidden, even though its cell is empty and another column holds an
    // address.
    QTest::newRow("address in another column")
        << QStringList{"备用|姓名|邮箱", "b@x.cn|李四|"} << QStringList{} << 2 << 3 << false
        << "\r<tr><th>备用</th><th>姓名</th>\r</tr>"
           "<tr><td align=\"right\">b@x.cn</td><td align=\"right\">李四</td></tr>"
        << "<tr><th>备用</th><td align=\"right\">b@x.cn</td>\r</tr>"
           "<tr><th>姓名</th><td align=\"right\">李四</td>\r</tr>\r";
    // The hidden column 2 is the top-left of the merge B1:C1, so the merged header gives no cell.
    // Column C is then shown under the empty A1 header only.
    QTest::newRow("merged header whose top-left is the hidden e-mail column")
        << QStringList{"|联系|", "姓名|邮箱|电话", "张三|z@x.cn|#110"} << QStringList{"B1:C1"} << 3
        << 2 << false
        << "\r<tr><th></th>\r</tr>\r<tr><th>姓名</th><th>电话</th>\r</tr>"
           "<tr><td align=\"right\">张三</td><td align=\"right\">110</td></tr>"
        << "<tr><th></th><th>姓名</th><td align=\"right\">张三</td>\r</tr>"
           "<tr><th>电话</th><td align=\"right\">110</td>\r</tr>\r";
    // With the hidden column 3 inside the merge but not at its top-left, the merged header keeps
    // its span of 2.
    QTest::newRow("merged header over the hidden e-mail column keeps its span")
        << QStringList{"|联系|", "姓名|邮箱|电话", "张三|z@x.cn|#110"} << QStringList{"B1:C1"} << 3
        << 3 << false
        << "\r<tr><th></th><th colspan=\"2\" rowspan=\"1\">联系</th>\r</tr>"
           "\r<tr><th>姓名</th><th>邮箱</th>\r</tr>"
           "<tr><td align=\"right\">张三</td><td align=\"right\">z@x.cn</td></tr>"
        << "<tr><th></th><th>姓名</th><td align=\"right\">张三</td>\r</tr>"
           "<tr><th colspan=\"1\" rowspan=\"2\"><div class=\"shuli\">联系</div></th><th>邮箱</th>"
           "<td align=\"right\">z@x.cn</td>\r</tr>\r";
    // An empty top-left cell of the merge A1:B1 gives no th, leaving an empty header row.
    QTest::newRow("empty merged top-left cell")
        << QStringList{"||", "工号|姓名|邮箱", "001|张三|z@x.cn"} << QStringList{"A1:B1"} << 3 << 3
        << false
        << "\r<tr>\r</tr>\r<tr><th>工号</th><th>姓名</th>\r</tr>"
           "<tr><td align=\"right\">001</td><td align=\"right\">张三</td></tr>"
        << "<tr><th>工号</th><td align=\"right\">001</td>\r</tr>"
           "<tr><th>姓名</th><td align=\"right\">张三</td>\r</tr>\r";
    // Merged employee cells carry their span as well. Column B, covered by merges in every row,
    // gives no cell of its own.
    QTest::newRow("merged employee cell, a column with every cell left out")
        << QStringList{"工资||邮箱", "#100||z@x.cn"} << QStringList{"A1:B1", "A2:B2"} << 2 << 3
        << false
        << "\r<tr><th colspan=\"2\" rowspan=\"1\">工资</th>\r</tr>"
           "<tr><td align=\"right\" colspan=\"2\" rowspan=\"1\">100</td></tr>"
        << "<tr><th colspan=\"1\" rowspan=\"2\"><div class=\"shuli\">工资</div></th>"
           "<td align=\"right\" colspan=\"1\" rowspan=\"2\">100</td>\r</tr><tr>\r";
    // E-mail column 9 lies outside the grid, so nothing is hidden. In the vertical layout A1:A2
    // becomes colspan 2 and B1:C1 rowspan 2, and only the latter gets the shuli div.
    QTest::newRow("header merged down two rows, not wrapped")
        << QStringList{"姓名|应发|", "|基本|绩效", "张三|#1|#2"} << QStringList{"A1:A2", "B1:C1"}
        << 3 << 9 << false
        << "\r<tr><th colspan=\"1\" rowspan=\"2\">姓名</th>"
           "<th colspan=\"2\" rowspan=\"1\">应发</th>\r</tr>"
           "\r<tr><th>基本</th><th>绩效</th>\r</tr>"
           "<tr><td align=\"right\">张三</td><td align=\"right\">1</td><td "
           "align=\"right\">2</td></tr>"
        << "<tr><th colspan=\"2\" rowspan=\"1\">姓名</th><td align=\"right\">张三</td>\r</tr>"
           "<tr><th colspan=\"1\" rowspan=\"2\"><div class=\"shuli\">应发</div></th><th>基本</th>"
           "<td align=\"right\">1</td>\r</tr>"
           "<tr><th>绩效</th><td align=\"right\">2</td>\r</tr>\r";
  }
  void table() {
    QFETCH(QStringList, rows);
    QFETCH(QStringList, merges);
    QFETCH(int, firstDataRow);
    QFETCH(int, emailColumn);
    QFETCH(bool, showEmail);
    QFETCH(QString, horizontal);
    QFETCH(QString, vertical);
    MemorySheet sheet;
    sheet.grid(rows);
    for (const QString &range : merges) sheet.merge(range);
    const auto workbook = sheet.workbook();
    // The employee row is the last one, so its number equals the row count.
    const int row = static_cast<int>(rows.size());
    const QString h =
        BuildHorizontalSlip(*workbook, firstDataRow, row, {}, emailColumn, showEmail, QString());
    const QString v =
        BuildVerticalSlip(*workbook, firstDataRow, row, {}, emailColumn, showEmail, QString());
    QCOMPARE(tableBody(h), horizontal);
    QCOMPARE(tableBody(v), vertical);
    // With an empty footer and no ad, each document runs from its layout's head to the closing
    // table, a break, a rule and the shared end.
    QVERIFY(h.startsWith(kHorizontalHead));
    QVERIFY(v.startsWith(kVerticalHead));
    QVERIFY(h.endsWith(QStringLiteral("</table><br><hr/>") + kEnd));
    QVERIFY(v.endsWith(QStringLiteral("</table><br><hr/>") + kEnd));
  }

  void footerLines_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("tail");
    QTest::newRow("empty footer") << QStringList{} << "";
    // Each footer line is wrapped in <a> and followed by <br>. Markup in a line is kept, and an
    // empty line still gives an empty pair.
    QTest::newRow("one line") << QStringList{"人事部"} << "<a>人事部</a><br>";
    QTest::newRow("empty line and markup")
        << QStringList{"人事部", "", "<b>2021-06-01</b>"}
        << "<a>人事部</a><br><a></a><br><a><b>2021-06-01</b></a><br>";
  }
  void footerLines() {
    QFETCH(QStringList, lines);
    QFETCH(QString, tail);
    const auto workbook = examplePayroll();
    const QString after = QStringLiteral("</table><br><hr/>") + tail + kEnd;
    QVERIFY(BuildHorizontalSlip(*workbook, 3, 3, lines, 4, false, QString()).endsWith(after));
    QVERIFY(BuildVerticalSlip(*workbook, 3, 3, lines, 4, false, QString()).endsWith(after));
  }

  void adText_data() {
    const QString ad = QStringLiteral("<p style=\"color:#888\">工资条由Korvane发送</p>");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    // ad.txt holds the ScrambleText form of the ad. It reads back from 8-bit, from UTF-8 or UTF-16
    // with a BOM, and with a trailing line end.
    QTest::newRow("8-bit") << ScrambleText(ad).toLatin1() << ad;
    QTest::newRow("8-bit with line end") << ScrambleText(ad).toLatin1() + "\r\n" << ad;
    QTest::newRow("UTF-8 BOM") << "\xEF\xBB\xBF" + ScrambleText(ad).toUtf8() << ad;
    QTest::newRow("UTF-16LE BOM") << utf16(ScrambleText(ad), false) << ad;
    QTest::newRow("UTF-16BE BOM") << utf16(ScrambleText(ad), true) << ad;
    // An empty file, a run that is not hexadecimal, or unscrambled text each read as empty.
    QTest::newRow("empty file") << QByteArray() << QString();
    QTest::newRow("not hexadecimal")
        << ScrambleText(ad).toLatin1().replace(8, 4, "zz12") << QString();
    QTest::newRow("plain text") << QByteArray("<p>广告</p>") << QString();
    // Four hexadecimal digits per character: 4,096 characters fill 16 KB.
    const QString full = QString(4096 - 7, QLatin1Char('x'));
    QTest::newRow("16 KB") << ScrambleText(QStringLiteral("<p>%1</p>").arg(full)).toLatin1()
                           << QStringLiteral("<p>%1</p>").arg(full);
    QTest::newRow("one character over 16 KB: taken for damaged")
        << ScrambleText(QStringLiteral("<p>%1x</p>").arg(full)).toLatin1() << QString();
    // 1 << 20 characters scramble to four times 1,048,576 bytes, far past the limit.
    QTest::newRow("4 MB: taken for damaged")
        << ScrambleText(QString(1 << 20, QLatin1Char('x'))).toLatin1() << QString();
  }
  void adText() {
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    QVERIFY(writeFile(folder + QStringLiteral("ad.txt"), content));
    QCOMPARE(ReadAdText(folder), expected);
    // The text read is appended after the footer line, so an empty result leaves the footer last.
    const QString after = QStringLiteral("<a>人事部</a><br>") + expected + kEnd;
    const auto workbook = examplePayroll();
    const QString ad = ReadAdText(folder);
    QVERIFY(BuildHorizontalSlip(*workbook, 3, 3, {QStringLiteral("人事部")}, 4, false, ad)
                .endsWith(after));
    QVERIFY(BuildVerticalSlip(*workbook, 3, 3, {QStringLiteral("人事部")}, 4, false, ad)
                .endsWith(after));
  }

  void adTextUnreadable() {
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    QCOMPARE(ReadAdText(folder), QString());  // missing
    // A folder named ad.txt has to read as empty, like a missing file.
    QVERIFY(QDir(folder).mkdir(QStringLiteral("ad.txt")));
    QCOMPARE(ReadAdText(folder), QString());  // a folder in its place
  }

  void adTextReplacedByRenameIsReadWhole() {
    // The download writes a temporary file and renames it over ad.txt while payslips are built.
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    const QString first = QStringLiteral("<p>%1</p>").arg(QString(2000, QLatin1Char('a')));
    const QString second = QStringLiteral("<p>%1</p>").arg(QString(4000, QChar(0x5E7F)));
    // The two versions are 2,007 and 4,007 characters long, so a read that mixes them matches
    // neither.
    const QByteArray bytes[] = {ScrambleText(first).toLatin1(), ScrambleText(second).toLatin1()};
    QVERIFY(writeFile(folder + QStringLiteral("ad.txt"), bytes[0]));
    std::atomic<bool> stop{false};
    std::atomic<int> writeFailures{0};
    // The writer alternates the two versions through ad.txt.part and a rename. Failed writes or
    // renames are counted apart from torn reads.
    std::thread downloader([&] {
      for (int i = 0; !stop; ++i) {
        const QString temp = folder + QStringLiteral("ad.txt.part");
        if (!writeFile(temp, bytes[i % 2]) ||
            std::rename(temp.toLocal8Bit().constData(),
                        (folder + QStringLiteral("ad.txt")).toLocal8Bit().constData()) != 0)
          ++writeFailures;
      }
    });
    int torn = 0;
    // 300 reads race the writer, and stop is set only after them; a read matching neither version
    // counts as torn.
    for (int i = 0; i < 300; ++i) {
      const QString text = ReadAdText(folder);
      if (text != first && text != second) ++torn;
    }
    stop = true;
    downloader.join();
    QCOMPARE(writeFailures.load(), 0);
    QCOMPARE(torn, 0);
  }

  // The builders take the text their caller read once: an ad.txt that arrives during a batch
  // changes none of its payslips.
  void adTextComesFromTheCaller() {
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.path() + QStringLiteral("/ad.txt"),
                      ScrambleText(QStringLiteral("<i>旧</i>")).toLatin1()));
    // Read once here. Rewriting the file afterwards must not change what the builder appends.
    const QString ad = ReadAdText(dir.path() + QLatin1Char('/'));
    QVERIFY(writeFile(dir.path() + QStringLiteral("/ad.txt"),
                      ScrambleText(QStringLiteral("<i>新</i>")).toLatin1()));
    const auto workbook = examplePayroll();
    const QString document = BuildHorizontalSlip(*workbook, 3, 3, {}, 4, false, ad);
    QCOMPARE(ad, QStringLiteral("<i>旧</i>"));
    QVERIFY(document.endsWith(QStringLiteral("<hr/><i>旧</i>") + kEnd));
  }

  // The header rows are rendered once and kept while the sheet and layout stay: a call after
  // another sheet or layout must read exactly as the same call on a thread that kept nothing.
  void keptHeadersFollowTheSheetAndLayout() {
    const auto first = examplePayroll();
    const auto second =
        MemorySheet(QStringLiteral("Sheet1"))
            .grid({"部门|姓名|邮箱|实发", "项目||||", "研发|李四|lisi@example.com|#8000",
                   "市场|王五|wangwu@example.com|#7000"})
            .merge(QStringLiteral("A2:B2"))
            .workbook();
    // The calls repeat a setup and switch book, first data row, employee row, e-mail column,
    // showEmail and layout between calls, including returns to earlier setups.
    struct Call {
      const SpreadsheetInstance *book;
      int firstDataRow, row, emailColumn;
      bool showEmail, vertical;
    };
    const Call calls[] = {
        {first.get(), 3, 3, 4, false, false},  {first.get(), 3, 3, 4, false, false},
        {first.get(), 3, 3, 4, true, false},   {first.get(), 2, 3, 4, false, false},
        {second.get(), 3, 3, 3, false, false}, {second.get(), 3, 4, 3, false, false},
        {second.get(), 3, 4, 1, false, false}, {first.get(), 3, 3, 4, false, false},
        {first.get(), 3, 3, 4, false, true},   {first.get(), 3, 3, 4, true, true},
        {second.get(), 3, 4, 3, false, true},  {second.get(), 2, 4, 3, false, true},
        {first.get(), 3, 3, 4, false, true},
    };
    auto build = [](const Call &c) {
      return c.vertical ? BuildVerticalSlip(*c.book, c.firstDataRow, c.row, {}, c.emailColumn,
                                            c.showEmail, QString())
                        : BuildHorizontalSlip(*c.book, c.firstDataRow, c.row, {}, c.emailColumn,
                                              c.showEmail, QString());
    };
    for (const Call &call : calls) {
      QString fresh;
      // Each call runs first on a fresh thread, whose result is the reference. The same call on
      // this thread, made after all earlier calls, must equal it.
      std::thread([&] { fresh = build(call); }).join();
      QCOMPARE(build(call), fresh);
    }
  }
};

QTEST_GUILESS_MAIN(TestPayslipBuilder)
#include "tst_payslipbuilder.moc"
