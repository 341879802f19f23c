/*
 * Builds the results of the current batch. Each payslip's pass outcome is joined with its latest
 * recorded mail and that mail's stored delivery. read picks one of two queries, depending on
 * whether the mail ledger exists; without the ledger the last three columns are null and each row
 * is judged by the pass alone. StatusOfPass turns send_status and err_msg into a status. summary
 * and resultRows work on the list that read fills.
 */
#include "SendResults.h"

#include <QHash>

#include "DeliveryReasons.h"
#include "DeliveryStore.h"
#include "MailLedger.h"
#include "SendEngineTexts.h"
#include "data/DbQuery.h"

namespace {
// Must match the text stored in sent_at; a text in any other format gives an invalid QDateTime,
// and the row then shows no time.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The payslip's own columns and, with a record, its latest mail: a payslip sent again after a
// correction is judged by its last mail, never by the one that bounced before.
const QString kWithRecord = QStringLiteral(
    "select p.payslip_id, p.row_number, p.f2, p.email_address, p.send_status, p.err_msg, "
    "r.record_id, r.sent_at, r.account_name from payslip p left join (select payslip_id, "
    "max(record_id) as last_id from mail_record group by payslip_id) l on "
    "l.payslip_id=p.payslip_id left join mail_record r on r.record_id=l.last_id order by "
    "p.payslip_id");
// Same nine columns as kWithRecord, with the record's three null, so read indexes fields
// identically for both queries.
const QString kWithoutRecord = QStringLiteral(
    "select payslip_id, row_number, f2, email_address, send_status, err_msg, null, null, null "
    "from payslip order by payslip_id");

// The first line of a reply, as the list shows it.
QString firstLine(const QString &text) { return text.section(QLatin1Char('\n'), 0, 0).trimmed(); }
}  // namespace

DeliveryStatus StatusOfPass(bool sent, const QString &errMsg) {
  if (sent) return DeliveryStatus::Sent;
  if (errMsg.isEmpty()) return DeliveryStatus::Unsent;
  // Example: sent false with an empty err_msg gives Unsent. An err_msg beginning with
  // kDeferredReason gives Deferred. Any other text gives Failed.
  return errMsg.startsWith(SendEngineTexts::kDeferredReason) ? DeliveryStatus::Deferred
                                                             : DeliveryStatus::Failed;
}

SendResults::SendResults(DbConnection &connection) : connection_(connection) {}

bool SendResults::recorded() {
  DbQuery query(connection_);
  return MailLedgerExists(query);
}

bool SendResults::read(QList<BatchResult> &rows, QString &errorText) {
  rows.clear();
  DbQuery query(connection_);
  const bool withRecord = MailLedgerExists(query);
  // Deliveries are keyed by record_id and loaded only when a ledger exists; otherwise every lookup
  // below is skipped.
  const QHash<qint64, StoredDelivery> deliveries =
      withRecord ? StoredDeliveries(query) : QHash<qint64, StoredDelivery>();
  if (!query.open(withRecord ? kWithRecord : kWithoutRecord, errorText)) return false;
  for (; !query.eof(); query.next()) {
    BatchResult row;
    row.payslipId = query.field(0).toInt();
    row.row = query.field(1).toInt();
    SendResultRow &r = row.result;
    r.name = query.field(2).toString();
    r.address = query.field(3).toString();
    row.sent = query.field(4).toBool();
    const QString error = query.field(5).toString();
    QString code;
    if (!row.sent) {
      // Unsent rows are judged by the pass alone: a mail the user set to go again is unsent,
      // whatever its earlier mail met.
      r.reason = error;
      r.status = StatusOfPass(false, error);
    } else {
      r.status = DeliveryStatus::Sent;
      // Field 6 is the latest record_id. It is null when the payslip has no record or there is no
      // ledger, and the row then stays plain Sent with no time or account.
      if (!query.field(6).isNull()) {
        r.time = QDateTime::fromString(query.field(7).toString(), kTimeFormat);
        r.account = query.field(8).toString();
        const auto found = deliveries.constFind(query.field(6).toLongLong());
        if (found != deliveries.constEnd()) {
          // A stored delivery replaces Sent with what the mailbox reported. A valid notice time
          // replaces the send time. A confirmation shows the first line of its detail instead of a
          // reason.
          r.status = found->status;
          if (found->noticeAt.isValid()) r.time = found->noticeAt;
          code = found->code;
          r.reason =
              found->status == DeliveryStatus::Confirmed ? firstLine(found->detail) : found->reason;
        }
      }
    }
    // code is set only for rows with a stored delivery; for all other rows the advice rests on the
    // status with an empty code.
    r.advice = DeliveryAdvice(r.status, code);
    rows << row;
  }
  query.close();
  return true;
}

QString SendResults::summary(const QList<BatchResult> &rows) {
  QHash<DeliveryStatus, int> counts;
  int accepted = 0;
  for (const BatchResult &row : rows) {
    ++counts[row.result.status];
    // accepted follows send_status, not the status. A mail that later bounced therefore counts
    // both in 已发送 and in 退信.
    if (row.sent) ++accepted;
  }
  QString text = QStringLiteral("已发送") + QString::number(accepted);
  // Sent is not in this list because those rows are already counted in the accepted figure.
  for (DeliveryStatus s :
       {DeliveryStatus::Bounced, DeliveryStatus::Deferred, DeliveryStatus::Confirmed,
        DeliveryStatus::Failed, DeliveryStatus::Unsent}) {
    if (counts.value(s) > 0)
      text += QStringLiteral("，") + DeliveryStatusLabel(s) + QString::number(counts.value(s));
  }
  return text;
}

QList<SendResultRow> SendResults::resultRows(const QList<BatchResult> &rows) {
  QList<SendResultRow> out;
  out.reserve(rows.size());
  // Only the display part is kept, in the same order; payslip ids, row numbers and the sent flag
  // are dropped.
  for (const BatchResult &row : rows) out << row.result;
  return out;
}
