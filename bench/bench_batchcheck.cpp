// The check before sending of a 10,000-row batch against a 10,000-row archive, beside its goal
// of 50 ms and beside the floor of any check over the stored batch: a bare SELECT of the
// columns it reads from payslip and from the rows kept beside the archive (archive_name and
// archive_address), in the same run on the same file. Beside them, the bare SELECT of the same
// columns from slip itself, which the check read before it kept them, and the one-off cost of
// making them for an archive an older build left.
//
//   build/bench/bench_batchcheck [--rows N] [--archive N] [--runs R] [--folder DIR]
//
// Batch and archive hold payslips of a 30-column payroll (about 3 kB each, on disk beside the
// columns read); one row in a hundred has a changed address and one in a thousand shares its
// address, so the check has findings to compose. --folder puts payslip.mdb on the disk to
// measure.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "data/Data.h"
#include "sending/ArchiveRecipients.h"
#include "sending/BatchCheck.h"
#include "sending/BatchCheckStore.h"

namespace {
constexpr double kGoalMs = 50.0;

QString nameOf(int n) { return QStringLiteral("员工%1").arg(n, 5, 10, QLatin1Char('0')); }
QString addressOf(int n) { return QStringLiteral("employee%1@example.com").arg(n); }
// This month's address: one in a hundred changed since last time, one in a thousand shared.
QString batchAddress(int n) {
  if (n % 100 == 7) return QStringLiteral("new.") + addressOf(n);
  if (n % 1000 == 9) return addressOf(n - 1);
  return addressOf(n);
}

// A payslip of a 30-column payroll, as long as the builders make one (about 3 kB).
QString payslipDocument() {
  QString html = QStringLiteral(
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>工资条"
      "</title></head><body><table border=\"1\"><tr><th colspan=\"30\" "
      "rowspan=\"1\">示例科技有限公司2026年11月工资表</th></tr><tr>");
  for (int c = 1; c <= 30; ++c) html += QStringLiteral("<th>栏目%1</th>").arg(c);
  html += QStringLiteral("</tr><tr>");
  for (int c = 1; c <= 30; ++c)
    html += QStringLiteral("<td align=\"right\">%1</td>").arg(1000 + c * 13.37, 0, 'f', 2);
  html += QStringLiteral("</tr></table><br><hr/><a>人事部</a><br>\r</body>\r</html>");
  return html;
}

bool fill(DbConnection &connection, int rows, int archived, QString &error) {
  if (!connection.ensureOpen(error)) return false;
  QSqlDatabase db = connection.database();
  if (!db.transaction()) return false;
  QSqlQuery query(db);
  const QString html = payslipDocument();
  // Last month's payslips of the same employees, then older months for the rest of the rows;
  // the archive keeps whole payslips, as sending leaves them.
  query.prepare(
      QStringLiteral("insert into slip(f2,email_address,html_str,send_status) values(?,?,?,1)"));
  for (int i = 0; i < archived; ++i) {
    const int n = rows - 1 - (i % rows);
    query.addBindValue(nameOf(n));
    query.addBindValue(addressOf(n));
    query.addBindValue(html);
    if (!query.exec()) {
      error = query.lastError().text();
      return false;
    }
  }
  query.prepare(
      QStringLiteral("insert into payslip(f1,f2,f3,email_address,html_str,row_number) "
                     "values('001',?,'研发部',?,?,?)"));
  for (int n = 0; n < rows; ++n) {
    query.addBindValue(nameOf(n));
    query.addBindValue(batchAddress(n));
    query.addBindValue(html);
    query.addBindValue(n + 3);
    if (!query.exec()) {
      error = query.lastError().text();
      return false;
    }
  }
  if (!StoreBatchCheck(connection, {}, rows, error)) return false;
  return db.commit();
}

// A bare SELECT of the batch's columns the check reads and of the archive's, turned into texts
// and nothing else: with the rows kept beside the archive the floor of the check, with slip
// what the check read before it kept them.
qint64 bareSelect(DbConnection &connection, const QStringList &archiveSql) {
  QSqlQuery query(connection.database());
  query.setForwardOnly(true);
  qint64 seen = 0;
  for (const QString &sql :
       QStringList{"select row_number,f2,email_address from payslip order by payslip_id"} +
           archiveSql) {
    query.exec(sql);
    while (query.next())
      seen += query.value(0).toString().size() + query.value(1).toString().size() +
              query.value(2).toString().size();
  }
  return seen;
}

double median(QList<double> values) {
  std::sort(values.begin(), values.end());
  return values.isEmpty() ? 0 : values.at(values.size() / 2);
}
}  // namespace

int main(int argc, char *argv[]) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addOption({"rows", "payslips in the batch", "N", "10000"});
  parser.addOption({"archive", "rows in slip", "N", "10000"});
  parser.addOption({"runs", "runs of each measurement (the median is shown)", "R", "21"});
  parser.addOption({"folder", "where payslip.mdb goes (default: a temporary folder)", "DIR"});
  parser.process(app);
  const int rows = parser.value("rows").toInt();
  const int archived = parser.value("archive").toInt();
  const int runs = std::max(1, parser.value("runs").toInt());

  QTemporaryDir temporary;
  QString folder = parser.isSet("folder") ? parser.value("folder") : temporary.path();
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  QFile::remove(PayslipDatabasePath(folder));
  DbConnection connection;
  QString error;
  if (!OpenPayslipDatabase(connection, folder, error) || !fill(connection, rows, archived, error)) {
    std::fprintf(stderr, "cannot prepare %s: %s\n", qPrintable(PayslipDatabasePath(folder)),
                 qPrintable(error));
    return 2;
  }

  // The rows kept beside an archive an older build left, made once by the first check.
  QElapsedTimer firstClock;
  firstClock.start();
  qint64 keptUpTo = 0;
  if (!UpdateArchiveRecipients(connection, keptUpTo, error)) {
    std::fprintf(stderr, "cannot keep the archive's recipients: %s\n", qPrintable(error));
    return 2;
  }
  const double firstMs = firstClock.nsecsElapsed() / 1e6;

  QList<double> floorMs, slipMs, storedMs, beforeStoreMs;
  qsizetype findings = 0;
  QList<BatchRecipient> recipients;  // the batch as the conversion holds it before storing
  for (int n = 0; n < rows; ++n) recipients.append({n + 3, nameOf(n), batchAddress(n)});
  for (int run = 0; run < runs; ++run) {
    QElapsedTimer clock;
    clock.start();
    const qint64 seen = bareSelect(connection, {"select name,address,address_key from archive_name",
                                                "select address_key,name from archive_address"});
    floorMs << clock.nsecsElapsed() / 1e6;
    clock.start();
    bareSelect(connection, {"select payslip_id,f2,email_address from slip order by payslip_id"});
    slipMs << clock.nsecsElapsed() / 1e6;
    if (seen == 0 && rows > 0) {
      std::fprintf(stderr, "the bare SELECT read nothing\n");
      return 2;
    }

    clock.start();
    QList<BatchFinding> found;
    if (!CheckStoredBatch(connection, found, error)) {
      std::fprintf(stderr, "check failed: %s\n", qPrintable(error));
      return 2;
    }
    storedMs << clock.nsecsElapsed() / 1e6;
    findings = found.size();

    // The conversion's check: its recipients in memory, the archive from the file.
    clock.start();
    ArchiveIndex archive;
    if (!archive.load(connection, -1, error)) return 2;
    const QList<BatchFinding> before = CheckBatch(recipients, archive, {});
    beforeStoreMs << clock.nsecsElapsed() / 1e6;
    if (before.size() != findings) {
      std::fprintf(stderr, "the two checks disagree: %lld and %lld findings\n",
                   static_cast<long long>(before.size()), static_cast<long long>(findings));
      return 2;
    }
  }

  std::printf("check before sending: %d payslips against %d archived, %d runs (median)\n", rows,
              archived, runs);
  std::printf("  bare SELECT of payslip and kept rows (floor)        %8.1f ms\n", median(floorMs));
  std::printf("  bare SELECT of payslip and slip (as read before)    %8.1f ms\n", median(slipMs));
  std::printf(
      "  check of the stored batch                           %8.1f ms   goal %.0f ms, %lld "
      "findings\n",
      median(storedMs), kGoalMs, static_cast<long long>(findings));
  std::printf("  check in the conversion (before storing)            %8.1f ms   goal %.0f ms\n",
              median(beforeStoreMs), kGoalMs);
  std::printf(
      "  first check after an older build (once)             %8.1f ms   keeps %d archived rows\n",
      firstMs, archived);
  return 0;
}
