#pragma once

#include <QString>

#include "MailText.h"
#include "SlipOptions.h"

class SpreadsheetInstance;
struct StoredPdfMail;

// What a payslip row becomes under the user's payslip options, beside its document: the HTML
// kept in the batch (the document, with the mail text above it when the payslip travels inline)
// and, for 以PDF附件发送, the mail with the encrypted PDF. One per conversion; the mail text and
// the password hint are worked out once.
class SlipMailBuilder {
 public:
  SlipMailBuilder(const SpreadsheetInstance &excel, int firstDataRowNumber,
                  const SlipOptions &options);

  // html_str: the document itself when it travels as a PDF (what the PDF shows), else the
  // document with the mail text above it (the document alone without a mail text).
  QString storedDocument(const QString &document, int row) const;
  // Why the row cannot have its PDF password; empty when it can, or without PDF.
  QString passwordProblem(int row) const;
  // The mail of a row that travels as a PDF: the mail text (the password's column withheld),
  // how the password is formed, the PDF encrypted under the row's password.
  bool pdfMail(const QString &document, int row, StoredPdfMail &mail, QString &errorText) const;

 private:
  QString mailTextHtml(int row) const;

  const SpreadsheetInstance &excel_;
  int firstDataRowNumber_;
  SlipOptions options_;
  MailTextTemplate mailText_;
  QString passwordHint_;
};
