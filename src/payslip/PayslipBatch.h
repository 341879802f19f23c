#pragma once

#include <QString>

class DbQuery;

// The batch in the payslip table as the windows and commands ask about it: how many payslips
// it holds, how many of them are unsent, and emptying it. Error texts are those of SqlOpen and
// SqlExec. A count leaves the query closed: an open read would keep a later write of the
// conversion from waiting for another program's lock.
class PayslipBatch {
 public:
  explicit PayslipBatch(DbQuery &query);

  // -1 when the count failed.
  int count(QString &errorText);
  int unsentCount(QString &errorText);
  bool clear(QString &errorText);

 private:
  int countOf(const QString &sql, QString &errorText);

  DbQuery &query_;
};
