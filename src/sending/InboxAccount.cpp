/*
 * Translates an account's inbox settings into the session's ImapAccount, mapping each inbox
 * security to its IMAP counterpart one for one and taking the certificate file from the sending
 * account.
 */
#include "InboxAccount.h"

ImapAccount InboxImapAccount(const AccountInbox &inbox, const SmtpAccount &account) {
  ImapAccount imap;
  imap.host = inbox.host;
  imap.port = inbox.port;
  switch (inbox.security) {
    case InboxSecurity::Tls:
      imap.security = ImapSecurity::ImplicitTls;
      break;
    case InboxSecurity::StartTls:
      imap.security = ImapSecurity::StartTls;
      break;
    case InboxSecurity::Plain:
      imap.security = ImapSecurity::Plain;
      break;
  }
  // User and password fall back separately: an inbox with only a password of its own logs in as
  // the SMTP user with that password.
  imap.user = inbox.user.isEmpty() ? account.username : inbox.user;
  imap.password = inbox.password.isEmpty() ? account.pwd : inbox.password;
  imap.caFile = account.caFile;
  return imap;
}
