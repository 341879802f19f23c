/*
 * Keeps each payslip's PDF mail in its own SQLite table, payslip_pdf, and puts it back into a
 * MimeMessage when the payslip is sent. PdfStore writes through a DbConnection: save creates the
 * table on its first use by each object, saveForLastPayslip takes the row id SQLite inserted last
 * on that connection, and clear empties the table only if it exists. UseStoredPdfMail reads
 * through a DbQuery instead. It checks for the table before selecting, so a payslip without a
 * stored PDF is sent with its message unchanged.
 */
#include "PdfStore.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "MimeMessage.h"
#include "data/DbConnection.h"
#include "data/DbQuery.h"

namespace {
const QString kTable = QStringLiteral("payslip_pdf");
}  // namespace

bool PdfStore::tableExists(bool &exists, QString &errorText) {
  if (!connection_.ensureOpen(errorText)) return false;
  QSqlQuery query(connection_.database());
  if (!query.exec(QStringLiteral("select count(*) from sqlite_master where type='table' and "
                                 "name='payslip_pdf'"))) {
    errorText = EngineMessage(query.lastError());
    return false;
  }
  // No row, or a count of 0, gives false.
  exists = query.next() && query.value(0).toInt() > 0;
  return true;
}

bool PdfStore::save(qint64 payslipId, const StoredPdfMail &mail, QString &errorText) {
  if (!connection_.ensureOpen(errorText)) return false;
  QSqlQuery query(connection_.database());
  // created_ is kept per object, so the create statement runs once per PdfStore; "if not exists"
  // makes it harmless when the table is already there.
  if (!created_) {
    if (!query.exec(QStringLiteral("create table if not exists payslip_pdf(payslip_id integer "
                                   "primary key, body_html text, pdf blob)"))) {
      errorText = EngineMessage(query.lastError());
      return false;
    }
    created_ = true;
  }
  // "insert or replace" makes a second save for the same payslip_id overwrite the first.
  query.prepare(
      QStringLiteral("insert or replace into payslip_pdf(payslip_id,body_html,pdf) values(?,?,?)"));
  query.addBindValue(payslipId);
  query.addBindValue(mail.bodyHtml);
  query.addBindValue(mail.pdf);
  if (query.exec()) return true;
  errorText = EngineMessage(query.lastError());
  return false;
}

bool PdfStore::saveForLastPayslip(const StoredPdfMail &mail, QString &errorText) {
  if (!connection_.ensureOpen(errorText)) return false;
  QSqlQuery query(connection_.database());
  // last_insert_rowid is per connection. This must therefore run right after the payslip row's
  // insert on the same connection, before any other insert.
  if (!query.exec(QStringLiteral("select last_insert_rowid()")) || !query.next()) {
    errorText = EngineMessage(query.lastError());
    return false;
  }
  return save(query.value(0).toLongLong(), mail, errorText);
}

bool PdfStore::clear(QString &errorText) {
  bool exists = false;
  if (!tableExists(exists, errorText)) return false;
  if (!exists) return true;
  QSqlQuery query(connection_.database());
  // Removes the rows but keeps the table.
  if (query.exec(QStringLiteral("delete from ") + kTable)) return true;
  errorText = EngineMessage(query.lastError());
  return false;
}

QString PdfFileName(const QString &subject) {
  QString name;
  for (QChar c : subject.trimmed())
    name += (c.unicode() < 32 || QStringLiteral("\\/:*?\"<>|").contains(c)) ? QLatin1Char('_') : c;
  // A subject of blanks alone is trimmed to empty and also gets the default name.
  if (name.isEmpty()) name = QStringLiteral("工资条");
  return name + QStringLiteral(".pdf");
}

void SetStoredPdfMail(MimeMessage &message, const StoredPdfMail &mail) {
  message.ContentType = QStringLiteral("text/html");
  message.CharSet = QStringLiteral("UTF-8");
  // Replaces the body with the one stored HTML line, and any earlier attachments with this single
  // PDF.
  message.Body = QStringList{mail.bodyHtml};
  message.Attachments = {
      MimeAttachment{PdfFileName(message.Subject), QByteArrayLiteral("application/pdf"), mail.pdf}};
}

bool UseStoredPdfMail(DbQuery &query, qint64 payslipId, MimeMessage &message, QString &errorText) {
  // Two statements the same for every mail, so that a pass keeping its statements prepares
  // them once.
  const bool exists =
      query.openBound(QStringLiteral("select count(*) from sqlite_master where type='table' and "
                                     "name='payslip_pdf'"),
                      {}, errorText);
  // A failed query returns false with errorText from openBound.
  if (!exists) return false;
  const bool stored = query.field(0).toInt() > 0;
  query.close();
  // Without the table there is nothing stored; this is a success, and the message is left as it
  // is.
  if (!stored) return true;
  if (!query.openBound(QStringLiteral("select body_html,pdf from payslip_pdf where payslip_id=?"),
                       {payslipId}, errorText))
    return false;
  // No row for this payslip also leaves the message unchanged and still returns true.
  if (!query.eof()) {
    StoredPdfMail mail;
    mail.bodyHtml = query.field(0).toString();
    mail.pdf = query.field(1).toByteArray();
    SetStoredPdfMail(message, mail);
  }
  query.close();
  return true;
}
