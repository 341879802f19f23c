/*
 * Does the per-row mail work of a conversion. The constructor prepares the mail-text template and
 * the PDF password hint once, and each row then calls storedDocument, passwordProblem or pdfMail,
 * which share mailTextHtml.
 */
#include "SlipMailBuilder.h"

#include "PdfPassword.h"
#include "PdfPayslipMail.h"
#include "sending/PdfStore.h"

SlipMailBuilder::SlipMailBuilder(const SpreadsheetInstance &excel, int firstDataRowNumber,
                                 const SlipOptions &options)
    : excel_(excel), firstDataRowNumber_(firstDataRowNumber), options_(options) {
  // mailText_ stays empty when no mail text was chosen, and mailTextHtml and storedDocument test
  // that emptiness.
  if (!options_.mailText.isEmpty())
    mailText_ = MailTextTemplate(options_.mailText, excel_, firstDataRowNumber_);
  if (options_.pdf) passwordHint_ = PdfPasswordHint(excel_, firstDataRowNumber_, options_.password);
}

QString SlipMailBuilder::mailTextHtml(int row) const {
  if (mailText_.isEmpty()) return {};
  // The mail must not give away what opens the PDF.
  QList<int> withheld;
  // A fixed password (column 0) is not in the sheet, so nothing is withheld for it.
  if (options_.pdf && options_.password.column > 0) withheld << options_.password.column;
  return PlainTextToHtml(mailText_.render(excel_, row, options_.format.content, withheld));
}

QString SlipMailBuilder::storedDocument(const QString &document, int row) const {
  // A PDF payslip is stored as the bare document, because the mail text goes into the mail body
  // built by pdfMail.
  if (options_.pdf || mailText_.isEmpty()) return document;
  return PutMailTextAbove(document, mailTextHtml(row));
}

QString SlipMailBuilder::passwordProblem(int row) const {
  if (!options_.pdf) return {};
  return PdfPasswordProblem(excel_, firstDataRowNumber_, row, options_.password);
}

bool SlipMailBuilder::pdfMail(const QString &document, int row, StoredPdfMail &mail,
                              QString &errorText) const {
  QString password;
  // On failure the error comes from PdfPasswordOf and mail is left untouched.
  if (!PdfPasswordOf(excel_, firstDataRowNumber_, row, options_.password, password, errorText))
    return false;
  PdfPayslipMail built;
  // The attachment is named when the mail is sent, after the subject of that day.
  if (!BuildPdfPayslipMail(document, password, QString(), mailTextHtml(row), passwordHint_, built,
                           errorText))
    return false;
  // Only the body and the PDF are filled here; the attachment name is set later.
  mail.bodyHtml = built.bodyHtml;
  mail.pdf = built.pdf;
  return true;
}
