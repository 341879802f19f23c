// The clear style in a real browser engine: Debian's chromium, headless, lays each payslip out
// 360 pixels wide (a phone) and 1024 wide. A page that holds the payslip in a frame of that width
// measures it (lines per cell, widths) and writes the figures into its own DOM, which
// --dump-dom hands back: no DevTools connection. Screenshots stay in payslip-render/ of the
// build folder for people to look at.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "PayrollFixtures.h"
#include "payslip/ClearSlip.h"
#include "support/TestRequirement.h"

using namespace payroll30;

namespace {
QString artefactDir() { return QStringLiteral(KORVANE_BINARY_DIR "/payslip-render"); }

// Lays the document out in a frame `width` pixels wide and reports, per table cell, its text and
// the number of lines it took, and whether the page or the table's own box scrolls sideways.
const char kMeasure[] = R"(<script>
window.addEventListener('load', function () {
  var frame = document.getElementById('slip'), d = frame.contentDocument;
  function lines(el) {
    var r = d.createRange(); r.selectNodeContents(el);
    var rects = r.getClientRects(), tops = [];
    for (var i = 0; i < rects.length; i++) {
      if (rects[i].width < 1) continue;
      var t = Math.round(rects[i].top);
      if (tops.indexOf(t) < 0) tops.push(t);
    }
    return tops.length;
  }
  var box = d.querySelector('div[style*="overflow-x"]');
  var m = {innerWidth: d.defaultView.innerWidth, scrollWidth: d.documentElement.scrollWidth,
           boxScrollWidth: box ? box.scrollWidth : 0, boxClientWidth: box ? box.clientWidth : 0,
           cells: []};
  d.querySelectorAll('th,td').forEach(function (c) {
    m.cells.push({tag: c.tagName, text: c.textContent.trim(), lines: lines(c),
                  align: d.defaultView.getComputedStyle(c).textAlign});
  });
  var pre = document.createElement('pre'); pre.id = 'measure';
  pre.textContent = JSON.stringify(m); document.body.appendChild(pre);
});
</script>)";

class Chromium {
 public:
  static QString missing() {
    if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
      return QStringLiteral("chromium is not installed (scripts/install-deps installs it)");
    return {};
  }

  // stdout of one headless run on the file, or empty (with a warning) when it failed.
  QByteArray run(const QStringList &arguments, const QString &file) {
    QProcess chromium;
    chromium.start(
        QStringLiteral("chromium"),
        QStringList{QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                    QStringLiteral("--disable-gpu"),
                    QStringLiteral("--disable-background-networking"),
                    QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                    QStringLiteral("--no-first-run"), QStringLiteral("--hide-scrollbars"),
                    QStringLiteral("--user-data-dir=") + profile_.path()} +
            arguments + QStringList{QUrl::fromLocalFile(file).toString()});
    if (!chromium.waitForFinished(90000) || chromium.exitCode() != 0) {
      qWarning("chromium failed: %s", chromium.readAllStandardError().right(2000).constData());
      return {};
    }
    return chromium.readAllStandardOutput();
  }

  QJsonObject measure(const QString &document, int width) {
    const QString page = dir_.filePath(QStringLiteral("measure.html"));
    QFile file(page);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
                              "<body style=\"margin:0\"><iframe id=\"slip\" style=\"width:%1px;"
                              "height:3000px;border:0\" srcdoc=\"%2\"></iframe>")
                   .arg(width)
                   .arg(document.toHtmlEscaped())
                   .toUtf8() +
               kMeasure + "</body></html>");
    file.close();
    const QByteArray dom = run({QStringLiteral("--window-size=1200,800"), "--dump-dom"}, page);
    static const QRegularExpression pre(QStringLiteral("<pre id=\"measure\">(.*)</pre>"));
    const QString json = pre.match(QString::fromUtf8(dom)).captured(1);
    // The DOM dump escapes the markup characters of the text.
    return QJsonDocument::fromJson(QString(json)
                                       .replace(QLatin1String("&quot;"), QLatin1String("\""))
                                       .replace(QLatin1String("&lt;"), QLatin1String("<"))
                                       .replace(QLatin1String("&gt;"), QLatin1String(">"))
                                       .replace(QLatin1String("&amp;"), QLatin1String("&"))
                                       .toUtf8())
        .object();
  }

  bool screenshot(const QString &document, int width, int height, const QString &png) {
    const QString page = dir_.filePath(QStringLiteral("slip.html"));
    QFile file(page);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(document.toUtf8());
    file.close();
    QFile::remove(png);
    run({QStringLiteral("--window-size=%1,%2").arg(width).arg(height),
         QStringLiteral("--screenshot=") + png},
        page);
    return QFile(png).size() > 0;
  }

 private:
  QTemporaryDir dir_;
  QTemporaryDir profile_;
};
}  // namespace

class TestClearRender : public QObject {
  Q_OBJECT

  Payroll sample_;
  Payroll payroll30_;
  std::unique_ptr<Chromium> chromium_;

 private slots:
  void initTestCase() {
    sample_ = OpenPayroll(SamplePayrollPath());
    payroll30_ = OpenPayroll(Payroll30Path());
    QVERIFY(QDir().mkpath(artefactDir()));
  }

  void render_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("sample");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<int>("width");
    for (int width : {360, 1024}) {
      for (bool vertical : {false, true}) {
        const QString orientation =
            vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal");
        const QString size = QString::number(width);
        QTest::newRow(qPrintable("sample " + orientation + " " + size))
            << "clear-sample-" + orientation + "-" + size << true << 3 << vertical << width;
        QTest::newRow(qPrintable("payroll30 " + orientation + " " + size))
            << "clear-payroll30-" + orientation + "-" + size << false << kLiNa << vertical << width;
      }
    }
  }
  void render() {
    KORVANE_REQUIRE(Chromium::missing());
    if (!chromium_) chromium_ = std::make_unique<Chromium>();
    QFETCH(QString, name);
    QFETCH(bool, sample);
    QFETCH(int, row);
    QFETCH(bool, vertical);
    QFETCH(int, width);
    const Payroll &p = sample ? sample_ : payroll30_;
    const QStringList footer = {QStringLiteral("人事部"),
                                QStringLiteral("如对工资有疑问，请在三日内联系人事部。")};
    const QString document = vertical
                                 ? BuildClearVerticalSlip(*p.excel, p.firstDataRow, row, footer,
                                                          p.emailColumn, false, QString())
                                 : BuildClearHorizontalSlip(*p.excel, p.firstDataRow, row, footer,
                                                            p.emailColumn, false, QString());
    QVERIFY(chromium_->screenshot(document, width, vertical ? 1500 : 600,
                                  artefactDir() + "/" + name + ".png"));

    const QJsonObject m = chromium_->measure(document, width);
    QVERIFY2(!m.isEmpty(), "no measurements came back from chromium");
    QCOMPARE(m.value("innerWidth").toInt(), width);
    // The page never scrolls sideways; a wide table scrolls inside its own box.
    QVERIFY2(m.value("scrollWidth").toInt() <= width,
             qPrintable(QStringLiteral("page %1 px wide").arg(m.value("scrollWidth").toInt())));
    if (!vertical && !sample && width == 360)
      QVERIFY(m.value("boxScrollWidth").toInt() > m.value("boxClientWidth").toInt());

    const QJsonArray cells = m.value("cells").toArray();
    QVERIFY(cells.size() > 20);
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    for (const QJsonValue &value : cells) {
      const QJsonObject cell = value.toObject();
      const QString text = cell.value("text").toString();
      const int lines = cell.value("lines").toInt();
      const QString where = text + QStringLiteral(": %1 lines").arg(lines);
      const qsizetype characters = text.size();
      // Never a character per line: at least four on every line of a cell.
      QVERIFY2(lines <= 1 || characters >= 4 * lines, qPrintable(where));
      if (number.match(text).hasMatch()) {
        QVERIFY2(lines == 1, qPrintable(where));
        // Amounts are numbers in the sheet; the long digit strings (card, account) are texts.
        if (characters <= 10) QCOMPARE(cell.value("align").toString(), QStringLiteral("right"));
      }
      // The table's short texts stay on one line; the card's labels take two at the most.
      if (!vertical && characters <= 16) QVERIFY2(lines <= 1, qPrintable(where));
      if (vertical && cell.value("tag").toString() == QLatin1String("TH"))
        QVERIFY2(lines <= 2, qPrintable(where));
    }
  }
};

QTEST_GUILESS_MAIN(TestClearRender)
#include "tst_clearrender.moc"
