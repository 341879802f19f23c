/*
 * Keeps one mail_delivery row per recorded mail and applies notices to it. RecordDeliveryNotice
 * creates the table if it is missing, reads the row's current status, and writes the notice only
 * when StatusAfterNotice raises that status. StoredDeliveries reads every row into a hash keyed by
 * record_id. It checks first that the table exists, so reading never creates it. Every function
 * closes the query before it moves on, because the same DbQuery is reused for the next statement.
 */
#include "DeliveryStore.h"

#include "data/DbQuery.h"

namespace {
// Times are written as text in this format and parsed back with the same format, so the two must
// stay the same.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Reads SQLite's own catalogue. If that query fails, the table is treated as absent.
bool DeliveryTableExists(DbQuery &query) {
  QString error;
  const bool found =
      query.open(QStringLiteral("select count(*) from sqlite_master where type='table' and "
                                "name='mail_delivery'"),
                 error) &&
      query.field(0).toInt() > 0;
  query.close();
  return found;
}

// Reads by column position, so the order must match kColumns.
StoredDelivery ReadDelivery(const DbQuery &query) {
  StoredDelivery delivery;
  delivery.recordId = query.field(0).toLongLong();
  DeliveryStatusFromName(query.field(1).toString(), delivery.status);
  delivery.code = query.field(2).toString();
  delivery.reason = query.field(3).toString();
  delivery.detail = query.field(4).toString();
  delivery.noticeAt = QDateTime::fromString(query.field(5).toString(), kTimeFormat);
  delivery.noticeFrom = query.field(6).toString();
  delivery.noticeMessageId = query.field(7).toString().toLatin1();
  return delivery;
}

// Shared by the select statements and the insert. Its order is the one ReadDelivery's indexes
// assume.
const QString kColumns = QStringLiteral(
    "record_id, status, code, reason, detail, notice_at, notice_from, notice_message_id");
}  // namespace

bool EnsureDeliveryTables(DbQuery &query, QString &errorText) {
  return query.exec(QStringLiteral("create table if not exists mail_delivery(record_id integer "
                                   "primary key, status varchar(16), code varchar(16), reason "
                                   "text, detail text, notice_at datetime, notice_from "
                                   "varchar(255), notice_message_id varchar(255))"),
                    errorText);
}

bool RecordDeliveryNotice(DbQuery &query, const DeliveryNotice &notice, QString &errorText) {
  if (!EnsureDeliveryTables(query, errorText)) return false;
  // A mail with no row yet is taken to be plainly sent, which is the status StatusAfterNotice
  // compares the notice against.
  DeliveryStatus current = DeliveryStatus::Sent;
  if (!query.open(QStringLiteral("select ") + kColumns +
                      QStringLiteral(" from mail_delivery where record_id=") +
                      QString::number(notice.key),
                  errorText))
    return false;
  if (!query.eof()) current = ReadDelivery(query).status;
  query.close();
  // When the status would not change, the row is kept as it is, including the time and sender of
  // the earlier notice. For example, a row that is Bounced plus a Deferred notice still gives
  // Bounced, so nothing is written and the call still reports success.
  if (StatusAfterNotice(current, notice.status) == current) return true;

  // "insert or replace" rewrites the whole row, so every column is bound again below.
  if (!query.prepare(QStringLiteral("insert or replace into mail_delivery(") + kColumns +
                         QStringLiteral(") values(:id, :status, :code, :reason, :detail, :at, "
                                        ":from, :mid)"),
                     errorText))
    return false;
  // Only bounces and delays carry a code and a reason. A confirmation stores both as empty, and
  // its text goes in detail.
  const bool returned =
      notice.status == DeliveryStatus::Bounced || notice.status == DeliveryStatus::Deferred;
  query.bindValue(QStringLiteral(":id"), notice.key);
  query.bindValue(QStringLiteral(":status"), DeliveryStatusName(notice.status));
  query.bindValue(QStringLiteral(":code"), returned ? notice.reason.code : QString());
  query.bindValue(QStringLiteral(":reason"), returned ? notice.reason.text() : QString());
  query.bindValue(QStringLiteral(":detail"), notice.detail);
  query.bindValue(QStringLiteral(":at"), notice.time.toString(kTimeFormat));
  query.bindValue(QStringLiteral(":from"), notice.from);
  query.bindValue(QStringLiteral(":mid"), QString::fromLatin1(notice.noticeMessageId));
  return query.execPrepared(errorText);
}

QHash<qint64, StoredDelivery> StoredDeliveries(DbQuery &query) {
  QHash<qint64, StoredDelivery> deliveries;
  // Checked before the select so that a database that has never recorded a notice gives an empty
  // hash and no error.
  if (!DeliveryTableExists(query)) return deliveries;
  QString error;
  if (query.open(QStringLiteral("select ") + kColumns + QStringLiteral(" from mail_delivery"),
                 error)) {
    // If the select fails, the error is discarded and an empty hash comes back.
    for (; !query.eof(); query.next()) {
      const StoredDelivery delivery = ReadDelivery(query);
      deliveries.insert(delivery.recordId, delivery);
    }
  }
  query.close();
  return deliveries;
}
