#pragma once

#include "ImapSession.h"
#include "MailOperations.h"
#include "mailservers/AccountInbox.h"

// How the reader reaches an account's inbox: its own settings, the account's SMTP login and
// password where the inbox has none of its own, the account's certificate file (证书文件).
ImapAccount InboxImapAccount(const AccountInbox &inbox, const SmtpAccount &account);
