/*
 * Checks the typed text down to one normalized address, then rewrites the payslip row through a
 * prepared statement.
 */
#include "AddressCorrection.h"

#include "MailAddress.h"
#include "data/DbQuery.h"

bool CorrectPayslipAddress(DbQuery &query, int payslipId, const QString &typed,
                           QString &errorText) {
  QString address;
  const MailAddressProblem problem = CheckMailAddress(typed, address);
  if (problem != MailAddressProblem::None) {
    errorText = MailAddressProblemText(problem, typed);
    return false;
  }
  // Resetting send_status and clearing err_msg makes the row pending again; nothing is written
  // when the address is invalid.
  if (!query.prepare(QStringLiteral("update payslip set email_address=:address, send_status=false, "
                                    "err_msg='' where payslip_id=:id"),
                     errorText))
    return false;
  query.bindValue(QStringLiteral(":address"), address);
  query.bindValue(QStringLiteral(":id"), payslipId);
  return query.execPrepared(errorText);
}
