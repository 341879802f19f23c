/*
 * Stores replies and read receipts as delivery evidence in a mail_evidence table created on first
 * write, and reads them back. KeepDeliveryEvidence keys each row by record id and the SHA-256 hex
 * digest of the raw message, so the same bytes kept twice for one record stay one row.
 * DeliveryEvidenceOf first checks that the table exists, so a database that never kept evidence
 * yields an empty list instead of an error.
 */
#include "DeliveryEvidence.h"

#include <QCryptographicHash>

#include "data/DbQuery.h"

namespace {
// Used for both writing and reading. Times are stored as text to the second, so milliseconds are
// dropped, and the year-first, zero-padded form sorts as text in time order.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
}

// "insert or ignore" over the (record_id, digest) primary key leaves the first row in place when a
// second copy with identical bytes arrives for the same record.
bool KeepDeliveryEvidence(DbQuery &query, const DeliveryEvidence &evidence, QString &errorText) {
  // Keyed by the message's digest: read again after the mailbox was renumbered, it is the same.
  if (!query.exec(QStringLiteral("create table if not exists mail_evidence(record_id integer, "
                                 "digest varchar(64), received_at datetime, sender "
                                 "varchar(255), message_id varchar(255), raw blob, primary "
                                 "key(record_id, digest))"),
                  errorText) ||
      !query.prepare(QStringLiteral("insert or ignore into mail_evidence(record_id, digest, "
                                    "received_at, sender, message_id, raw) values(:id, :digest, "
                                    ":at, :from, :mid, :raw)"),
                     errorText))
    return false;
  query.bindValue(QStringLiteral(":id"), evidence.recordId);
  query.bindValue(QStringLiteral(":digest"),
                  QString::fromLatin1(
                      QCryptographicHash::hash(evidence.raw, QCryptographicHash::Sha256).toHex()));
  query.bindValue(QStringLiteral(":at"), evidence.receivedAt.toString(kTimeFormat));
  query.bindValue(QStringLiteral(":from"), evidence.sender);
  query.bindValue(QStringLiteral(":mid"), QString::fromLatin1(evidence.messageId));
  query.bindValue(QStringLiteral(":raw"), evidence.raw);
  return query.execPrepared(errorText);
}

QList<DeliveryEvidence> DeliveryEvidenceOf(DbQuery &query, qint64 recordId) {
  QList<DeliveryEvidence> kept;
  QString error;
  // A failed query and a zero count both give the empty list; the error text is discarded.
  if (!query.open(QStringLiteral("select count(*) from sqlite_master where type='table' and "
                                 "name='mail_evidence'"),
                  error) ||
      query.field(0).toInt() == 0) {
    query.close();
    return kept;
  }
  query.close();
  if (query.open(QStringLiteral("select record_id, received_at, sender, message_id, raw from "
                                "mail_evidence where record_id=") +
                     QString::number(recordId) + QStringLiteral(" order by received_at, rowid"),
                 error)) {
    for (; !query.eof(); query.next()) {
      DeliveryEvidence e;
      e.recordId = query.field(0).toLongLong();
      e.receivedAt = QDateTime::fromString(query.field(1).toString(), kTimeFormat);
      e.sender = query.field(2).toString();
      e.messageId = query.field(3).toString().toLatin1();
      e.raw = query.field(4).toByteArray();
      kept << e;
    }
  }
  query.close();
  return kept;
}
