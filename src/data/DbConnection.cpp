#include "DbConnection.h"

#include <QAtomicInt>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include "DatabaseFileMode.h"

namespace {
// Gives every connection a distinct name across threads, because Qt keeps its connections in one
// table by name.
QAtomicInt connectionCounter;
// Writers wait up to 15 seconds for another program's lock before failing with a busy error.
constexpr int kBusyTimeoutMs = 15000;

// What the user can do about an error of the file rather than of a statement; the engine's
// own words follow for whoever supports them.
QString FileProblem(int primaryCode) {
  switch (primaryCode) {
    case 5:  // SQLITE_BUSY
    case 6:  // SQLITE_LOCKED
      return QStringLiteral("数据库文件正被其他程序使用，请稍后再试。");
    case 8:  // SQLITE_READONLY
      return QStringLiteral("数据库文件不能写入，请检查程序文件夹和payslip.mdb的写入权限。");
    case 10:  // SQLITE_IOERR
      return QStringLiteral("读写数据库文件时磁盘出错，请检查磁盘后再试。");
    case 11:  // SQLITE_CORRUPT
    case 26:  // SQLITE_NOTADB
      return QStringLiteral("数据库文件payslip.mdb已损坏或不是本程序的数据库。");
    case 13:  // SQLITE_FULL
      return QStringLiteral("磁盘空间已满，数据库无法写入，请清理磁盘空间后再试。");
    case 14:  // SQLITE_CANTOPEN
      return QStringLiteral("无法打开数据库文件，请检查程序文件夹是否存在并可写入。");
    default:
      return QString();
  }
}
}  // namespace

bool RunSql(QSqlQuery &query, const QString &sql, QString &errorText) {
  if (query.exec(sql)) return true;
  errorText = EngineMessage(query.lastError());
  return false;
}

QString EngineMessage(const QSqlError &error) {
  const QString db = error.databaseText().trimmed();
  const QString engine = db.isEmpty() ? error.driverText().trimmed() : db;
  bool numeric = false;
  const int code = error.nativeErrorCode().toInt(&numeric);
  // Extended result codes carry the primary code in their low byte: 266, a read error, masks to 10
  // and gets the disk advice.
  const QString problem = numeric ? FileProblem(code & 0xFF) : QString();
  // A code not listed, or a native code that is not a number, gives the engine's text alone.
  if (problem.isEmpty()) return engine;
  return problem + QStringLiteral("（") + engine + QStringLiteral("）");
}

bool ConfigureSqliteConnection(QSqlDatabase &db, QString &errorText) {
  QSqlQuery q(db);
  for (const char *pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL"}) {
    if (!q.exec(QString::fromLatin1(pragma))) {
      errorText = EngineMessage(q.lastError());
      return false;
    }
  }
  return true;
}

DbConnection::DbConnection()
    : name_(QStringLiteral("korvane-db-%1").arg(connectionCounter.fetchAndAddRelaxed(1))),
      owner_(QThread::currentThread()) {
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
  db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
}

DbConnection::~DbConnection() {
  checkThread();
  {
    // The handle is fetched without opening it, and it is released at the end of the block before
    // removeDatabase drops the name.
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    if (db.isOpen()) db.close();
  }
  QSqlDatabase::removeDatabase(name_);
}

void DbConnection::checkThread() const {
  if (QThread::currentThread() != owner_) {
    qFatal("database connection %s used from a thread that does not own it", qPrintable(name_));
  }
}

QSqlDatabase DbConnection::database() const {
  checkThread();
  return QSqlDatabase::database(name_, false);
}

void DbConnection::setDatabasePath(const QString &path) {
  QSqlDatabase db = database();
  // A new path closes an open connection so that the next statement reopens on the new file; the
  // same path leaves it open.
  if (db.isOpen() && db.databaseName() != path) db.close();
  db.setDatabaseName(path);
}

QString DbConnection::databasePath() const { return database().databaseName(); }

bool DbConnection::hasDatabasePath() const { return !databasePath().isEmpty(); }

bool DbConnection::isOpen() const { return database().isOpen(); }

bool DbConnection::ensureOpen(QString &errorText) {
  QSqlDatabase db = database();
  if (db.isOpen()) return true;
  if (db.databaseName().isEmpty()) {
    errorText = QStringLiteral("未指定数据库文件");
    return false;
  }
  // SQLite would create a missing file, and its side files, readable by everyone.
  if (!CreateOwnerOnlyDatabaseFile(db.databaseName(), errorText)) return false;
  if (!db.open()) {
    errorText = EngineMessage(db.lastError());
    return false;
  }
  if (!ConfigureSqliteConnection(db, errorText)) {
    db.close();
    return false;
  }
  return true;
}

bool DbConnection::checkpoint(QString &errorText) {
  QSqlDatabase db = database();
  if (!db.isOpen()) return true;
  QSqlQuery q(db);
  // Another connection reading at this moment keeps part of the log; the next checkpoint, or
  // the last connection closing, writes the rest.
  if (!q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"))) {
    errorText = EngineMessage(q.lastError());
    return false;
  }
  return true;
}
