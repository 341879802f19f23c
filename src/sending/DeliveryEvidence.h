#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

class DbQuery;

// An employee's reply or read receipt, kept whole as the proof that the payslip arrived: in
// mail_evidence, a table of our own beside mail_delivery. The same message kept twice is one
// row.
struct DeliveryEvidence {
  qint64 recordId = 0;  // mail_record.record_id
  QDateTime receivedAt;
  QString sender;
  QByteArray messageId;  // the reply's own
  QByteArray raw;        // the message as it was in the mailbox
};

bool KeepDeliveryEvidence(DbQuery &query, const DeliveryEvidence &evidence, QString &errorText);
// The evidence kept for one recorded mail, oldest first; empty when none was ever kept.
QList<DeliveryEvidence> DeliveryEvidenceOf(DbQuery &query, qint64 recordId);
