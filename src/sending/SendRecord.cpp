/*
 * Writes the outcome of one payslip's send to the database. A success marks the payslip sent and
 * archives it inside one immediate transaction. A failure stores only its error text.
 * FullSyncScope holds SQLite's synchronous level at FULL for its lifetime and then restores the
 * earlier level.
 */
#include "SendRecord.h"

#include "data/Data.h"
#include "data/DbQuery.h"

// PRAGMA synchronous cannot change inside a transaction, so the scope is taken around them.
FullSyncScope::FullSyncScope(DbQuery &query) : query_(query) {
  QString error;
  // The current level is read first so that the destructor has a value to put back.
  if (query_.open(QStringLiteral("PRAGMA synchronous"), error)) level_ = query_.field(0).toInt();
  query_.close();
  query_.exec(QStringLiteral("PRAGMA synchronous=FULL"), error);
}

FullSyncScope::~FullSyncScope() {
  QString error;
  // The old level is restored only when the read in the constructor produced one of 0 or more.
  if (level_ >= 0)
    query_.exec(QStringLiteral("PRAGMA synchronous=") + QString::number(level_), error);
}

bool RecordPayslipSent(DbQuery &query, int payslipId, QString &errorText) {
  QString error;
  // IMMEDIATE takes the write lock at once, so no other writer can come between the update and the
  // archive.
  if (!query.execBound(QStringLiteral("BEGIN IMMEDIATE"), {}, error)) {
    errorText = error;
    return false;
  }
  if (!SqlExecBound(QStringLiteral("update payslip set send_status=true where payslip_id=?"),
                    {payslipId}, query, errorText)) {
    query.execBound(QStringLiteral("ROLLBACK"), {}, error);
    return false;
  }
  ArchiveSentPayslip(query, payslipId);
  if (!query.execBound(QStringLiteral("COMMIT"), {}, error)) {
    errorText = error;
    QString ignored;
    // A failed COMMIT is rolled back so the connection is not left inside an open transaction. The
    // rollback's own error goes to ignored, so the commit's text survives for the caller.
    query.execBound(QStringLiteral("ROLLBACK"), {}, ignored);
    return false;
  }
  return true;
}

bool RecordPayslipError(DbQuery &query, int payslipId, const QString &error) {
  QString ignored;
  // The update's error text is discarded; the caller learns only whether the update succeeded.
  return SqlExecBound(QStringLiteral("update payslip set err_msg=? where payslip_id=?"),
                      {error, payslipId}, query, ignored);
}
