/*
 * Reads and purges the payslip archive table slip and, when the mail ledger exists, mail_record
 * with its mail_delivery notices, through the one connection given at construction. Each listing
 * builds its SQL from a shared condition builder that narrows by month and name. Listings clear
 * their output first and return false with the query's error text. A purge counts first, then
 * deletes inside one immediate transaction that is rolled back on any failed statement.
 */
#include "SendArchive.h"

#include <QRegularExpression>

#include "ArchiveRecipients.h"
#include "DeliveryStore.h"
#include "MailLedger.h"
#include "data/DbQuery.h"
#include "data/SqlText.h"

namespace {
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// A condition on a column for the filter's month and name ("1=1" for none); instr keeps the
// user's "%" and "_" literal, as LIKE would not.
QString where(const QString &timeColumn, const QStringList &nameColumns,
              const ArchiveFilter &filter) {
  // The constant "1=1" lets every later term join with " and ", so an empty filter yields a valid
  // clause. Example: month "2026-12", name "Li", columns p.f2 and m.subject give 1=1 and
  // substr(m.sent_at,1,7)=<quoted month> and (instr(p.f2,<quoted name>)>0 or
  // instr(m.subject,<quoted name>)>0).
  QStringList terms{QStringLiteral("1=1")};
  if (!filter.month.isEmpty())
    terms << QStringLiteral("substr(%1,1,7)=%2").arg(timeColumn, QuotedSqlText(filter.month));
  if (!filter.name.isEmpty()) {
    QStringList any;
    for (const QString &column : nameColumns)
      any << QStringLiteral("instr(%1,%2)>0").arg(column, QuotedSqlText(filter.name));
    terms << QLatin1Char('(') + any.join(QStringLiteral(" or ")) + QLatin1Char(')');
  }
  return terms.join(QStringLiteral(" and "));
}

QString cutoff(int years, const QDate &today) {
  // Example: years 2, today 2026-12-01 gives the quoted text 2024-12-01. Stored times compare as
  // strings, so "2024-12-01 08:00:00" is not less than it and the cutoff day itself is kept.
  return QuotedSqlText(today.addYears(-years).toString(Qt::ISODate));
}

int count(DbQuery &query, const QString &sql, bool &ok, QString &errorText) {
  int n = 0;
  // Once ok is false, later counts skip their query and return 0, so errorText keeps the first
  // failure.
  if (ok && (ok = query.open(sql, errorText))) n = query.field(0).toInt();
  query.close();
  return n;
}
}  // namespace

bool IsArchiveMonth(const QString &text) {
  static const QRegularExpression month(QStringLiteral("^\\d{4}-(0[1-9]|1[0-2])$"));
  // Rejects months 00 and 13 and any extra text.
  return month.match(text).hasMatch();
}

SendArchive::SendArchive(DbConnection &connection) : connection_(connection) {}

bool SendArchive::payslips(const ArchiveFilter &filter, QList<ArchivedPayslip> &out,
                           QString &errorText) {
  out.clear();
  DbQuery query(connection_);
  if (!query.open(QStringLiteral("select send_time, f2, email_address from slip where ") +
                      where(QStringLiteral("send_time"), {QStringLiteral("f2")}, filter) +
                      QStringLiteral(" order by payslip_id desc"),
                  errorText))
    return false;
  for (; !query.eof(); query.next())
    out << ArchivedPayslip{query.field(0).toString(), query.field(1).toString(),
                           query.field(2).toString()};
  query.close();
  return true;
}

bool SendArchive::mails(const ArchiveFilter &filter, QList<RecordedMail> &out, QString &errorText) {
  out.clear();
  DbQuery query(connection_);
  // Without the ledger there is nothing to list, which is not an error.
  if (!MailLedgerExists(query)) return true;
  // Notices are loaded before the listing query reuses the same query object, then matched by
  // record_id.
  const QHash<qint64, StoredDelivery> deliveries = StoredDeliveries(query);
  // The subject carries the name when the user put it in front, which outlives the batch.
  if (!query.open(QStringLiteral("select m.record_id, m.sent_at, p.f2, m.recipient, "
                                 "m.account_name, m.subject from mail_record m left join payslip "
                                 "p on p.payslip_id=m.payslip_id where ") +
                      where(QStringLiteral("m.sent_at"),
                            {QStringLiteral("p.f2"), QStringLiteral("m.subject")}, filter) +
                      QStringLiteral(" order by m.record_id desc"),
                  errorText))
    return false;
  for (; !query.eof(); query.next()) {
    RecordedMail mail;
    mail.sentAt = QDateTime::fromString(query.field(1).toString(), kTimeFormat);
    mail.name = query.field(2).toString();
    mail.recipient = query.field(3).toString();
    mail.account = query.field(4).toString();
    mail.subject = query.field(5).toString();
    const auto found = deliveries.constFind(query.field(0).toLongLong());
    if (found != deliveries.constEnd()) {
      // Rows with no stored delivery keep RecordedMail's default status and an empty reason.
      mail.status = found->status;
      mail.reason = found->status == DeliveryStatus::Confirmed
                        ? found->detail.section(QLatin1Char('\n'), 0, 0).trimmed()
                        : found->reason;
    }
    out << mail;
  }
  query.close();
  return true;
}

QStringList SendArchive::months() {
  DbQuery query(connection_);
  QString sql = QStringLiteral("select substr(send_time,1,7) as m from slip");
  // union drops duplicate months across the two tables; the outer distinct and ordering apply to
  // the combined set.
  if (MailLedgerExists(query))
    sql += QStringLiteral(" union select substr(sent_at,1,7) from mail_record");
  QStringList out;
  QString error;
  // A failed query leaves the list empty and reports no error.
  if (query.open(
          QStringLiteral("select distinct m from (") + sql + QStringLiteral(") order by m desc"),
          error)) {
    for (; !query.eof(); query.next()) {
      const QString month = query.field(0).toString();
      // Null or malformed send times are left out of the list.
      if (IsArchiveMonth(month)) out << month;
    }
  }
  query.close();
  return out;
}

bool SendArchive::countOlderThan(int years, const QDate &today, ArchivePurge &purge,
                                 QString &errorText) {
  DbQuery query(connection_);
  // purge is reset before counting, so before is set even when a count fails.
  purge = ArchivePurge{today.addYears(-years), 0, 0};
  bool ok = true;
  purge.payslips = count(
      query, QStringLiteral("select count(*) from slip where send_time<") + cutoff(years, today),
      ok, errorText);
  if (MailLedgerExists(query))
    purge.mails = count(
        query,
        QStringLiteral("select count(*) from mail_record where sent_at<") + cutoff(years, today),
        ok, errorText);
  return ok;
}

bool SendArchive::purgeOlderThan(int years, const QDate &today, ArchivePurge &purge,
                                 QString &errorText) {
  // The counts taken here are what purge reports to the caller.
  if (!countOlderThan(years, today, purge, errorText)) return false;
  DbQuery query(connection_);
  const bool record = MailLedgerExists(query);
  // The record's own table of notices, so that the statements below need no case for it.
  if (record && !EnsureDeliveryTables(query, errorText)) return false;
  QString error;
  // IMMEDIATE takes the write lock at the start, before any delete runs.
  if (!query.exec(QStringLiteral("BEGIN IMMEDIATE"), errorText)) return false;
  // What the check keeps of the archive is made again from what is left.
  QStringList statements = ForgetPurgedArchiveRecipients();
  statements << QStringLiteral("delete from slip where send_time<") + cutoff(years, today);
  if (record) {
    // Notices go before their records because their condition selects from mail_record.
    statements << QStringLiteral(
                      "delete from mail_delivery where record_id in (select "
                      "record_id from mail_record where sent_at<") +
                      cutoff(years, today) + QLatin1Char(')')
               << QStringLiteral("delete from mail_record where sent_at<") + cutoff(years, today);
  }
  for (const QString &sql : statements) {
    if (!query.exec(sql, errorText)) {
      // The rollback's own error goes to a separate string so errorText keeps the statement's
      // failure.
      query.exec(QStringLiteral("ROLLBACK"), error);
      return false;
    }
  }
  if (!query.exec(QStringLiteral("COMMIT"), errorText)) {
    query.exec(QStringLiteral("ROLLBACK"), error);
    return false;
  }
  return true;
}
