#pragma once

#include <QHash>
#include <QString>

class DbQuery;

// How an inbox is reached: TLS from the first byte (993), STARTTLS (143), or plain, which the
// connection allows only to a server on this computer or a private network.
enum class InboxSecurity { Tls, StartTls, Plain };

// "tls", "starttls", "plain": as stored and as the command line names them.
QString InboxSecurityName(InboxSecurity security);
bool InboxSecurityFromName(const QString &name, InboxSecurity &security);

// The inbox of a sender account, where its bounces, replies and read receipts arrive. In
// account_imap, a table of our own created when the first inbox is stored. The user name and
// password are the account's SMTP ones unless set here.
struct AccountInbox {
  QString host;
  int port = 993;
  InboxSecurity security = InboxSecurity::Tls;
  QString user;      // empty: the account's SMTP user name
  QString password;  // empty: the account's SMTP password
  bool isSet() const { return !host.isEmpty(); }
};

// The port an inbox usually has with that security: 993 for TLS, 143 otherwise.
int DefaultInboxPort(InboxSecurity security);

bool AccountInboxesExist(DbQuery &query);
// The account's inbox; one that is not set (empty host) when none was stored.
AccountInbox ReadAccountInbox(DbQuery &query, int serverId);
// Every stored inbox by server_id; empty when the table does not exist.
QHash<int, AccountInbox> ReadAccountInboxes(DbQuery &query);
// An inbox without host removes the stored one (and makes no table).
bool SaveAccountInbox(DbQuery &query, int serverId, const AccountInbox &inbox, QString &errorText);
