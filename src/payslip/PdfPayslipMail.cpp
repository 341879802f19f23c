/*
 * Builds the mail for a payslip sent as an encrypted PDF. BuildPdfPayslipMail renders the payslip
 * document to a plain PDF, encrypts it with the row's password, and fills a PdfPayslipMail with
 * the body HTML and the attachment name. SetPdfPayslipMail then copies that struct onto a
 * MimeMessage. The password is checked first, so nothing is rendered for a row that cannot be
 * encrypted.
 */
#include "PdfPayslipMail.h"

#include "PayslipPdf.h"
#include "sending/MimeMessage.h"
#include "sending/PdfStore.h"

QString PdfAttachmentName(const QString &subject) { return PdfFileName(subject); }

QString PdfMailBody(const QString &mailTextHtml, const QString &passwordHint) {
  const QString text =
      mailTextHtml.isEmpty() ? QStringLiteral("您好，附件是您的工资条，请查收。") : mailTextHtml;
  return QStringLiteral(
             "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
             "<title>工资条</title></head><body style=\"margin:0;padding:0\">"
             "<div style=\"padding:12px;font-family:'Microsoft YaHei','PingFang SC',"
             "'WenQuanYi Micro Hei','Noto Sans CJK SC',Arial,sans-serif;font-size:14px;"
             "line-height:22px;color:#222222\"><div>") +
         text + QStringLiteral("</div><div style=\"margin-top:12px;color:#555555\">") +
         passwordHint.toHtmlEscaped() + QStringLiteral("</div></div></body></html>");
}

bool BuildPdfPayslipMail(const QString &document, const QString &password, const QString &subject,
                         const QString &mailTextHtml, const QString &passwordHint,
                         PdfPayslipMail &mail, QString &errorText) {
  QByteArray plain;
  // This check runs before rendering so that an empty password costs no layout work; mail is left
  // untouched when it fails.
  if (password.isEmpty()) {
    errorText = QStringLiteral("PDF密码为空，无法加密");
    return false;
  }
  if (!RenderPayslipPdf(document, plain, errorText)) return false;
  // Only the encrypted bytes reach mail.pdf, and the plain PDF stays local. The body and
  // attachment name are set only after rendering and encryption have both succeeded.
  if (!EncryptPdf(plain, password, mail.pdf, errorText)) return false;
  mail.bodyHtml = PdfMailBody(mailTextHtml, passwordHint);
  mail.attachmentName = PdfAttachmentName(subject);
  return true;
}

void SetPdfPayslipMail(MimeMessage &message, const PdfPayslipMail &mail) {
  message.ContentType = QStringLiteral("text/html");
  message.CharSet = QStringLiteral("UTF-8");
  message.Body = QStringList{mail.bodyHtml};
  // This assignment replaces any attachments the message already had, so the PDF is its only one.
  message.Attachments = {MimeAttachment{mail.attachmentName, "application/pdf", mail.pdf}};
}
