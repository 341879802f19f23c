/*
 * Helpers shared by the account tests. AccountRows reads smtp_server back as one pipe-joined text
 * per row. AddAccount inserts through the same BuildAccountInsert path the editor uses.
 * PortTextRows supplies data rows for port tests. Both database helpers use DataModule1's shared
 * query, so a test database must be open before they are called.
 */
#include "AccountsFixture.h"

#include "mailservers/AccountInsert.h"
#include "support/TestDatabase.h"

QStringList AccountRows() {
  QStringList rows;
  QString error;
  DbQuery &q = DataModule1->ADOQueryAccessComm;
  if (!SqlOpen(QStringLiteral("select server_name,host,username,pwd,port,login,emailaddress,"
                              "email_type from smtp_server order by server_id"),
               q, error)) {
    qWarning("%s", qPrintable(error));
    return rows;
  }
  for (; !q.eof(); q.next()) {
    QStringList fields;
    // Eight columns, matching the select list; a NULL field gives an empty text.
    for (int c = 0; c < 8; ++c) fields << q.field(c).toString();
    rows << fields.join(QLatin1Char('|'));
  }
  // Closed so the shared query is free again for the code under test.
  q.close();
  return rows;
}

bool AddAccount(const QString &name, const QString &host, const QString &port, const QString &user,
                const QString &password, bool login) {
  AccountFields f;
  f.serverName = name;
  f.host = host;
  f.loginName = user;
  f.password = password;
  f.portText = port;
  f.needLogin = login;
  f.email = user + QStringLiteral("@example.com");
  f.typeIndex = 0;
  return Exec(BuildAccountInsert(f));
}

void PortTextRows(const char *acceptedColumn) {
  QTest::addColumn<QString>("port");
  QTest::addColumn<bool>(acceptedColumn);
  QTest::newRow("0") << "0" << false;
  QTest::newRow("1") << "1" << true;
  QTest::newRow("25") << "25" << true;
  QTest::newRow("65535") << "65535" << true;
  // 65536 is one past the largest port, as 0 is one below the smallest.
  QTest::newRow("65536") << "65536" << false;
  QTest::newRow("105351") << "105351" << false;
  QTest::newRow("-1") << "-1" << false;
  QTest::newRow("beyond 64 bits") << "99999999999999999999" << false;
  QTest::newRow("with a blank") << " 105351" << false;
}
