#pragma once

#include <QString>

// A sender account as the tests store it in smtp_server; the defaults are a local server
// without login.
struct TestAccount {
  int id = 0;  // server_id; 0: the table numbers it
  QString name = QStringLiteral("本地");
  QString host = QStringLiteral("127.0.0.1");
  int port = 25;
  QString user = QStringLiteral("hr@example.com");
  QString password = QStringLiteral("secret");
  bool login = false;
  QString address = QStringLiteral("hr@example.com");
  int emailType = 1;  // -1: left empty
};

// Inserts the account through the installed data module; its server_id, or 0 with a warning
// when the insert failed.
int AddTestAccount(const TestAccount &account);
