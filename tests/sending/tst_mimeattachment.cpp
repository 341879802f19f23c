// Attachments: a message with files is multipart/mixed, the body first; each file's name reaches
// every kind of reader: RFC 2231 for standard ones, an RFC 2047 word for Outlook and QQ Mail.
// Checked against Python's email package.
#include <QCryptographicHash>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include "sending/MimeMessage.h"
#include "support/MimeParts.h"

namespace {
// A fixed date in a fixed UTC+8 offset keeps the rendered Date header the same on every run.
QDateTime aDate() { return QDateTime(QDate(2026, 12, 1), QTime(9, 30), QTimeZone(8 * 3600)); }

MimeMessage payslipMail() {
  MimeMessage message;
  message.ContentType = QStringLiteral("text/html");
  message.Subject = QStringLiteral("2026年11月工资条");
  message.From = QStringLiteral("hr@example.com");
  message.setRecipientsText(QStringLiteral("zhangsan@example.com"));
  message.Body = {QStringLiteral("<p>张三您好，附件是您的工资条。</p>")};
  return message;
}
}  // namespace

class TestMimeAttachment : public QObject {
  Q_OBJECT

 private slots:
  // Without attachments the message is the single part it always was.
  void noAttachmentsOnePart() {
    // No "multipart" appears anywhere, so the body is the top-level text/html part with its UTF-8
    // charset.
    const QByteArray mail = payslipMail().render(aDate());
    QVERIFY(mail.contains("\r\nContent-Type: text/html; charset=UTF-8\r\n"));
    QVERIFY(!mail.contains("multipart"));
  }

  void fileNames_data() {
    QTest::addColumn<QString>("fileName");
    QTest::newRow("ascii") << "payslip.pdf";
    QTest::newRow("chinese") << "2026年11月工资条.pdf";
    // The name of 40 characters outside ASCII is long enough that the RFC 2231 parameter must be
    // split over continuations.
    QTest::newRow("long chinese, in continuations")
        << QStringLiteral("示例科技有限公司") + QString(30, QChar(0x5DE5)) + QStringLiteral(".pdf");
    // Quotes, ';', blanks and '=' are the characters that a parameter value must quote or escape.
    QTest::newRow("quotes, semicolons, blanks") << "a;b \"c\" d=e.pdf";
    QTest::newRow("beyond the BMP") << QString::fromUtf8("工资条😀𠀀.pdf");
  }
  void fileNames() {
    QFETCH(QString, fileName);
    QTemporaryDir dir;
    MimeMessage message = payslipMail();
    // 70000 bytes that vary and include zero and high bytes, large enough to span many encoded
    // lines.
    QByteArray data(70000, '\0');
    for (qsizetype i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
    message.Attachments = {MimeAttachment{fileName, "application/pdf", data}};
    // MimeParts parses the rendered mail into JSON and saves each attachment under dir, with its
    // path under "saved".
    const QJsonObject mail = MimeParts(message.render(aDate()), dir.path());
    QVERIFY(!mail.isEmpty());
    QCOMPARE(mail.value("content_type").toString(), QStringLiteral("multipart/mixed"));
    QCOMPARE(mail.value("defects").toArray().size(), 0);
    // No line of the raw mail may exceed 78 characters, the encoded name included.
    QVERIFY(mail.value("longest_line").toInt() <= 78);

    const QJsonArray parts = mail.value("parts").toArray();
    QCOMPARE(parts.size(), 2);
    const QJsonObject body = parts[0].toObject();
    QCOMPARE(body.value("content_type").toString(), QStringLiteral("text/html"));
    QCOMPARE(body.value("text").toString().trimmed(), message.Body.front());
    const QJsonObject file = parts[1].toObject();
    QCOMPARE(file.value("content_type").toString(), QStringLiteral("application/pdf"));
    QCOMPARE(file.value("defects").toArray().size(), 0);
    // Each way a reader can get the name must give back the original exactly.
    QCOMPARE(file.value("filename").toString(), fileName);
    QCOMPARE(file.value("filename_rfc2047").toString(), fileName);
    QCOMPARE(file.value("filename_rfc2231").toString(), fileName);
    QCOMPARE(file.value("name").toString(), fileName);
    QFile saved(file.value("saved").toString());
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The saved copy must match the input byte for byte.
    QCOMPARE(saved.readAll(), data);
  }

  void clearDropsAttachments() {
    MimeMessage message = payslipMail();
    message.Attachments = {MimeAttachment{QStringLiteral("a.pdf"), "application/pdf", "x"}};
    // clear must empty Attachments as well as the other fields.
    message.clear();
    QVERIFY(message.Attachments.isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestMimeAttachment)
#include "tst_mimeattachment.moc"
