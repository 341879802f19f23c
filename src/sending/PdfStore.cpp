#include "PdfStore.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "MimeMessage.h"
#include "data/DbConnection.h"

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
  exists = query.next() && query.value(0).toInt() > 0;
  return true;
}

bool PdfStore::save(qint64 payslipId, const StoredPdfMail &mail, QString &errorText) {
  if (!connection_.ensureOpen(errorText)) return false;
  QSqlQuery query(connection_.database());
  if (!created_) {
    if (!query.exec(QStringLiteral("create table if not exists payslip_pdf(payslip_id integer "
                                   "primary key, body_html text, pdf blob)"))) {
      errorText = EngineMessage(query.lastError());
      return false;
    }
    created_ = true;
  }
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
  if (query.exec(QStringLiteral("delete from ") + kTable)) return true;
  errorText = EngineMessage(query.lastError());
  return false;
}

bool PdfStore::find(qint64 payslipId, bool &found, StoredPdfMail &mail, QString &errorText) {
  found = false;
  bool exists = false;
  if (!tableExists(exists, errorText)) return false;
  if (!exists) return true;
  QSqlQuery query(connection_.database());
  query.prepare(QStringLiteral("select body_html,pdf from payslip_pdf where payslip_id=?"));
  query.addBindValue(payslipId);
  if (!query.exec()) {
    errorText = EngineMessage(query.lastError());
    return false;
  }
  if (query.next()) {
    found = true;
    mail.bodyHtml = query.value(0).toString();
    mail.pdf = query.value(1).toByteArray();
  }
  return true;
}

QString PdfFileName(const QString &subject) {
  QString name;
  for (QChar c : subject.trimmed())
    name += (c.unicode() < 32 || QStringLiteral("\\/:*?\"<>|").contains(c)) ? QLatin1Char('_') : c;
  if (name.isEmpty()) name = QStringLiteral("工资条");
  return name + QStringLiteral(".pdf");
}

void SetStoredPdfMail(MimeMessage &message, const StoredPdfMail &mail) {
  message.ContentType = QStringLiteral("text/html");
  message.CharSet = QStringLiteral("UTF-8");
  message.Body = QStringList{mail.bodyHtml};
  message.Attachments = {
      MimeAttachment{PdfFileName(message.Subject), QByteArrayLiteral("application/pdf"), mail.pdf}};
}

bool UseStoredPdfMail(DbConnection &connection, qint64 payslipId, MimeMessage &message,
                      QString &errorText) {
  StoredPdfMail mail;
  bool found = false;
  if (!PdfStore(connection).find(payslipId, found, mail, errorText)) return false;
  if (found) SetStoredPdfMail(message, mail);
  return true;
}
