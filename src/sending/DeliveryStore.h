#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include "DeliveryMatcher.h"
#include "DeliveryStatus.h"

class DbQuery;

// What the sending accounts' mailboxes said about our mails, in mail_delivery, a table of our
// own beside mail_record: one row per recorded mail that a notice was about, holding the
// strongest status the notices gave (StatusAfterNotice) and the notice that gave it.
struct StoredDelivery {
  qint64 recordId = 0;  // mail_record.record_id
  DeliveryStatus status = DeliveryStatus::Sent;
  QString code;    // "5.1.1"; empty for confirmations
  QString reason;  // DeliveryReason::text() for bounces and delays
  QString detail;  // a reply's first line, a receipt's "已读"
  QDateTime noticeAt;
  QString noticeFrom;
  QByteArray noticeMessageId;
};

bool EnsureDeliveryTables(DbQuery &query, QString &errorText);

// Applies one notice to its recorded mail. A notice that does not raise the mail's status (a
// delay after a bounce, the same bounce read twice) leaves the row as it is, so reading a
// mailbox again changes nothing.
bool RecordDeliveryNotice(DbQuery &query, const DeliveryNotice &notice, QString &errorText);

// Every stored delivery by mail_record.record_id; empty when the table does not exist.
QHash<qint64, StoredDelivery> StoredDeliveries(DbQuery &query);
