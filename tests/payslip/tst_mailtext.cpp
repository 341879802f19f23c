// The mail text above the payslip, the PDF password rules and hint, the attachment's name and
// the body of a PDF mail, over payroll30.xlsx and small sheets in memory.
#include <QRegularExpression>
#include <QTest>

#include "PayrollFixtures.h"
#include "payslip/MailText.h"
#include "payslip/PayslipPdf.h"
#include "payslip/PdfPassword.h"
#include "payslip/PdfPayslipMail.h"
#include "payslip/SlipDocument.h"
#include "support/MemorySheet.h"

using namespace payroll30;

// Checks the mail text, password and attachment helpers against two payrolls, opened once in
// initTestCase and shared by all test functions.
class TestMailText : public QObject {
  Q_OBJECT

  Payroll sample_;
  // The workbook whose rows kZhangWei, kChenJing and kLiNa index, with its first data row.
  Payroll payroll30_;

 private slots:
  void initTestCase() {
    sample_ = OpenPayroll(SamplePayrollPath());
    payroll30_ = OpenPayroll(Payroll30Path());
  }

  // Each row gives a template, the columns withheld, the expected text for the kZhangWei row and
  // the placeholders reported as unknown.
  void mailText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("withheld");
    QTest::addColumn<QString>("rendered");
    QTest::addColumn<QStringList>("unknown");
    const QList<int> none;
    QTest::newRow("the example") << "{{姓名}}您好，以下是您2026年11月的工资条。" << none
                                 << "张伟您好，以下是您2026年11月的工资条。" << QStringList{};
    // Blanks inside the braces are ignored, and line breaks in the template are kept as they are.
    QTest::newRow("blanks inside the braces, several fields, lines")
        << "{{ 姓名 }}（{{部门}}）：\n实发{{实发工资}}元" << none
        << "张伟（财务部）：\n实发9872.2元" << QStringList{};
    // A column under a group header is found by its own header, 基本工资.
    QTest::newRow("header of a column under a group")
        << "基本{{基本工资}}" << none << "基本8500" << QStringList{};
    // Unknown placeholders, the empty one included, are left as typed and reported in order of
    // appearance. Single braces are no placeholder at all.
    QTest::newRow("unknown fields stay as typed")
        << "{{部门经理}}、{{}}、{{应发工资}}、{姓名}" << none
        << "{{部门经理}}、{{}}、{{应发工资}}、{姓名}"
        << QStringList{"{{部门经理}}", "{{}}", "{{应发工资}}"};
    // mailText() masks kIdColumn, so its value is rendered masked.
    QTest::newRow("a masked column stays masked")
        << "身份证号{{身份证号}}" << none << "身份证号110***********1234" << QStringList{};
    // Withholding the column that serves as the PDF password turns every character into an
    // asterisk, even though the same column is also in the mask list.
    QTest::newRow("the password column is withheld")
        << "卡号{{银行卡号}}，证件{{身份证号}}" << QList<int>{kIdColumn}
        << "卡号6222021234567890123，证件******************" << QStringList{};
    // Markup in the template passes through untouched; escaping is the separate step
    // PlainTextToHtml.
    QTest::newRow("markup is text") << "<b>{{姓名}}</b>" << none << "<b>张伟</b>" << QStringList{};
  }
  void mailText() {
    QFETCH(QString, text);
    QFETCH(QList<int>, withheld);
    QFETCH(QString, rendered);
    QFETCH(QStringList, unknown);
    // The template is read against the header rows above firstDataRow and then rendered for one
    // employee row.
    const MailTextTemplate mailText(text, *payroll30_.excel, payroll30_.firstDataRow);
    SlipContentOptions content;
    content.maskColumns = {kIdColumn};
    QCOMPARE(mailText.render(*payroll30_.excel, kZhangWei, content, withheld), rendered);
    QCOMPARE(mailText.unknownFields(), unknown);
  }

  void mailTextAbovePayslip() {
    // A default template and one holding only blanks and line ends both count as empty.
    QVERIFY(MailTextTemplate().isEmpty());
    QVERIFY(MailTextTemplate(QStringLiteral(" \r\n "), *payroll30_.excel, 4).isEmpty());
    // CRLF and LF each become one <br>, and <, > and & are escaped.
    QCOMPARE(PlainTextToHtml(QStringLiteral("<b>张伟</b> & 您好\r\n第二行\n第三行")),
             QStringLiteral("&lt;b&gt;张伟&lt;/b&gt; &amp; 您好<br>第二行<br>第三行"));
    const QString document =
        BuildSlipDocument(*sample_.excel, 3, 3, {}, 13, false, QString(), false, SlipFormat());
    // An empty mail text returns the document unchanged.
    QCOMPARE(PutMailTextAbove(document, QString()), document);
    const QString withText = PutMailTextAbove(document, QStringLiteral("张伟您好"));
    // The text is placed in a div right at the start of body, before the payslip table.
    QVERIFY(withText.startsWith(kHorizontalHeadWithoutTable()));
    QVERIFY(withText.contains(QStringLiteral("张伟您好</div><table border=\"1\">")));
    SlipFormat clearStyle;
    clearStyle.style = SlipStyle::Clear;
    const QString clear =
        BuildSlipDocument(*sample_.excel, 3, 3, {}, 13, false, QString(), true, clearStyle);
    // In the Clear style the body tag may carry attributes, hence a pattern instead of a fixed
    // prefix.
    QVERIFY(
        PutMailTextAbove(clear, QStringLiteral("张伟您好"))
            .contains(QRegularExpression(QStringLiteral("<body[^>]*><div[^>]*>张伟您好</div>"))));
  }

  // Each row gives a rule (column, last N characters, fixed text), the expected password, the
  // problem (empty on success) and the hint shown to the recipient.
  void pdfPassword_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("last");
    QTest::addColumn<QString>("fixed");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("hint");
    QTest::newRow("last six of the ID number") << kZhangWei << kIdColumn << 6 << ""
                                               << "071234"
                                               << ""
                                               << "附件为加密PDF，密码为您身份证号的后6位。";
    QTest::newRow("ending in X") << kChenJing << kIdColumn << 6 << ""
                                 << "07123X"
                                 << ""
                                 << "附件为加密PDF，密码为您身份证号的后6位。";
    // A count of 0 takes the whole cell, here E0001.
    QTest::newRow("the whole cell") << kZhangWei << 2 << 0 << ""
                                    << "E0001"
                                    << ""
                                    << "附件为加密PDF，密码为您工号。";
    // Column 0 means the fixed password is used, and the hint says no more than that it was sent
    // separately.
    QTest::newRow("fixed") << kZhangWei << 0 << 0 << "hr2026"
                           << "hr2026"
                           << ""
                           << "附件为加密PDF，打开密码已另行通知。";
    QTest::newRow("empty cell") << kLiNa << kIdColumn << 6 << ""
                                << ""
                                << "用作PDF密码的第5列（身份证号）为空，无法加密工资条"
                                << "附件为加密PDF，密码为您身份证号的后6位。";
    // A cell shorter than N is refused, not used whole; the problem names the column number and
    // header.
    QTest::newRow("shorter than N") << kZhangWei << 2 << 6 << ""
                                    << ""
                                    << "用作PDF密码的第2列（工号）不足6位，无法加密工资条"
                                    << "附件为加密PDF，密码为您工号的后6位。";
    QTest::newRow("empty fixed password") << kZhangWei << 0 << 0 << ""
                                          << ""
                                          << "PDF密码为空，无法加密工资条"
                                          << "附件为加密PDF，打开密码已另行通知。";
  }
  void pdfPassword() {
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, last);
    QFETCH(QString, fixed);
    QFETCH(QString, password);
    QFETCH(QString, problem);
    QFETCH(QString, hint);
    const PdfPasswordRule rule{column, last, fixed};
    QString got, why;
    // The returned bool must match an empty problem, and PdfPasswordProblem must give the same
    // text. 4 is the first data row.
    QCOMPARE(PdfPasswordOf(*payroll30_.excel, 4, row, rule, got, why), problem.isEmpty());
    QCOMPARE(got, password);
    QCOMPARE(why, problem);
    QCOMPARE(PdfPasswordProblem(*payroll30_.excel, 4, row, rule), problem);
    // The hint takes no row, so it is the same for every employee.
    QCOMPARE(PdfPasswordHint(*payroll30_.excel, 4, rule), hint);
  }

  // An ID number typed into a number cell has lost its last digits in the workbook.
  void pdfPasswordFromALongNumber() {
    const auto workbook =
        MemorySheet().grid({"姓名|身份证号|邮箱", "张三|#110101199003071234|z@x.cn"}).workbook();
    QString password, problem;
    QVERIFY(!PdfPasswordOf(*workbook, 2, 2, PdfPasswordRule{2, 6, {}}, password, problem));
    QVERIFY2(problem.contains(QStringLiteral("超过15位")), qPrintable(problem));
    QVERIFY(password.isEmpty());
  }

  void attachmentName_data() {
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("name");
    QTest::newRow("subject") << "2026年11月工资条"
                             << "2026年11月工资条.pdf";
    // Each of / : " < | > * ? becomes an underscore and the outer blanks are trimmed, as in
    // 11/2026: becoming 11_2026_.
    QTest::newRow("characters no file name may hold") << " 工资条 11/2026: \"张三\" <a|b>*? "
                                                      << "工资条 11_2026_ _张三_ _a_b___.pdf";
    // An empty subject falls back to 工资条.pdf.
    QTest::newRow("empty") << ""
                           << "工资条.pdf";
  }
  void attachmentName() {
    QFETCH(QString, subject);
    QFETCH(QString, name);
    QCOMPARE(PdfAttachmentName(subject), name);
  }

  // The password hint goes into the body escaped; an empty mail text gives the default.
  void pdfMailBody() {
    const QString body = PdfMailBody(QString(), QStringLiteral("附件为加密PDF，密码为您<工号>。"));
    QVERIFY(body.contains(QStringLiteral("您好，附件是您的工资条，请查收。")));
    QVERIFY(body.contains(QStringLiteral("密码为您&lt;工号&gt;。")));
    // A given mail text shows in the body, here with an empty hint.
    QVERIFY(
        PdfMailBody(QStringLiteral("张伟您好"), QString()).contains(QStringLiteral("张伟您好")));
  }

  // Without a QGuiApplication (this test runs a QCoreApplication) no PDF is made, with a reason.
  void noPdfWithoutGuiApplication() {
    QByteArray pdf;
    QString errorText;
    QVERIFY(!RenderPayslipPdf(QStringLiteral("<p>工资条</p>"), pdf, errorText));
    // The reason is exactly the shared PdfRenderingProblem text.
    QCOMPARE(errorText, PdfRenderingProblem());
    QVERIFY(errorText.contains(QStringLiteral("QGuiApplication")));
  }

 private:
  // Start of a horizontal payslip up to the opening of the mail-text div, since that div must be
  // the first thing in body.
  static QString kHorizontalHeadWithoutTable() {
    return QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>工资条</title></head><body>"
        "<div");
  }
};

QTEST_GUILESS_MAIN(TestMailText)
#include "tst_mailtext.moc"
