#pragma once

#include <QByteArray>
#include <QString>

class DbConnection;
class DbQuery;
class MimeMessage;

// A payslip that travels as an encrypted PDF: the mail body (the mail text and how the password
// is formed) and the PDF, built at conversion, when the worksheet and the password are at hand.
struct StoredPdfMail {
  QString bodyHtml;
  QByteArray pdf;  // encrypted
};

// The PDF mails of a batch, in a table of our own, payslip_pdf, keyed by payslip_id (the
// payslip table keeps its shape). The table exists only once a batch was converted with PDFs.
class PdfStore {
 public:
  explicit PdfStore(DbConnection &connection) : connection_(connection) {}

  // Stores the mail of a payslip row, creating the table when missing; inside the batch's
  // transaction.
  bool save(qint64 payslipId, const StoredPdfMail &mail, QString &errorText);
  // The same for the payslip row inserted last on the connection.
  bool saveForLastPayslip(const StoredPdfMail &mail, QString &errorText);
  // Drops every stored mail (the batch they belong to is being replaced); nothing when the
  // table does not exist.
  bool clear(QString &errorText);

 private:
  bool tableExists(bool &exists, QString &errorText);

  DbConnection &connection_;
  bool created_ = false;
};

// The attachment's file name: the subject with ".pdf"; characters no file name may hold become
// "_", an empty subject gives "工资条.pdf".
QString PdfFileName(const QString &subject);
// Sets the message's body (HTML, UTF-8) and its one attachment, named after its subject.
void SetStoredPdfMail(MimeMessage &message, const StoredPdfMail &mail);
// The payslip's stored PDF mail into the message when it has one (the message set with its
// subject); the message as it is otherwise. False with the database's error.
bool UseStoredPdfMail(DbQuery &query, qint64 payslipId, MimeMessage &message, QString &errorText);
