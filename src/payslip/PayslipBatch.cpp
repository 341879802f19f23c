/*
 * Counts and empties the payslip table through one borrowed query; both counts read the first
 * field of a count(*) query and return -1 when it cannot be opened.
 */
#include "PayslipBatch.h"

#include "data/Data.h"
#include "data/DbQuery.h"

PayslipBatch::PayslipBatch(DbQuery &query) : query_(query) {}

int PayslipBatch::count(QString &errorText) {
  return countOf(QStringLiteral("select count(*) from payslip"), errorText);
}

int PayslipBatch::unsentCount(QString &errorText) {
  return countOf(QStringLiteral("select count(*) from payslip where send_status=false"), errorText);
}

bool PayslipBatch::clear(QString &errorText) {
  return SqlExec(QStringLiteral("delete from payslip"), query_, errorText);
}

int PayslipBatch::countOf(const QString &sql, QString &errorText) {
  if (!SqlOpen(sql, query_, errorText)) return -1;
  const int value = query_.field(0).toInt();
  query_.close();
  return value;
}
