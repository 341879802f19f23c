// Renders a horizontal and a vertical payslip of the sample workbook in the browser engine of
// the preview and keeps the pictures (payslip-render/*.png in the build folder) for a look; and
// reads back, from the engine's document, cell texts full of markup characters.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "payslip/PayslipBuilder.h"
#include "support/MemorySheet.h"
#include "support/TestPaths.h"
#include "support/TestRequirement.h"
#include "workbook/SheetLayout.h"
#include "workbook/WorkbookAccess.h"

namespace {
QString artefactDir() { return QStringLiteral(KORVANE_BINARY_DIR "/payslip-render"); }

QVariant evaluate(QWebEnginePage *page, const QString &script) {
  QVariant result;
  bool done = false;
  page->runJavaScript(script, [&](const QVariant &value) {
    result = value;
    done = true;
  });
  if (!QTest::qWaitFor([&] { return done; }, 10000)) return {};
  return result;
}

// Share of pixels that are not (nearly) white.
double inkShare(const QImage &image) {
  qint64 ink = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 160) ++ink;
  return static_cast<double>(ink) / (static_cast<double>(image.width()) * image.height());
}
}  // namespace

class TestSlipRender : public QObject {
  Q_OBJECT

  std::unique_ptr<SpreadsheetInstance> excel_;
  int firstDataRow_ = 0;
  int emailColumn_ = 0;

 private slots:
  void initTestCase() {
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
      KORVANE_REQUIRE(QStringLiteral("needs the xcb platform on an X server (xvfb-run)"));
    QString message;
    QVERIFY2(
        OpenWorkbook(SourceDir() + QStringLiteral("/resources/工资表样例.xls"), excel_, message),
        qPrintable(message));
    firstDataRow_ = FindFirstEmailCell(*excel_, emailColumn_);
    QVERIFY(firstDataRow_ > 1);
    QVERIFY(QDir().mkpath(artefactDir()));
  }

  void render_data() {
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("tableRows");
    QTest::newRow("horizontal") << false << "horizontal.png" << firstDataRow_;
    // One table row per worksheet column but the hidden e-mail column.
    QTest::newRow("vertical") << true << "vertical.png" << excel_->usedLastColumn() - 1;
  }
  void render() {
    QFETCH(bool, vertical);
    QFETCH(QString, file);
    QFETCH(int, tableRows);
    const QStringList footer = {QStringLiteral("人事部"),
                                QStringLiteral("如对工资有疑问，请在三日内联系人事部。")};
    const QString noAd;
    const QString document = vertical ? BuildVerticalSlip(*excel_, firstDataRow_, firstDataRow_,
                                                          footer, emailColumn_, false, noAd)
                                      : BuildHorizontalSlip(*excel_, firstDataRow_, firstDataRow_,
                                                            footer, emailColumn_, false, noAd);

    QWebEngineView view;
    view.resize(1100, 700);
    view.show();
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    view.setHtml(document);
    QVERIFY(loaded.wait(20000));
    QVERIFY(loaded.first().first().toBool());

    // The engine read the document as one table with the expected rows and no stray text.
    QCOMPARE(
        evaluate(view.page(), QStringLiteral("document.querySelectorAll('table').length")).toInt(),
        1);
    QCOMPARE(evaluate(view.page(), QStringLiteral("document.querySelector('table').rows.length"))
                 .toInt(),
             tableRows);
    QCOMPARE(evaluate(view.page(), QStringLiteral("document.querySelectorAll('a').length")).toInt(),
             2);
    // The picture covers the table and the footer, not the empty rest of the window.
    const QSize content(
        evaluate(view.page(), QStringLiteral("Math.max(document.querySelector('table')"
                                             ".getBoundingClientRect().right, 320) + 8"))
            .toInt(),
        evaluate(view.page(), QStringLiteral("document.body.getBoundingClientRect().bottom + 8"))
            .toInt());
    QVERIFY(content.width() > 100 && content.height() > 100);

    // Paint until the picture holds the table (the engine paints a few frames late).
    QImage image;
    const bool painted = QTest::qWaitFor(
        [&] {
          image = view.grab(QRect(QPoint(0, 0), content)).toImage();
          return inkShare(image) > 0.01;
        },
        10000);
    QVERIFY2(image.save(artefactDir() + QLatin1Char('/') + file), qPrintable(file));
    QVERIFY2(painted, "the page painted no table");
  }

  // Cell texts show as the cells show them, in the engine that shows and mails the payslips:
  // no tag, entity or comment comes out of a cell, and nothing after it goes missing.
  void markupCharactersShowAsText_data() {
    QTest::addColumn<bool>("vertical");
    QTest::newRow("horizontal") << false;
    QTest::newRow("vertical") << true;
  }
  void markupCharactersShowAsText() {
    QFETCH(bool, vertical);
    const QStringList headers = {QStringLiteral("<!--"), QStringLiteral("绩效<A>"),
                                 QStringLiteral("\"引号\""), QStringLiteral("备注"),
                                 QStringLiteral("邮箱")};
    const QStringList cells = {QStringLiteral("a<b"), QStringLiteral("&copy2024"),
                               QStringLiteral("\"q\" & 'p'"), QStringLiteral("<b>x</b> -->"),
                               QStringLiteral("zhang@example.com")};
    MemorySheet sheet;
    sheet.row(1, headers).row(2, cells);
    auto excel = sheet.workbook();
    const QStringList footer = {QStringLiteral("<b>人事部</b>")};
    const QString noAd;
    const QString document = vertical ? BuildVerticalSlip(*excel, 2, 2, footer, 5, false, noAd)
                                      : BuildHorizontalSlip(*excel, 2, 2, footer, 5, false, noAd);

    QWebEngineView view;
    view.resize(900, 500);
    view.show();
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    view.setHtml(document);
    QVERIFY(loaded.wait(20000));
    QVERIFY(loaded.first().first().toBool());
    // Header cells in document order, employee cells likewise; the footer is still markup.
    const QString th = evaluate(view.page(), QStringLiteral("Array.from(document.querySelectorAll("
                                                            "'th'), c => c.textContent).join('|')"))
                           .toString();
    const QString td = evaluate(view.page(), QStringLiteral("Array.from(document.querySelectorAll("
                                                            "'td'), c => c.textContent).join('|')"))
                           .toString();
    QCOMPARE(th, headers.mid(0, 4).join(QLatin1Char('|')));
    QCOMPARE(td, cells.mid(0, 4).join(QLatin1Char('|')));
    QCOMPARE(
        evaluate(view.page(), QStringLiteral("document.querySelectorAll('a b').length")).toInt(),
        1);
  }

  void cleanupTestCase() { QuitWorkbookApp(excel_); }
};

int main(int argc, char *argv[]) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  TestSlipRender test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_sliprender.moc"
