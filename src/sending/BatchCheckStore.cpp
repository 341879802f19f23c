/*
 * Keeps the conversion's findings beside the payslip batch and rebuilds the check's input from
 * them. StoreBatchCheck empties batch_finding and batch_check, then writes the new findings and
 * one row with the payslip id range, the caller's row count and the archive's last id.
 * ReadStoredBatch reads payslip once, splits its rows into recipients with one valid address or
 * address findings, and counts the id range it saw. readKeptFindings adds the stored findings only
 * when that range and count equal the stored row. CheckStoredBatch chains ReadStoredBatch, an
 * ArchiveIndex loaded up to the kept archive id, and CheckBatch.
 */
#include "BatchCheckStore.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "MailAddress.h"
#include "data/DbConnection.h"

namespace {
const QString kCreateFindings = QStringLiteral(
    "create table if not exists batch_finding(finding_id integer primary key autoincrement, "
    "kind integer, row_number integer, f2 text, finding_text text)");
const QString kCreateCheck = QStringLiteral(
    "create table if not exists batch_check(first_payslip_id integer, last_payslip_id integer, "
    "payslip_count integer, archive_last_id integer)");

// Returns false only when the lookup query fails, and then leaves exists unchanged, so a caller
// can tell a failed query from a missing table.
bool tableExists(QSqlQuery &query, const QString &name, bool &exists, QString &errorText) {
  if (!RunSql(query,
              QStringLiteral("select count(*) from sqlite_master where type='table' and name='") +
                  name + QLatin1Char('\''),
              errorText))
    return false;
  // count(*) yields one row; a missing row is read as "absent".
  exists = query.next() && query.value(0).toInt() > 0;
  return true;
}

// The payslip rows the kept findings were stored with, to be compared with the table's.
struct BatchRows {
  qint64 first = 0;
  qint64 last = 0;
  qint64 count = 0;
  // The defaulted comparison checks all three fields. A batch with ids 1..10 and 10 rows no longer
  // matches once a row is deleted and the count is 9, even though both ends are the same.
  bool operator==(const BatchRows &) const = default;
};

// Returns true and adds nothing when the table is absent, empty or kept for other rows; it returns
// false only on an SQL error. archiveLastId keeps the -1 that ReadStoredBatch reset it to unless
// the rows match.
bool readKeptFindings(QSqlQuery &query, const BatchRows &rows, StoredBatch &batch,
                      QString &errorText) {
  bool exists = false;
  if (!tableExists(query, QStringLiteral("batch_check"), exists, errorText)) return false;
  if (!exists) return true;  // a batch of an older build: nothing was kept
  if (!RunSql(
          query,
          QStringLiteral("select first_payslip_id,last_payslip_id,payslip_count,archive_last_id "
                         "from batch_check"),
          errorText))
    return false;
  // An empty batch_check table means nothing was kept.
  if (!query.next()) return true;
  const BatchRows kept{query.value(0).toLongLong(), query.value(1).toLongLong(),
                       query.value(2).toLongLong()};
  if (kept != rows) return true;  // kept for a batch that is gone
  batch.archiveLastId = query.value(3).toInt();
  if (!RunSql(query,
              QStringLiteral("select kind,row_number,f2,finding_text from batch_finding "
                             "order by finding_id"),
              errorText))
    return false;
  QList<BatchFinding> keptFindings;
  while (query.next()) {
    keptFindings.append({static_cast<FindingKind>(query.value(0).toInt()), query.value(1).toInt(),
                         query.value(2).toString(), query.value(3).toString()});
  }
  // Kept findings come first, in their insertion order by finding_id, ahead of the address
  // findings ReadStoredBatch already collected.
  batch.findings = keptFindings + batch.findings;
  return true;
}
}  // namespace

bool StoreBatchCheck(DbConnection &connection, const QList<BatchFinding> &conversionFindings,
                     qint64 payslipCount, QString &errorText) {
  if (!connection.ensureOpen(errorText)) return false;
  QSqlQuery query(connection.database());
  // Creating and then emptying both tables makes each call replace what an earlier batch kept,
  // never add to it.
  for (const QString &sql :
       {kCreateFindings, kCreateCheck, QStringLiteral("delete from batch_finding"),
        QStringLiteral("delete from batch_check")}) {
    if (!RunSql(query, sql, errorText)) return false;
  }
  // The statement is prepared once and rebound for each finding. An empty list inserts no
  // findings, but the batch_check row below is still written.
  if (!query.prepare(QStringLiteral("insert into batch_finding(kind,row_number,f2,finding_text) "
                                    "values(:kind,:row,:name,:text)"))) {
    errorText = EngineMessage(query.lastError());
    return false;
  }
  for (const BatchFinding &f : conversionFindings) {
    query.bindValue(QStringLiteral(":kind"), static_cast<int>(f.kind));
    query.bindValue(QStringLiteral(":row"), f.row);
    query.bindValue(QStringLiteral(":name"), f.name);
    query.bindValue(QStringLiteral(":text"), f.text);
    if (!query.exec()) {
      errorText = EngineMessage(query.lastError());
      return false;
    }
  }
  // The first and last payslip_id come from the ends of the table's tree, not from a scan.
  if (!query.prepare(QStringLiteral(
          "insert into batch_check select coalesce((select min(payslip_id) from payslip),0),"
          "coalesce((select max(payslip_id) from payslip),0),:count,"
          "(select coalesce(max(payslip_id),0) from slip)"))) {
    errorText = EngineMessage(query.lastError());
    return false;
  }
  query.bindValue(QStringLiteral(":count"), payslipCount);
  if (query.exec()) return true;
  errorText = EngineMessage(query.lastError());
  return false;
}

bool ReadStoredBatch(DbConnection &connection, StoredBatch &batch, QString &errorText) {
  // Reset first, so stale recipients, findings or archive id from an earlier use of the struct
  // never mix in.
  batch = StoredBatch();
  if (!connection.ensureOpen(errorText)) return false;
  QSqlQuery query(connection.database());
  query.setForwardOnly(true);
  // One pass over payslip, which holds every payslip's document: it also tells which rows the
  // table holds now.
  if (!RunSql(query,
              QStringLiteral("select payslip_id,row_number,f2,email_address from payslip "
                             "order by payslip_id"),
              errorText))
    return false;
  BatchRows rows;
  while (query.next()) {
    const qint64 id = query.value(0).toLongLong();
    // The first row sets first and every row overwrites last. Because rows come ordered by
    // payslip_id, ids 4, 5, 9 give {first 4, last 9, count 3}.
    if (rows.count++ == 0) rows.first = id;
    rows.last = id;
    BatchRecipient r{query.value(1).toInt(), query.value(2).toString(), QString()};
    const QString stored = query.value(3).toString();
    // A batch converted by an older build holds whole cell texts; such a row is never mailed.
    const MailAddressProblem problem = CheckMailAddress(stored, r.address);
    if (problem == MailAddressProblem::None)
      batch.recipients << r;
    else
      batch.findings.append({problem == MailAddressProblem::Several ? FindingKind::SeveralAddresses
                                                                    : FindingKind::InvalidAddress,
                             r.row, r.name, MailAddressProblemText(problem, stored)});
  }
  // Reuses the same query object once the payslip scan is done, passing the range just counted.
  return readKeptFindings(query, rows, batch, errorText);
}

bool CheckStoredBatch(DbConnection &connection, QList<BatchFinding> &findings, QString &errorText) {
  StoredBatch batch;
  if (!ReadStoredBatch(connection, batch, errorText)) return false;
  ArchiveIndex archive;
  // archiveLastId is -1 unless kept findings matched, which the header describes as the whole
  // archive.
  if (!archive.load(connection, batch.archiveLastId, errorText)) return false;
  findings = CheckBatch(batch.recipients, archive, batch.findings);
  return true;
}
