#pragma once

#include <QList>
#include <QString>

#include "BatchCheck.h"

class DbConnection;

// What the check of the batch in payslip starts from.
struct StoredBatch {
  QList<BatchRecipient> recipients;  // the rows whose address is one plain address
  // The findings kept from the conversion, and the rows whose stored address is none.
  QList<BatchFinding> findings;
  int archiveLastId = -1;  // the archive as the conversion saw it; -1: all of it
};

// Keeps what the conversion found beside the batch, in two tables of our own that are created
// when missing: batch_finding (the rows left out and the column findings) and batch_check (the
// payslip rows they belong to and the last archived payslip_id, the archive the check saw).
// Runs inside the batch's transaction, after its rows were inserted, and replaces what was kept.
// payslipCount: the rows payslip holds now, which the caller knows; counting them would read
// every stored document again, since the table's pages hold the documents themselves.
bool StoreBatchCheck(DbConnection &connection, const QList<BatchFinding> &conversionFindings,
                     qint64 payslipCount, QString &errorText);

// The batch in payslip, as the check's input. The kept findings count only while the table
// holds the very rows they were stored with (an emptied or replaced batch drops them).
bool ReadStoredBatch(DbConnection &connection, StoredBatch &batch, QString &errorText);

// The check of the batch in payslip: the same findings the conversion showed, recomputed.
bool CheckStoredBatch(DbConnection &connection, QList<BatchFinding> &findings, QString &errorText);
