#pragma once

#include <QString>
#include <QStringList>

class DbConnection;

// What the check before sending asks of the archive, kept beside slip, whose rows carry whole
// payslips: the most recent archived row of each name and of each address. The check reads
// these few rows instead of every payslip ever archived, and each address's key as it was
// computed once.
//
//   archive_name(name, payslip_id, address, address_key): the most recent row of each name
//   archive_address(address_key, payslip_id, name): the most recent row of each address
//   archive_span(first_id, last_id): slip's first and last payslip_id when they were made
//
// name is f2 trimmed (rows without a name are left out), address is email_address as archived,
// address_key is ArchivedAddressKey(address).

// An archived address as the check compares it: the one address it stands for when it is one,
// else its trimmed text (an older batch stored whole cell texts), in lower case.
QString ArchivedAddressKey(const QString &stored);

// Brings the tables up to slip: adds the rows archived since they were last brought up, and
// makes them again from slip when slip's ends are not theirs (a purge, rows removed by other
// means). lastId: the last payslip_id they now hold, 0 when nothing is archived (and nothing
// was written). False, with the engine's text, when the
// file cannot be written now: read-only, another connection writing, a transaction open on this
// one.
bool UpdateArchiveRecipients(DbConnection &connection, qint64 &lastId, QString &errorText);

// The statements a purge of slip runs in its transaction: the tables are made again from what
// is left at the next check.
QStringList ForgetPurgedArchiveRecipients();
