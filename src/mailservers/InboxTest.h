#pragma once

#include <QString>
#include <functional>

#include "AccountInbox.h"

// An account's inbox as the account windows test it: its own settings, and the sending login,
// password and certificate file it falls back on.
struct InboxTestAccount {
  AccountInbox inbox;
  QString smtpUser;
  QString smtpPassword;
  QString caFile;
};

// Logs in and opens the inbox; the text says how many messages it holds, or why it failed.
// Blocking. Reading a mailbox belongs to the sending floor, so the program installs it at
// start; none installed, the test says so.
using InboxTester = std::function<bool(const InboxTestAccount &account, QString &text)>;
void SetInboxTester(InboxTester tester);
bool TestInbox(const InboxTestAccount &account, QString &text);
