// Payslips as PDF: laid out without a window by Qt's text document and PDF writer, in both
// styles and orientations, fonts embedded, then encrypted with AES-256 by libqpdf. Read back by
// qpdf and poppler-utils; each PDF and a picture of its first page stay in payslip-render/pdf/
// of the build folder.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

#include "PayrollFixtures.h"
#include "PdfTools.h"
#include "payslip/PayslipPdf.h"
#include "payslip/SlipDocument.h"
#include "support/TestRequirement.h"

using namespace payroll30;

namespace {
QString artefactDir() { return QStringLiteral(KORVANE_BINARY_DIR "/payslip-render/pdf"); }

bool writeFile(const QString &path, const QByteArray &bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
}  // namespace

class TestPayslipPdf : public QObject {
  Q_OBJECT

  Payroll sample_;
  Payroll payroll30_;
  QTemporaryDir dir_;

  QString document(bool sample, bool clear, bool vertical) const {
    const Payroll &p = sample ? sample_ : payroll30_;
    SlipFormat format;
    format.style = clear ? SlipStyle::Clear : SlipStyle::Standard;
    return BuildSlipDocument(*p.excel, p.firstDataRow, sample ? 3 : kZhangWei,
                             {QStringLiteral("人事部")}, p.emailColumn, false, QString(), vertical,
                             format);
  }

 private slots:
  void initTestCase() {
    sample_ = OpenPayroll(SamplePayrollPath());
    payroll30_ = OpenPayroll(Payroll30Path());
    QVERIFY(QDir().mkpath(artefactDir()));
    QVERIFY(PdfRenderingProblem().isEmpty());
  }

  void layout_data() {
    QTest::addColumn<bool>("sample");
    QTest::addColumn<bool>("clear");
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("net");
    for (bool sample : {true, false})
      for (bool clear : {false, true})
        for (bool vertical : {false, true}) {
          const QString name =
              QStringLiteral("%1-%2-%3")
                  .arg(sample ? "sample" : "payroll30", clear ? "clear" : "standard",
                       vertical ? "vertical" : "horizontal");
          QTest::newRow(qPrintable(name)) << sample << clear << vertical << name
                                          << (sample ? QStringLiteral("9721.25") : kZhangWeiNet);
        }
  }
  // Every text of the payslip is in the PDF in a CJK font that travels with it, and the
  // orientation shows: the headers side by side, or one under the other.
  void layout() {
    KORVANE_REQUIRE(MissingPdfTools());
    QFETCH(bool, sample);
    QFETCH(bool, clear);
    QFETCH(bool, vertical);
    QFETCH(QString, name);
    QFETCH(QString, net);
    QByteArray pdf;
    QString errorText;
    QVERIFY2(RenderPayslipPdf(document(sample, clear, vertical), pdf, errorText),
             qPrintable(errorText));
    const QString path = artefactDir() + "/" + name + ".pdf";
    QVERIFY(writeFile(path, pdf));
    RunTool(QStringLiteral("pdftoppm"),
            {"-png", "-r", "60", "-singlefile", path, artefactDir() + "/" + name});

    const QString fonts = RunTool(QStringLiteral("pdffonts"), {path}).output;
    const QStringList fontLines = fonts.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    QVERIFY2(!fontLines.isEmpty(), qPrintable(fonts));
    for (const QString &line : fontLines) {
      QVERIFY2(line.contains(QRegularExpression(QStringLiteral("WenQuanYi|Noto|Zen"))),
               qPrintable(fonts));
      // name, type, encoding, then "emb sub uni": embedded, with a map back to Unicode.
      QVERIFY2(line.contains(QRegularExpression(QStringLiteral("\\s+yes\\s+(yes|no)\\s+yes\\s+"))),
               qPrintable(fonts));
    }

    const QString text = PdfText(path);
    // Long numbers stay whole: the page is wide enough for the table unwrapped.
    const QString number =
        sample ? QStringLiteral("示例科技有限公司2026年11月工资表") : kZhangWeiCard;
    for (const QString &expected :
         {QStringLiteral("张伟"), net, QStringLiteral("人事部"), QStringLiteral("姓名"), number})
      QVERIFY2(text.contains(expected), qPrintable(expected + " not in:\n" + text));
    bool sideBySide = false;
    for (const QString &line : text.split(QLatin1Char('\n')))
      sideBySide |= line.contains(QStringLiteral("工号")) && line.contains(QStringLiteral("姓名"));
    QCOMPARE(sideBySide, !vertical);
  }

  // The 30 columns do not fit A4: the page grows as wide as the table, nothing is cut off.
  void wideTableGetsAWidePage() {
    KORVANE_REQUIRE(MissingPdfTools());
    for (bool clear : {false, true}) {
      QByteArray pdf;
      QString errorText;
      QVERIFY(RenderPayslipPdf(document(false, clear, false), pdf, errorText));
      const QString path = dir_.filePath(QStringLiteral("wide.pdf"));
      QVERIFY(writeFile(path, pdf));
      const QString info = RunTool(QStringLiteral("pdfinfo"), {path}).output;
      const QRegularExpression size(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"));
      const QRegularExpressionMatch m = size.match(info);
      QVERIFY2(m.hasMatch(), qPrintable(info));
      QVERIFY2(m.captured(1).toDouble() > 595, qPrintable(info));
      const QString text = PdfText(path);
      for (const QString &header : {QStringLiteral("序号"), QStringLiteral("实发工资"),
                                    QStringLiteral("公积金账号"), QStringLiteral("签收")})
        QVERIFY2(text.contains(header), qPrintable(header + " not in:\n" + text));
    }
  }

  // qpdf lives in a module of its own: a program that makes no encrypted PDF never loads it.
  void qpdfLoadedOnFirstEncryption() {
    auto qpdfMapped = [] {
      QFile maps(QStringLiteral("/proc/self/maps"));
      return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libqpdf");
    };
    QVERIFY(!qpdfMapped());
    QByteArray encrypted;
    QString errorText;
    QVERIFY(!EncryptPdf(QByteArray("not a pdf"), QStringLiteral("1"), encrypted, errorText));
    QVERIFY(qpdfMapped());
  }

  // AES-256 (revision 6): the right password opens it, none and a wrong one do not.
  void encrypted() {
    KORVANE_REQUIRE(MissingPdfTools());
    QByteArray pdf, encrypted;
    QString errorText;
    QVERIFY(RenderPayslipPdf(document(false, true, true), pdf, errorText));
    QVERIFY2(EncryptPdf(pdf, QStringLiteral("071234"), encrypted, errorText),
             qPrintable(errorText));
    const QString path = artefactDir() + QStringLiteral("/payroll30-clear-vertical-encrypted.pdf");
    QVERIFY(writeFile(path, encrypted));

    const ToolRun show =
        RunTool(QStringLiteral("qpdf"), {"--show-encryption", "--password=071234", path});
    QVERIFY2(show.output.contains(QStringLiteral("R = 6")), qPrintable(show.output));
    QVERIFY2(show.output.contains(QStringLiteral("file encryption method: AESv3")),
             qPrintable(show.output));

    const QString opened = dir_.filePath(QStringLiteral("opened.pdf"));
    QCOMPARE(
        RunTool(QStringLiteral("qpdf"), {"--decrypt", "--password=071234", path, opened}).exitCode,
        0);
    QVERIFY(PdfText(opened).contains(kZhangWeiNet));

    const QString refused = dir_.filePath(QStringLiteral("refused.pdf"));
    for (const QStringList &password : {QStringList{}, QStringList{"--password=123456"}}) {
      const ToolRun run = RunTool(QStringLiteral("qpdf"),
                                  QStringList{"--decrypt"} + password + QStringList{path, refused});
      QCOMPARE(run.exitCode, 2);
      QVERIFY2(run.errors.contains(QStringLiteral("invalid password")), qPrintable(run.errors));
    }
    QCOMPARE(PdfText(path), QStringLiteral("-"));
    QVERIFY(PdfText(path, QStringLiteral("071234")).contains(kZhangWeiNet));
  }

  void emptyPasswordRefused() {
    QByteArray encrypted;
    QString errorText;
    QVERIFY(!EncryptPdf(QByteArray("%PDF-1.4"), QString(), encrypted, errorText));
    QCOMPARE(errorText, QStringLiteral("PDF密码为空，无法加密"));
    QVERIFY(!EncryptPdf(QByteArray("not a pdf"), QStringLiteral("1"), encrypted, errorText));
    QVERIFY2(errorText.startsWith(QStringLiteral("PDF加密失败：")), qPrintable(errorText));
  }

  // A send pass makes its PDFs away from the window's thread, several at once.
  void rendersOnWorkerThreads() {
    KORVANE_REQUIRE(MissingPdfTools());
    const QString html = document(true, true, false);
    QByteArray pdfs[2];
    bool ok[2] = {false, false};
    std::thread first([&] {
      QString e;
      ok[0] = RenderPayslipPdf(html, pdfs[0], e);
    });
    std::thread second([&] {
      QString e;
      ok[1] = RenderPayslipPdf(html, pdfs[1], e);
    });
    first.join();
    second.join();
    for (int i = 0; i < 2; ++i) {
      QVERIFY(ok[i]);
      const QString path = dir_.filePath(QStringLiteral("thread%1.pdf").arg(i));
      QVERIFY(writeFile(path, pdfs[i]));
      QVERIFY(PdfText(path).contains(QStringLiteral("9721.25")));
    }
  }
};

QTEST_MAIN(TestPayslipPdf)
#include "tst_payslippdf.moc"
