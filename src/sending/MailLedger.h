#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include "mailservers/AccountLimits.h"

class DbQuery;

// One mail an account sent: who was sent which payslip, when, through which account, and what
// the server answered. In mail_record, a table of our own beside slip, which it leaves as it is;
// payroll records of this kind are kept for two years.
struct MailRecordEntry {
  QDateTime sentAt;
  int serverId = 0;
  QString accountName;
  QString recipient;
  int payslipId = 0;
  QString subject;
  QString reply;
  QByteArray messageId;
};

// The limit table and the record's tables, when missing.
bool EnsureMailLedgerTables(DbQuery &query, QString &errorText);
// Whether the record exists (a folder that never used limits or the record has none). Limits
// set in the account editor alone make account_limit but no record.
bool MailLedgerExists(DbQuery &query);

bool RecordMail(DbQuery &query, const MailRecordEntry &entry, QString &errorText);
// The mails the account sent on the given day; 0 without a record.
int MailsSentOn(DbQuery &query, int serverId, const QDate &day);

// A mail under way, in mail_in_flight: marked before its session starts, cleared once its
// outcome is recorded. A row still marked after a crash may or may not have gone out.
void MarkMailInFlight(DbQuery &query, int payslipId, int serverId, const QDateTime &at);
void ClearMailInFlight(DbQuery &query, int payslipId);

struct InFlightMail {
  int payslipId = 0;
  QString name;
  QString address;
  QString accountName;
};
// The unsent payslips of the batch left marked by an interrupted pass ("待确认"); marks of rows
// sent meanwhile or no longer in the batch are dropped.
QList<InFlightMail> UnconfirmedMails(DbQuery &query);
// The user's choice: mark the row sent (archived as any sent row), or send it again (the
// mark goes, the row stays unsent).
bool SettleUnconfirmedMail(DbQuery &query, int payslipId, bool markSent, QString &errorText);
