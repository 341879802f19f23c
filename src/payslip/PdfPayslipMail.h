#pragma once

#include <QByteArray>
#include <QString>

class MimeMessage;

// 以PDF附件发送: the mail carries the mail text (or a short default) and the line on how the
// password is formed; the payslip travels as an encrypted PDF named after the subject.
struct PdfPayslipMail {
  QString bodyHtml;
  QString attachmentName;
  QByteArray pdf;  // encrypted
};

// The subject with ".pdf": characters that no file name may hold become "_"; an empty subject
// gives "工资条.pdf".
QString PdfAttachmentName(const QString &subject);
// The body: the mail text (HTML, e.g. PlainTextToHtml of MailTextTemplate::render) or
// "您好，附件是您的工资条，请查收。" when it is empty, then the password hint.
QString PdfMailBody(const QString &mailTextHtml, const QString &passwordHint);

// The payslip document as an encrypted PDF with its mail body; false with a reason when it
// cannot be laid out or encrypted (an empty password included).
bool BuildPdfPayslipMail(const QString &document, const QString &password, const QString &subject,
                         const QString &mailTextHtml, const QString &passwordHint,
                         PdfPayslipMail &mail, QString &errorText);

// Sets the message's body (HTML, UTF-8) and its one attachment; subject, sender and
// recipients stay as they are.
void SetPdfPayslipMail(MimeMessage &message, const PdfPayslipMail &mail);
