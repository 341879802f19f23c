#pragma once

#include <QDateTime>
#include <QString>

#include "ImapInboxReader.h"

class DbQuery;

// Where the last check of an account's inbox stopped, in inbox_position, a table of our own. The
// position belongs to one mailbox on one server under one login: when the account's inbox is
// changed to another, its messages are read from the start.
struct StoredInboxPosition {
  QString host;
  QString user;
  MailboxPosition position;
  QDateTime checkedAt;
};

// The account's position, or none (a zero position) when the stored one is of another mailbox.
MailboxPosition ReadInboxPosition(DbQuery &query, int serverId, const QString &host,
                                  const QString &user);
bool SaveInboxPosition(DbQuery &query, int serverId, const StoredInboxPosition &stored,
                       QString &errorText);
