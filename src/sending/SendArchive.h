#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include "DeliveryStatus.h"

class DbConnection;

// One payslip in the archive table slip, as it was sent.
struct ArchivedPayslip {
  QString date;  // send_time as stored: the day of the batch ("2026-12-01")
  QString name;
  QString address;
};

// One mail of the record, with what its mailbox said about it.
struct RecordedMail {
  QDateTime sentAt;
  QString name;  // the employee's, while the payslip is in the current batch; else empty
  QString recipient;
  QString account;
  QString subject;
  DeliveryStatus status = DeliveryStatus::Sent;
  QString reason;  // a bounce's or delay's reason, a confirmation's first line
};

// Which entries to list: one month ("2026-12") and a part of a name, each empty for all.
struct ArchiveFilter {
  QString month;
  QString name;
};

// What a purge removes (or would remove): the entries from before `before`.
struct ArchivePurge {
  QDate before;
  int payslips = 0;
  int mails = 0;
};

// The archive of sent payslips (slip) and the record of mails (mail_record with mail_delivery),
// browsed by month and name, and purged of old entries on request only: payroll records are
// kept for two years, so nothing here ever removes anything by itself.
class SendArchive {
 public:
  static constexpr int kDefaultKeepYears = 2;

  explicit SendArchive(DbConnection &connection);

  bool payslips(const ArchiveFilter &filter, QList<ArchivedPayslip> &out, QString &errorText);
  // Empty without a record.
  bool mails(const ArchiveFilter &filter, QList<RecordedMail> &out, QString &errorText);
  // The months that hold entries, newest first ("2026-12").
  QStringList months();

  // The entries older than `years` years before `today`: counted, or removed in one transaction
  // (a mail's notices go with it).
  bool countOlderThan(int years, const QDate &today, ArchivePurge &purge, QString &errorText);
  bool purgeOlderThan(int years, const QDate &today, ArchivePurge &purge, QString &errorText);

 private:
  DbConnection &connection_;
};

// "YYYY-MM": the form of a month the archive takes.
bool IsArchiveMonth(const QString &text);
