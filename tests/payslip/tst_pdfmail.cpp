// A payslip mail as the employee gets it, taken apart after it went through SMTP (the aiosmtpd
// fixture) with Python's email package: as an encrypted PDF attachment, and inline with the mail
// text above it. The masked numbers appear nowhere in full, neither in the mail nor in the PDF;
// the hidden zero items are absent; the PDF opens with the password and only with it; the mail
// says how the password is formed and never holds it.
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include "PayrollFixtures.h"
#include "PdfTools.h"
#include "data/Clock.h"
#include "payslip/MailText.h"
#include "payslip/PdfPassword.h"
#include "payslip/PdfPayslipMail.h"
#include "payslip/SlipContent.h"
#include "payslip/SlipDocument.h"
#include "sending/MimeMessage.h"
#include "sending/SmtpClient.h"
#include "support/MimeParts.h"
#include "support/SmtpTestServer.h"
#include "support/TestRequirement.h"

using namespace payroll30;

namespace {
const QString kSubject = QStringLiteral("2026年11月工资条");
// Each {{header}} placeholder is replaced from the employee's row. Two of them name columns that
// get masked.
const QString kMailText = QStringLiteral(
    "{{姓名}}您好：\n以下是您2026年11月的工资条。\n证件号码：{{身份证号}}，工资卡：{{银行卡号}}");
// What must never travel in full.
const QStringList kSecrets = {kZhangWeiId, kZhangWeiCard, QStringLiteral("310100123456")};
// Columns whose value in 张伟's row is zero or empty.
const QStringList kHiddenItems = {QStringLiteral("加班费"),   QStringLiteral("高温津贴"),
                                  QStringLiteral("夜班津贴"), QStringLiteral("事假"),
                                  QStringLiteral("病假"),     QStringLiteral("签收")};
}  // namespace

// Opens the 30-column payroll once and shares one format across both tests. Because the PDF and
// the mail text read the same content settings, masking and hiding agree between them.
class TestPdfMail : public QObject {
  Q_OBJECT

  Payroll payroll_;
  // Set in initTestCase: the Clear style, zero or empty items hidden, and the suggested columns
  // masked.
  SlipFormat format_;
  // Holds the parts saved by MimeParts and the decrypted copies made by qpdf.
  QTemporaryDir dir_;

  // Builds 张伟's payslip with the 人事部 footer, the e-mail hidden and no ad. Only the orientation
  // varies.
  QString payslip(bool vertical) const {
    return BuildSlipDocument(*payroll_.excel, payroll_.firstDataRow, kZhangWei,
                             {QStringLiteral("人事部")}, payroll_.emailColumn, false, QString(),
                             vertical, format_);
  }

  // The message through SMTP and back, taken apart.
  QJsonObject sendAndTakeApart(const MimeMessage &message) {
    // Returns an empty object on any failure: the server not starting, the send failing, or
    // anything other than exactly one received message. Tests detect this with isEmpty().
    SmtpTestServer server;
    if (!server.start()) return {};
    Clock clock;
    SmtpClient client(clock);
    client.Host = server.host();
    client.Port = server.port();
    QString errorText;
    if (!client.send(message, errorText)) {
      qWarning("%s", qPrintable(errorText));
      return {};
    }
    const QList<QJsonObject> received = server.received();
    if (received.size() != 1) return {};
    return MimeParts(server.rawMessage(received.first()), dir_.path());
  }

  // Builds the headers shared by both tests. Callers add the body, or the attachment through
  // SetPdfPayslipMail.
  MimeMessage message() const {
    MimeMessage m;
    m.Subject = kSubject;
    m.From = QStringLiteral("hr@example.com");
    m.setRecipientsText(QStringLiteral("zhangwei@example.com"));
    return m;
  }

 private slots:
  void initTestCase() {
    payroll_ = OpenPayroll(Payroll30Path());
    format_.style = SlipStyle::Clear;
    format_.content.hideEmpty = true;
    format_.content.maskColumns =
        SuggestMaskColumns(*payroll_.excel, payroll_.firstDataRow, payroll_.emailColumn);
    // The later masking checks rely on exactly these three columns being suggested, in this order.
    QCOMPARE(format_.content.maskColumns, (QList<int>{kIdColumn, kCardColumn, kFundColumn}));
  }

  void pdfAttachment_data() {
    QTest::addColumn<bool>("vertical");
    QTest::newRow("horizontal") << false;
    QTest::newRow("vertical") << true;
  }
  void pdfAttachment() {
    KORVANE_REQUIRE(MissingPdfTools());
    QFETCH(bool, vertical);
    const PdfPasswordRule rule{kIdColumn, 6, {}};
    QString password, problem;
    QVERIFY(
        PdfPasswordOf(*payroll_.excel, payroll_.firstDataRow, kZhangWei, rule, password, problem));
    const MailTextTemplate mailText(kMailText, *payroll_.excel, payroll_.firstDataRow);
    // The password's column is withheld from the mail text: the mail must not give it away.
    const QString text =
        mailText.render(*payroll_.excel, kZhangWei, format_.content, {rule.column});
    PdfPayslipMail pdfMail;
    QString errorText;
    QVERIFY2(BuildPdfPayslipMail(payslip(vertical), password, kSubject, PlainTextToHtml(text),
                                 PdfPasswordHint(*payroll_.excel, payroll_.firstDataRow, rule),
                                 pdfMail, errorText),
             qPrintable(errorText));
    MimeMessage mail = message();
    SetPdfPayslipMail(mail, pdfMail);
    const QJsonObject parts = sendAndTakeApart(mail);
    QVERIFY(!parts.isEmpty());
    // Python's email parser must report no structural defects in the message.
    QCOMPARE(parts.value("defects").toArray().size(), 0);

    const QJsonArray list = parts.value("parts").toArray();
    QCOMPARE(list.size(), 2);
    const QString body = list[0].toObject().value("text").toString();
    // The newline of the template becomes <br> through PlainTextToHtml.
    QVERIFY2(body.contains(QStringLiteral("张伟您好：<br>以下是您2026年11月的工资条。")),
             qPrintable(body));
    QVERIFY(
        body.contains(QStringLiteral("证件号码：******************，工资卡：622************0123")));
    QVERIFY(body.contains(QStringLiteral("附件为加密PDF，密码为您身份证号的后6位。")));
    QVERIFY(!body.contains(password));

    const QJsonObject file = list[1].toObject();
    QCOMPARE(file.value("content_type").toString(), QStringLiteral("application/pdf"));
    // The file name is checked plainly and after RFC 2047 and RFC 2231 decoding, so a mail client
    // using either encoding gets the same Chinese name.
    QCOMPARE(file.value("filename").toString(), kSubject + QStringLiteral(".pdf"));
    QCOMPARE(file.value("filename_rfc2047").toString(), kSubject + QStringLiteral(".pdf"));
    QCOMPARE(file.value("filename_rfc2231").toString(), kSubject + QStringLiteral(".pdf"));

    const QString attachment = file.value("saved").toString();
    const QString opened = dir_.filePath(QStringLiteral("opened.pdf"));
    QCOMPARE(
        RunTool(QStringLiteral("qpdf"), {"--decrypt", "--password=" + password, attachment, opened})
            .exitCode,
        0);
    // Without a password, qpdf refuses with exit code 2. A separate output name keeps this attempt
    // from touching the decrypted copy.
    QCOMPARE(RunTool(QStringLiteral("qpdf"), {"--decrypt", attachment, opened + "x"}).exitCode, 2);
    const QString pdfText = PdfText(opened);
    QVERIFY2(pdfText.contains(kZhangWeiNet), qPrintable(pdfText));
    // Inside the PDF the ID also keeps only its first 3 and last 4 characters.
    QVERIFY(pdfText.contains(QStringLiteral("110***********1234")));
    for (const QString &secret : kSecrets) {
      QVERIFY2(!pdfText.contains(secret), qPrintable(secret));
      QVERIFY2(!body.contains(secret), qPrintable(secret));
    }
    // hideEmpty removes the zero or empty items' headers. A non-zero item such as 基本工资 must stay,
    // so an empty table cannot pass.
    for (const QString &item : kHiddenItems) QVERIFY2(!pdfText.contains(item), qPrintable(item));
    QVERIFY(pdfText.contains(QStringLiteral("基本工资")));
  }

  // The mail text is placed above the payslip in a single HTML part. No column is withheld here,
  // so the ID appears masked rather than fully starred.
  void inlineWithMailText() {
    const MailTextTemplate mailText(kMailText, *payroll_.excel, payroll_.firstDataRow);
    const QString text = mailText.render(*payroll_.excel, kZhangWei, format_.content);
    MimeMessage mail = message();
    mail.ContentType = QStringLiteral("text/html");
    mail.Body = {PutMailTextAbove(payslip(true), PlainTextToHtml(text))};
    const QJsonObject parts = sendAndTakeApart(mail);
    QVERIFY(!parts.isEmpty());
    const QJsonArray list = parts.value("parts").toArray();
    QCOMPARE(list.size(), 1);
    const QString body = list[0].toObject().value("text").toString();
    QVERIFY(
        body.contains(QStringLiteral("证件号码：110***********1234，工资卡：622************0123")));
    QVERIFY(body.contains(kZhangWeiNet));
    // Neither the full numbers nor the hidden items may appear anywhere in the inline body.
    for (const QString &secret : kSecrets) QVERIFY2(!body.contains(secret), qPrintable(secret));
    for (const QString &item : kHiddenItems) QVERIFY2(!body.contains(item), qPrintable(item));
  }
};

QTEST_MAIN(TestPdfMail)
#include "tst_pdfmail.moc"
