/*
 * Inserts a TestAccount as one smtp_server row through Exec and returns its server_id, or 0 when
 * the insert failed. Texts go in through QuotedSqlText, while an id of 0 or less and a negative
 * emailType are written as SQL null.
 */
#include "TestAccount.h"

#include "TestDatabase.h"
#include "data/SqlText.h"

int AddTestAccount(const TestAccount &account) {
  // With id 7 the row is written and returned as 7; with id 0 null is written and the new id is
  // read back below.
  const QString id = account.id > 0 ? QString::number(account.id) : QStringLiteral("null");
  const QString emailType =
      account.emailType >= 0 ? QString::number(account.emailType) : QStringLiteral("null");
  // The first arg fills %1 to %5 with strings, the int port then takes the lowest free marker, %6,
  // and the last call fills %7 to %9.
  if (!Exec(QStringLiteral("insert into smtp_server(server_id,server_name,host,username,pwd,port,"
                           "login,emailaddress,email_type) values(%1,%2,%3,%4,%5,%6,%7,%8,%9)")
                .arg(id, QuotedSqlText(account.name), QuotedSqlText(account.host),
                     QuotedSqlText(account.user), QuotedSqlText(account.password))
                .arg(account.port)
                .arg(account.login ? QStringLiteral("true") : QStringLiteral("false"),
                     QuotedSqlText(account.address), emailType)))
    return 0;
  // Without an id, the largest server_id is taken as the row just inserted.
  return account.id > 0 ? account.id
                        : Scalar(QStringLiteral("select max(server_id) from smtp_server")).toInt();
}
