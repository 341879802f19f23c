// korvane-cli convert with the payslip options, and the PDF mails of such a batch through send
// to the SMTP fixture: what the batch holds is what the core builds for the options; a sent mail
// taken apart opens with its password and only with it, carries no masked number in full and
// none of the hidden items; Mass.ini keeps the options but never a password.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include "PayrollFixtures.h"
#include "PdfTools.h"
#include "data/Data.h"
#include "payslip/MailText.h"
#include "payslip/SlipDocument.h"
#include "payslip/SlipOptionsIni.h"
#include "sending/IniDocument.h"
#include "sending/MassIni.h"
#include "support/CliRun.h"
#include "support/MimeParts.h"
#include "support/SmtpTestServer.h"
#include "support/TestRequirement.h"

using namespace payroll30;

// Lets QTest::addColumn<SlipOptions> hold the struct as test data.
Q_DECLARE_METATYPE(SlipOptions)

namespace {
// The ID placeholder shows that the mail text is rendered with the masking options applied.
const QString kMailText =
    QStringLiteral("{{姓名}}您好：\n以下是您的工资条。证件号码：{{身份证号}}");
// 张伟's full ID, card and fund-account values; none may appear once those columns are masked.
const QStringList kSecrets = {kZhangWeiId, kZhangWeiCard, QStringLiteral("310100123456")};
// 张伟's items that are empty or zero, which --hide-empty must remove.
const QStringList kHiddenItems = {QStringLiteral("加班费"),   QStringLiteral("高温津贴"),
                                  QStringLiteral("夜班津贴"), QStringLiteral("事假"),
                                  QStringLiteral("病假"),     QStringLiteral("签收")};

// Returns an empty array when the file cannot be opened.
QByteArray readFile(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A temporary program folder for each test; it is removed, with everything convert wrote into it,
// when the object goes away.
struct Folder {
  QTemporaryDir dir;
  // Ends in a slash because file names are appended to it directly.
  QString path() const { return dir.path() + QLatin1Char('/'); }

  CliRun convert(const QString &workbook, const QStringList &options,
                 const QByteArray &input = {}) const {
    // Runs korvane-cli convert into this folder, feeding input to the process's standard input.
    return RunCli(QStringList{"convert", workbook, "--folder", path()} + options, input);
  }
  // Writes kMailText as UTF-8 and returns the file's path, for use with --mail-text.
  QString mailTextFile() const {
    const QString file = path() + QStringLiteral("mailtext.txt");
    QFile out(file);
    if (out.open(QIODevice::WriteOnly)) out.write(kMailText.toUtf8());
    return file;
  }
  // One column of the batch, in batch order.
  QStringList column(const QString &sql) const {
    // Opens its own connection on the folder's payslip database, separate from the CLI process.
    DbConnection connection;
    connection.setDatabasePath(PayslipDatabasePath(path()));
    DbQuery query(connection);
    QString error;
    QStringList values;
    // A failed query becomes a single error entry, so the caller's comparison fails and shows it.
    if (!query.open(sql, error)) return {QStringLiteral("error: ") + error};
    for (; !query.eof(); query.next()) values << query.field(0).toString();
    return values;
  }
  QStringList documents() const {
    return column(QStringLiteral("select html_str from payslip order by payslip_id"));
  }
  // Empty text when Mass.ini was never written.
  QString massIni() const { return QString::fromUtf8(readFile(MassIniPath(path()))); }
};
}  // namespace

class TestSlipOptionsCli : public QObject {
  Q_OBJECT

 private slots:
  // Each option set through convert: the stored payslip of the first employee is the core's
  // document for those options (with the mail text above it), and Mass.ini keeps the options.
  void storedDocumentsFollowTheOptions_data() {
    QTest::addColumn<QString>("workbook");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<SlipOptions>("expected");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    // expected holds the options that the flags must produce and that Mass.ini must read back.
    SlipOptions clear;
    clear.format.style = SlipStyle::Clear;
    SlipOptions hide;
    hide.format.content.hideEmpty = true;
    SlipOptions masked;
    masked.format.content.maskColumns = {kIdColumn, kCardColumn};
    // Starts from clear, so all adds hiding, three masked columns and the mail text to the clear
    // style.
    SlipOptions all = clear;
    all.format.content = {true, {kIdColumn, kCardColumn, kFundColumn}};
    all.mailText = kMailText;
    SlipOptions sampleMasked;
    sampleMasked.format.style = SlipStyle::Clear;
    sampleMasked.format.content = {true, {1}};
    const QString sample = SamplePayrollPath();
    const QString p30 = Payroll30Path();
    // Default options give the standard table markup and the ID in full, with none of the clear
    // style's viewport text.
    QTest::newRow("30 columns, standard")
        << p30 << QStringList() << SlipOptions()
        << QStringList{kZhangWeiId, "加班费", "<table border"} << QStringList{"viewport"};
    QTest::newRow("30 columns, clear")
        << p30 << QStringList{"--style", "clear"} << clear << QStringList{"viewport", kZhangWeiId}
        << QStringList{"<style"};
    QTest::newRow("30 columns, hide empty")
        << p30 << QStringList{"--hide-empty"} << hide << QStringList{"基本工资"} << kHiddenItems;
    // Columns 5 and 6 are kIdColumn and kCardColumn, the values that expected reads back.
    QTest::newRow("30 columns, masked")
        << p30 << QStringList{"--mask-col", "5", "--mask-col", "6"} << masked
        << QStringList{"110***********1234", "622************0123"}
        << QStringList{kZhangWeiId, kZhangWeiCard};
    // The mail text renders {{身份证号}} masked and turns the newline into <br>; no secret or hidden
    // item is left in the first document.
    QTest::newRow("30 columns, everything")
        << p30
        << QStringList{"--style",    "clear", "--hide-empty", "--mask-col", "5", "--mask-col", "6",
                       "--mask-col", "26",    "--mail-text",  "MAILTEXT"}
        << all << QStringList{"张伟您好：<br>以下是您的工资条。证件号码：110***********1234"}
        << kSecrets + kHiddenItems;
    // The sample's column 1 holds the work number A001, which is masked whole as ****.
    QTest::newRow("sample, clear, hide empty, masked")
        << sample << QStringList{"--style", "clear", "--hide-empty", "--mask-col", "1"}
        << sampleMasked << QStringList{"9721.25", "****"} << QStringList{"A001", "加班费"};
  }
  void storedDocumentsFollowTheOptions() {
    QFETCH(QString, workbook);
    QFETCH(QStringList, options);
    QFETCH(SlipOptions, expected);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    Folder folder;
    // The mail-text file can only be written once the folder exists, so its path replaces the
    // MAILTEXT placeholder here.
    options.replaceInStrings(QStringLiteral("MAILTEXT"), folder.mailTextFile());
    const CliRun run = folder.convert(workbook, options);
    QVERIFY2(run.status == 0, qPrintable(run.errText()));

    const Payroll payroll = OpenPayroll(workbook);
    const QStringList documents = folder.documents();
    // payroll30 yields 5 stored rows and the sample 10.
    QCOMPARE(documents.size(), workbook == Payroll30Path() ? 5 : 10);
    // Reference slip for the first data row with an empty footer and no e-mail, which is what
    // convert is expected to store.
    const QString document =
        BuildSlipDocument(*payroll.excel, payroll.firstDataRow, payroll.firstDataRow, {},
                          payroll.emailColumn, false, QString(), false, expected.format);
    // The mail text is rendered for the same row with the content options, so masked columns stay
    // masked. It is then turned into HTML and put above the document.
    const QString mailText =
        expected.mailText.isEmpty()
            ? QString()
            : PlainTextToHtml(
                  MailTextTemplate(expected.mailText, *payroll.excel, payroll.firstDataRow)
                      .render(*payroll.excel, payroll.firstDataRow, expected.format.content));
    QCOMPARE(documents.first(), PutMailTextAbove(document, mailText));
    for (const QString &text : present)
      QVERIFY2(documents.first().contains(text), qPrintable(text));
    for (const QString &text : absent)
      QVERIFY2(!documents.first().contains(text), qPrintable(text));

    // Mass.ini must give back exactly the options given on the command line.
    const SlipOptions stored = SlipOptionsIni::read(folder.path());
    QVERIFY(stored.format.style == expected.format.style);
    QCOMPARE(stored.format.content.hideEmpty, expected.format.content.hideEmpty);
    QCOMPARE(stored.format.content.maskColumns, expected.format.content.maskColumns);
    QCOMPARE(stored.mailText, expected.mailText);
    // Without options, Mass.ini and the database are as they always were.
    if (expected.isDefault()) {
      // When nothing was chosen, no PAYSLIP text is written and no payslip_pdf table is created.
      QVERIFY(!folder.massIni().contains(QStringLiteral("PAYSLIP")));
      QCOMPARE(folder.column(QStringLiteral("select count(*) from sqlite_master where "
                                            "name='payslip_pdf'")),
               QStringList{"0"});
    }
  }

  // The keys of our own in Mass.ini: an installation that never chose anything keeps its file
  // byte for byte; the mail text keeps its lines and backslashes; a password is never written.
  void massIniKeys() {
    Folder folder;
    // The SMTP section and the CRLF line ends must survive untouched.
    const QByteArray before = "[SMTP]\r\nServer=1\r\n";
    QFile file(MassIniPath(folder.path()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(before);
    file.close();
    QString error;
    // Writing default options to a file that never held them must add nothing.
    QVERIFY(SlipOptionsIni::write(folder.path(), SlipOptions(), error));
    QCOMPARE(readFile(MassIniPath(folder.path())), before);

    SlipOptions options;
    // A real newline next to literal backslash sequences such as \n; reading back must tell them
    // apart.
    options.mailText = QStringLiteral("第一行\n目录 C:\\new\\n2");
    options.format.content.maskColumns = {5, 26};
    options.pdf = true;
    // Only the fixed password text is given; it must read back empty and be absent from the file.
    options.password = {0, 0, QStringLiteral("Fix3d-pw")};
    QVERIFY(SlipOptionsIni::write(folder.path(), options, error));
    const SlipOptions back = SlipOptionsIni::read(folder.path());
    QCOMPARE(back.mailText, options.mailText);
    QCOMPARE(back.format.content.maskColumns, options.format.content.maskColumns);
    QVERIFY(back.pdf);
    QCOMPARE(back.password.fixedPassword, QString());
    QVERIFY(folder.massIni().contains(QStringLiteral("Server=1")));
    QVERIFY(!folder.massIni().contains(QStringLiteral("Fix3d-pw")));
    // Back to all off: the keys stay, reading as off.
    QVERIFY(SlipOptionsIni::write(folder.path(), SlipOptions(), error));
    QVERIFY(SlipOptionsIni::read(folder.path()).isDefault());
  }

  // Each row is a combination that convert rejects with exit status 2 as a usage error.
  void badOptionsAreUsageErrors_data() {
    QTest::addColumn<QStringList>("options");
    QTest::newRow("pdf without password") << QStringList{"--pdf"};
    QTest::newRow("password without pdf") << QStringList{"--pdf-password-col", "5"};
    QTest::newRow("both password sources")
        << QStringList{"--pdf", "--pdf-password-col", "5", "--pdf-password-stdin"};
    // --pdf-password-last needs --pdf-password-col.
    QTest::newRow("last without column") << QStringList{"--pdf", "--pdf-password-last", "6"};
    QTest::newRow("unknown style") << QStringList{"--style", "fancy"};
    // Column 31 lies beyond payroll30's columns.
    QTest::newRow("mask beyond the sheet") << QStringList{"--mask-col", "31"};
  }
  void badOptionsAreUsageErrors() {
    QFETCH(QStringList, options);
    Folder folder;
    // pw is supplied on stdin so the stdin-password case fails for its option mix, not for missing
    // input.
    const CliRun run = folder.convert(Payroll30Path(), options, "pw\n");
    QCOMPARE(run.status, 2);
    // Only checks that there is not a full batch of 5; the query may also fail if no database was
    // created.
    QVERIFY(folder.column(QStringLiteral("select count(*) from payslip")) != QStringList{"5"});
  }

  // The PDF batch of payroll30 sent by korvane-cli send to the aiosmtpd fixture.
  void pdfMailsThroughSend() {
    // Needs the PDF tools that MissingPdfTools checks for.
    KORVANE_REQUIRE(MissingPdfTools());
    SmtpTestServer server;
    QVERIFY(server.start());
    Folder folder;
    // An account on the local fixture server with no login, used as --account 1 below.
    QCOMPARE(RunCli({"account", "add", "--folder", folder.path(), "--name", "本机", "--host",
                     server.host(), "--port", QString::number(server.port()), "--from",
                     "hr@example.com", "--no-login"})
                 .status,
             0);
    // Clear style, hidden zero items, the ID, card and fund columns masked, the mail text, and
    // PDFs whose password is the last 6 characters of column 5.
    const QStringList options = {"--style",
                                 "clear",
                                 "--hide-empty",
                                 "--mask-col",
                                 "5",
                                 "--mask-col",
                                 "6",
                                 "--mask-col",
                                 "26",
                                 "--mail-text",
                                 folder.mailTextFile(),
                                 "--pdf",
                                 "--pdf-password-col",
                                 "5",
                                 "--pdf-password-last",
                                 "6"};
    // 李娜 has no ID number: her payslip cannot be encrypted, so it is a finding and stays out.
    const CliRun refused = folder.convert(Payroll30Path(), options);
    // Without --accept-warnings the finding stops the conversion with status 2; the line gives
    // row, name and reason separated by tabs.
    QCOMPARE(refused.status, 2);
    QVERIFY2(refused.errText().contains(
                 QStringLiteral("6\t李娜\t用作PDF密码的第5列（身份证号）为空，无法加密工资条")),
             qPrintable(refused.errText()));
    // With --accept-warnings the row is left out and the summary says so; each of the four other
    // rows gets a PDF.
    const CliRun run = folder.convert(Payroll30Path(), options + QStringList{"--accept-warnings"});
    QVERIFY2(run.status == 0, qPrintable(run.errText()));
    QVERIFY2(
        run.outText().contains(QStringLiteral("用于发送。其中1条数据无法生成PDF密码，不会发送。")),
        qPrintable(run.outText()));
    QCOMPARE(folder.column(QStringLiteral("select f2 from payslip order by payslip_id")),
             (QStringList{"张伟", "王芳", "刘洋", "陈静"}));
    QCOMPARE(folder.column(QStringLiteral("select count(*) from payslip_pdf p join payslip s on "
                                          "s.payslip_id=p.payslip_id")),
             QStringList{"4"});
    // The password source, column 5 and 6 characters, is kept, unlike a fixed password.
    const SlipOptions stored = SlipOptionsIni::read(folder.path());
    QVERIFY(stored.pdf);
    QCOMPARE(stored.password.column, kIdColumn);
    QCOMPARE(stored.password.lastCharacters, 6);

    // The test mail of a PDF batch carries the PDF too.
    const CliRun test = RunCli({"send", "--folder", folder.path(), "--account", "1", "--test-to",
                                "hr@example.com", "--subject", "2026年11月工资条"});
    QVERIFY2(test.status == 0, qPrintable(test.errText() + test.outText()));
    QCOMPARE(server.received().size(), 1);
    QVERIFY(server.rawMessage(server.received().first()).contains("application/pdf"));

    const CliRun send = RunCli({"send", "--folder", folder.path(), "--account", "1", "--interval",
                                "0", "--subject", "2026年11月工资条", "--accept-warnings"});
    QVERIFY2(send.status == 0, qPrintable(send.errText() + send.outText()));
    // mid(1) drops the test mail received above.
    const QList<QJsonObject> received = server.received().mid(1);
    QCOMPARE(received.size(), 4);
    QCOMPARE(received.first().value("rcpt_tos").toArray().first().toString(),
             QStringLiteral("zhangwei@example.com"));

    QTemporaryDir parts;
    const QByteArray raw = server.rawMessage(received.first());
    // Splits the raw message into the text part and the attachment saved under parts.
    const QJsonObject mail = MimeParts(raw, parts.path());
    const QJsonArray list = mail.value("parts").toArray();
    QCOMPARE(list.size(), 2);
    const QString body = list[0].toObject().value("text").toString();
    // In the body the ID placeholder shows stars right after the label, so none of the ID's
    // leading digits appear. The last 6, the password, must not appear either.
    QVERIFY2(body.contains(QStringLiteral("张伟您好：<br>以下是您的工资条。证件号码：*****")),
             qPrintable(body));
    QVERIFY(body.contains(QStringLiteral("附件为加密PDF，密码为您身份证号的后6位。")));
    const QString password = kZhangWeiId.right(6);
    QVERIFY(!body.contains(password));
    const QJsonObject file = list[1].toObject();
    QCOMPARE(file.value("filename").toString(), QStringLiteral("2026年11月工资条.pdf"));

    const QString attachment = file.value("saved").toString();
    const QString opened = parts.filePath(QStringLiteral("opened.pdf"));
    // qpdf exits 0 when the password opens the file and 2 when none is given.
    QCOMPARE(RunTool("qpdf", {"--decrypt", "--password=" + password, attachment, opened}).exitCode,
             0);
    QCOMPARE(RunTool("qpdf", {"--decrypt", attachment, opened + "x"}).exitCode, 2);
    // Without the password PdfText yields only -, so no slip text is readable.
    QCOMPARE(PdfText(attachment), QStringLiteral("-"));
    const QString pdfText = PdfText(opened);
    QVERIFY2(pdfText.contains(kZhangWeiNet), qPrintable(pdfText));
    QVERIFY(pdfText.contains(QStringLiteral("110***********1234")));
    // Checked in the opened PDF, in the body and in the raw message bytes.
    for (const QString &secret : kSecrets) {
      QVERIFY2(!pdfText.contains(secret), qPrintable(secret));
      QVERIFY2(!body.contains(secret), qPrintable(secret));
      QVERIFY2(!raw.contains(secret.toUtf8()), qPrintable(secret));
    }
    for (const QString &item : kHiddenItems) QVERIFY2(!pdfText.contains(item), qPrintable(item));
  }

  // One fixed password for everybody, typed on stdin: it opens the PDF and is stored nowhere.
  void fixedPasswordIsNeverStored() {
    KORVANE_REQUIRE(MissingPdfTools());
    Folder folder;
    const QByteArray secret = "Fix3d-pw";
    const CliRun run =
        folder.convert(SamplePayrollPath(), {"--pdf", "--pdf-password-stdin"}, secret + "\n");
    QVERIFY2(run.status == 0, qPrintable(run.errText()));
    // Mass.ini records that PDFs are attached but not the password, and the database file's bytes
    // do not contain it either.
    QVERIFY(!folder.massIni().contains(QString::fromLatin1(secret)));
    QVERIFY(folder.massIni().contains(QStringLiteral("PdfAttachment=1")));
    QVERIFY(!readFile(PayslipDatabasePath(folder.path())).contains(secret));
    const QStringList pdfs = folder.column(QStringLiteral("select count(*) from payslip_pdf"));
    // One PDF for each of the sample's 10 rows.
    QCOMPARE(pdfs, QStringList{"10"});

    DbConnection connection;
    connection.setDatabasePath(PayslipDatabasePath(folder.path()));
    DbQuery query(connection);
    QString error;
    QVERIFY(query.open(QStringLiteral("select pdf from payslip_pdf order by payslip_id"), error));
    const QString path = folder.path() + QStringLiteral("first.pdf");
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // The first PDF is written to a file so the PDF tools can read it.
    out.write(query.field(0).toByteArray());
    out.close();
    query.close();
    // With the password the net pay 9721.25 is readable; without it PdfText gives only -.
    QVERIFY(PdfText(path, QString::fromLatin1(secret)).contains(QStringLiteral("9721.25")));
    QCOMPARE(PdfText(path), QStringLiteral("-"));
  }
};

QTEST_MAIN(TestSlipOptionsCli)
#include "tst_slipoptionscli.moc"
