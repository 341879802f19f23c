/*
 * Holds the global data module and the helpers that run SQL on a DbQuery and turn failures into
 * the program's error texts, and creates payslip.mdb with its tables on first use. The overloads
 * without a connection or query use DataModule1's shared pair, so DataModule1 must be set before
 * they are called. OpenPayslipDatabase only points the connection at the file; the connection
 * opens on its first statement.
 */
#include "Data.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>

#include "DatabaseFileMode.h"
#include "PayslipSchema.h"
#include "ProgramFolder.h"
#include "SecretText.h"
#include "SqlText.h"

TDataModule1 *DataModule1 = nullptr;

namespace {
const QString kCrLf = QStringLiteral("\r\n");
const QString kSuccess = QStringLiteral("Success");
const QString kErrorWord = QStringLiteral("错误");
}  // namespace

// The query binds to the connection member, which is declared first and so is already constructed.
TDataModule1::TDataModule1() : ADOQueryAccessComm(ADOConnectionAccess) {}

TDataModule1::~TDataModule1() {
  // The shared query is closed first, so that no result of its own is still open on the connection
  // while the log is checkpointed.
  ADOQueryAccessComm.close();
  CheckpointLog();
}

void TDataModule1::CheckpointLog() {
  QString ignored;  // at the end of a run there is nobody left to tell
  ADOConnectionAccess.checkpoint(ignored);
}

QString PayslipDatabasePath() { return PayslipDatabasePath(ProgramFolder()); }

QString PayslipDatabasePath(const QString &folder) {
  return folder + QStringLiteral("payslip.mdb");
}

bool SqlOpen(const QString &sql, DbQuery &query, QString &errorText) {
  errorText = kSuccess;
  QString engine;
  if (query.open(sql, engine)) return true;
  errorText = engine + kCrLf + kErrorWord;
  return false;
}

bool SqlExec(const QString &sql, DbQuery &query, QString &errorText) {
  return SqlExec(sql, query, errorText, {});
}

bool SqlExec(const QString &sql, DbQuery &query, QString &errorText, const QStringList &secrets) {
  errorText = kSuccess;
  QString engine;
  if (query.exec(sql, engine)) return true;
  // Masking runs after the pieces are joined, so a secret echoed in the engine's message and the
  // same secret in the statement text are both hidden.
  errorText = MaskSecrets(engine + kCrLf + kErrorWord + kCrLf + sql, secrets);
  return false;
}

bool SqlOpenBound(const QString &sql, const QVariantList &values, DbQuery &query,
                  QString &errorText) {
  errorText = kSuccess;
  QString engine;
  if (query.openBound(sql, values, engine)) return true;
  errorText = engine + kCrLf + kErrorWord;
  return false;
}

namespace {
// The statement as the literal text it stands for, for an error message.
QString WrittenIn(const QString &sql, const QVariantList &values) {
  QString text;
  int next = 0;
  // Each ? takes the next value in order, and a ? beyond the last value is copied as is. With "a=?
  // and b=?" and the values 7 and the text x, the result is a=7 and b= followed by x as
  // QuotedSqlText writes it.
  for (QChar c : sql) {
    if (c != QLatin1Char('?') || next >= values.size()) {
      text += c;
      continue;
    }
    const QVariant &value = values.at(next++);
    text +=
        value.typeId() == QMetaType::QString ? QuotedSqlText(value.toString()) : value.toString();
  }
  return text;
}
}  // namespace

bool SqlExecBound(const QString &sql, const QVariantList &values, DbQuery &query,
                  QString &errorText) {
  errorText = kSuccess;
  QString engine;
  if (query.execBound(sql, values, engine)) return true;
  errorText = engine + kCrLf + kErrorWord + kCrLf + WrittenIn(sql, values);
  return false;
}

bool ArchiveSentPayslip(int payslipId) {
  return ArchiveSentPayslip(DataModule1->ADOQueryAccessComm, payslipId);
}

bool ArchiveSentPayslip(DbQuery &query, int payslipId) {
  // The caller learns only success or failure; the error text is dropped.
  QString ignored;
  return SqlExecBound(
      QStringLiteral("insert into slip(f1,f2,f3,email_address,html_str,[send_status],smtp_server,"
                     "send_time)  select f1,f2,f3,email_address,html_str,send_status,smtp_server,"
                     "send_time from payslip  where payslip_id=?"),
      {payslipId}, query, ignored);
}

bool CreateDatabaseFile(const QString &path, QString &errorText) {
  // A connection name of its own, removed again below, so the new file is set up apart from any
  // DbConnection.
  const QString name = QStringLiteral("korvane-create");
  if (!CreateOwnerOnlyDatabaseFile(path, errorText)) return false;
  bool ok = false;
  {
    // The handle lives only in this block, so no copy of it is left when removeDatabase drops the
    // name.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    // The file is still empty; setting the journal mode writes its header.
    if (!db.open()) {
      errorText = EngineMessage(db.lastError());
    } else {
      ok = ConfigureSqliteConnection(db, errorText);
      db.close();
    }
  }
  QSqlDatabase::removeDatabase(name);
  if (ok && !QFileInfo::exists(path)) {
    errorText = QStringLiteral("无法创建数据库文件 ") + path;
    ok = false;
  }
  // An empty file left behind would pass for a database on the next start.
  if (!ok && QFileInfo(path).size() == 0) QFile::remove(path);
  return ok;
}

bool CreatePayslipTables(DbQuery &query, QString &errorText) {
  for (const QString &statement : PayslipTableStatements()) {
    if (!SqlExec(statement, query, errorText)) return false;
  }
  return true;
}

bool OpenPayslipDatabase(QString &errorText) {
  return OpenPayslipDatabase(DataModule1->ADOConnectionAccess, ProgramFolder(), errorText);
}

bool OpenPayslipDatabase(DbConnection &connection, const QString &folder, QString &errorText) {
  if (connection.isOpen()) return true;
  const QString path = PayslipDatabasePath(folder);
  // An existing file is used as it stands: its tables are neither checked nor created.
  if (QFileInfo::exists(path)) {
    connection.setDatabasePath(path);
    return true;
  }
  QString stepError;
  if (!CreateDatabaseFile(path, stepError)) {
    errorText = stepError;
    return false;
  }
  connection.setDatabasePath(path);
  // Setting the path opens nothing; the first statement of CreatePayslipTables opens the
  // connection through ensureOpen.
  DbQuery query(connection);
  if (!CreatePayslipTables(query, stepError)) {
    errorText = stepError;
    return false;
  }
  // A first run killed before any clean exit must still leave a file that holds the tables on
  // its own, for a user who copies payslip.mdb alone.
  connection.checkpoint(stepError);
  return true;
}

void PointAtPayslipDatabase(DbConnection &connection) {
  connection.setDatabasePath(PayslipDatabasePath());
}
