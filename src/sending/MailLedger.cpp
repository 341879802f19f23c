/*
 * Keeps an SQLite ledger of the mails each account sent and of the mails under way.
 * EnsureMailLedgerTables makes the tables and indexes, and RecordMail appends one row per sent
 * mail. MailsSentOn counts an account's rows for one day. MarkMailInFlight and ClearMailInFlight
 * bracket a session, so a crash leaves a row in mail_in_flight; UnconfirmedMails lists those rows
 * and SettleUnconfirmedMail resolves each one. The readers first ask MailLedgerExists, so a
 * database without the ledger yields zero or an empty list instead of a failing query. Every
 * function works on the caller's DbQuery, and the readers close it when done.
 */
#include "MailLedger.h"

#include "SendRecord.h"
#include "data/DbQuery.h"

namespace {
// Fixed-width and zero-padded with the largest unit first, so stored times sort as text in time
// order, and the date part of a time equals the ISO date of its day.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
}

bool EnsureMailLedgerTables(DbQuery &query, QString &errorText) {
  // The && chain stops at the first statement that fails, leaving that statement's text in
  // errorText. Each statement says "if not exists", so calling this again on a ready database
  // changes nothing.
  return EnsureAccountLimitTable(query, errorText) &&
         query.exec(QStringLiteral("create table if not exists mail_record(record_id integer "
                                   "primary key autoincrement, sent_at datetime, server_id "
                                   "integer, account_name varchar(50), recipient varchar(255), "
                                   "payslip_id integer, subject text, reply text, message_id "
                                   "varchar(255))"),
                    errorText) &&
         query.exec(QStringLiteral("create table if not exists mail_in_flight(payslip_id integer "
                                   "primary key, server_id integer, started_at datetime)"),
                    errorText) &&
         query.exec(QStringLiteral("create index if not exists mail_record_account on "
                                   "mail_record(server_id, sent_at)"),
                    errorText) &&
         // The results read each payslip's latest mail.
         query.exec(QStringLiteral("create index if not exists mail_record_payslip on "
                                   "mail_record(payslip_id, record_id)"),
                    errorText);
}

bool MailLedgerExists(DbQuery &query) {
  QString error;
  // When the query itself fails, this reports false, as if the table were absent, and the query's
  // error text is dropped.
  const bool found =
      query.openBound(QStringLiteral("select count(*) from sqlite_master where type='table' and "
                                     "name='mail_record'"),
                      {}, error) &&
      query.field(0).toInt() > 0;
  // Closed on every path so the caller's shared query is free for its next statement.
  query.close();
  return found;
}

bool RecordMail(DbQuery &query, const MailRecordEntry &entry, QString &errorText) {
  // The bound values follow the column list in order; sentAt is written in kTimeFormat so that
  // MailsSentOn's text comparison matches it.
  return query.execBound(
      QStringLiteral("insert into mail_record(sent_at, server_id, account_name, "
                     "recipient, payslip_id, subject, reply, message_id) "
                     "values(?, ?, ?, ?, ?, ?, ?, ?)"),
      {entry.sentAt.toString(kTimeFormat), entry.serverId, entry.accountName, entry.recipient,
       entry.payslipId, entry.subject, entry.reply, QString::fromLatin1(entry.messageId)},
      errorText);
}

int MailsSentOn(DbQuery &query, int serverId, const QDate &day) {
  // Without this check the select on a missing table would fail, and 0 is the answer for a
  // database that never kept a record.
  if (!MailLedgerExists(query)) return 0;
  QString error;
  int count = 0;
  // A half-open range on text: for day D, the string "D" is a prefix of every time on D, so it
  // sorts at or before "D 00:00:00", and "D 23:59:59" still sorts before "D+1".
  if (query.openBound(QStringLiteral("select count(*) from mail_record where server_id=? and "
                                     "sent_at>=? and sent_at<?"),
                      {serverId, day.toString(Qt::ISODate), day.addDays(1).toString(Qt::ISODate)},
                      error))
    count = query.field(0).toInt();
  query.close();
  return count;
}

// payslip_id is the primary key, so marking a payslip again (a resend) replaces the earlier row,
// keeping one row per payslip with the latest account and time.
void MarkMailInFlight(DbQuery &query, int payslipId, int serverId, const QDateTime &at) {
  QString error;
  query.execBound(QStringLiteral("insert or replace into mail_in_flight(payslip_id, server_id, "
                                 "started_at) values(?, ?, ?)"),
                  {payslipId, serverId, at.toString(kTimeFormat)}, error);
}

void ClearMailInFlight(DbQuery &query, int payslipId) {
  QString error;
  query.execBound(QStringLiteral("delete from mail_in_flight where payslip_id=?"), {payslipId},
                  error);
}

QList<InFlightMail> UnconfirmedMails(DbQuery &query) {
  QList<InFlightMail> mails;
  QString error;
  if (!MailLedgerExists(query)) return mails;
  // Drops marks whose payslip no longer exists or already has send_status true, so only unsent
  // payslips are listed.
  query.exec(QStringLiteral("delete from mail_in_flight where payslip_id not in (select "
                            "payslip_id from payslip where send_status=false)"),
             error);
  // The inner join keeps only marks with a payslip row; the left join keeps a mark whose account
  // was deleted, and its account name then reads as an empty string.
  if (!query.open(QStringLiteral("select p.payslip_id, p.f2, p.email_address, s.server_name from "
                                 "mail_in_flight m join payslip p on p.payslip_id=m.payslip_id "
                                 "left join smtp_server s on s.server_id=m.server_id order by "
                                 "p.payslip_id"),
                  error))
    return mails;
  for (; !query.eof(); query.next())
    mails << InFlightMail{query.field(0).toInt(), query.field(1).toString(),
                          query.field(2).toString(), query.field(3).toString()};
  query.close();
  return mails;
}

bool SettleUnconfirmedMail(DbQuery &query, int payslipId, bool markSent, QString &errorText) {
  // If recording the send fails, the mark stays, so the payslip is listed again on the next pass;
  // otherwise the mark is cleared whichever choice was made.
  if (markSent && !RecordPayslipSent(query, payslipId, errorText)) return false;
  ClearMailInFlight(query, payslipId);
  return true;
}
