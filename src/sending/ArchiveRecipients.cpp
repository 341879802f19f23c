#include "ArchiveRecipients.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "MailAddress.h"
#include "data/DbConnection.h"

namespace {
const QStringList kCreate = {
    QStringLiteral("create table if not exists archive_name(name text primary key, payslip_id "
                   "integer not null, address text not null, address_key text not null)"),
    QStringLiteral("create table if not exists archive_address(address_key text primary key, "
                   "payslip_id integer not null, name text not null)"),
    QStringLiteral("create table if not exists archive_span(first_id integer not null, last_id "
                   "integer not null)")};

// slip's first and last payslip_id (0: empty), read from the ends of its tree, and those the
// tables were made up to: none when never made or after a purge.
struct Ends {
  qint64 slipFirst = 0, slipLast = 0;
  bool own = false;
  qint64 ownFirst = 0, ownLast = 0;
  bool current() const { return own && slipFirst == ownFirst && slipLast == ownLast; }
  // Rows are only ever archived after the last. No span, or other ends, mean slip lost rows the
  // tables may hold.
  bool startOver() const { return !own || ownFirst != slipFirst || ownLast > slipLast; }
};

bool readEnds(QSqlQuery &query, bool made, Ends &ends, QString &errorText) {
  if (!RunSql(query,
              // Apart: SQLite reads one end of the tree only for a lone min() or max().
              QStringLiteral("select coalesce((select min(payslip_id) from slip),0),"
                             "coalesce((select max(payslip_id) from slip),0)"),
              errorText) ||
      !query.next())
    return false;
  ends = Ends{query.value(0).toLongLong(), query.value(1).toLongLong()};
  query.finish();
  if (!made) return true;
  if (!RunSql(query, QStringLiteral("select first_id,last_id from archive_span"), errorText))
    return false;
  if (query.next()) {
    ends.own = true;
    ends.ownFirst = query.value(0).toLongLong();
    ends.ownLast = query.value(1).toLongLong();
  }
  query.finish();
  return true;
}

bool tablesMade(QSqlQuery &query, bool &made, QString &errorText) {
  if (!RunSql(query,
              QStringLiteral("select count(*) from sqlite_master where type='table' and name in "
                             "('archive_name','archive_address','archive_span')"),
              errorText) ||
      !query.next())
    return false;
  made = query.value(0).toInt() == 3;
  query.finish();
  return true;
}

// The most recent of slip's new rows for each name and each address, gathered before any is
// written: an archive of many months has many rows per employee.
struct NewRows {
  struct Name {
    qint64 id;
    QString address, key;
  };
  struct Address {
    qint64 id;
    QString name;
  };
  QHash<QString, Name> byName;
  QHash<QString, Address> byAddress;
};

bool readNewRows(QSqlDatabase &db, qint64 after, NewRows &rows, QString &errorText) {
  QSqlQuery read(db);
  read.setForwardOnly(true);
  // In archive order: each name and address keeps its most recent row.
  if (!read.prepare(QStringLiteral("select payslip_id,f2,email_address from slip where "
                                   "payslip_id>? order by payslip_id"))) {
    errorText = EngineMessage(read.lastError());
    return false;
  }
  read.addBindValue(after);
  if (!read.exec()) {
    errorText = EngineMessage(read.lastError());
    return false;
  }
  while (read.next()) {
    const QString name = read.value(1).toString().trimmed();
    if (name.isEmpty()) continue;
    const qint64 id = read.value(0).toLongLong();
    const QString address = read.value(2).toString();
    const QString key = ArchivedAddressKey(address);
    rows.byName.insert(name, {id, address, key});
    rows.byAddress.insert(key, {id, name});
  }
  return true;
}

bool exec(QSqlQuery &query, const QVariantList &values, QString &errorText) {
  for (const QVariant &v : values) query.addBindValue(v);
  if (query.exec()) return true;
  errorText = EngineMessage(query.lastError());
  return false;
}

// Inside the write transaction: slip's rows past the last one taken (all of them when starting
// over), and the span they were taken up to.
bool takeNewRows(QSqlDatabase &db, const Ends &ends, QString &errorText) {
  QSqlQuery write(db);
  if (ends.startOver() &&
      (!RunSql(write, QStringLiteral("delete from archive_name"), errorText) ||
       !RunSql(write, QStringLiteral("delete from archive_address"), errorText)))
    return false;
  NewRows rows;
  if (!readNewRows(db, ends.startOver() ? 0 : ends.ownLast, rows, errorText)) return false;
  QSqlQuery byName(db), byAddress(db);
  if (!byName.prepare(QStringLiteral("insert or replace into archive_name values(?,?,?,?)")) ||
      !byAddress.prepare(QStringLiteral("insert or replace into archive_address values(?,?,?)"))) {
    errorText =
        EngineMessage(byName.lastError().isValid() ? byName.lastError() : byAddress.lastError());
    return false;
  }
  for (auto it = rows.byName.cbegin(); it != rows.byName.cend(); ++it)
    if (!exec(byName, {it.key(), it->id, it->address, it->key}, errorText)) return false;
  for (auto it = rows.byAddress.cbegin(); it != rows.byAddress.cend(); ++it)
    if (!exec(byAddress, {it.key(), it->id, it->name}, errorText)) return false;
  return RunSql(write, QStringLiteral("delete from archive_span"), errorText) &&
         RunSql(write,
                QStringLiteral("insert into archive_span values(%1,%2)")
                    .arg(ends.slipFirst)
                    .arg(ends.slipLast),
                errorText);
}
}  // namespace

QString ArchivedAddressKey(const QString &stored) {
  QString address;
  if (CheckMailAddress(stored, address) != MailAddressProblem::None) address = stored.trimmed();
  return address.toLower();
}

bool UpdateArchiveRecipients(DbConnection &connection, qint64 &lastId, QString &errorText) {
  if (!connection.ensureOpen(errorText)) return false;
  QSqlDatabase db = connection.database();
  QSqlQuery query(db);
  bool made = false;
  Ends ends;
  if (!tablesMade(query, made, errorText) || !readEnds(query, made, ends, errorText)) return false;
  // Nothing archived since, or nothing archived at all: nothing to write, no lock taken.
  if (made ? ends.current() : ends.slipLast == 0) {
    lastId = ends.slipLast;
    return true;
  }
  // IMMEDIATE: the ends read again below stay true until the commit.
  if (!RunSql(query, QStringLiteral("BEGIN IMMEDIATE"), errorText)) return false;
  bool ok = true;
  for (const QString &sql : kCreate) ok = ok && RunSql(query, sql, errorText);
  ok = ok && readEnds(query, true, ends, errorText) && takeNewRows(db, ends, errorText) &&
       RunSql(query, QStringLiteral("COMMIT"), errorText);
  if (!ok) {
    query.exec(QStringLiteral("ROLLBACK"));
    return false;
  }
  lastId = ends.slipLast;
  return true;
}

QStringList ForgetPurgedArchiveRecipients() {
  return kCreate + QStringList{QStringLiteral("delete from archive_span")};
}
