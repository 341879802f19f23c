/*
 * Runs one sqlite3 statement prepared directly on the handle behind the Qt connection, so its text
 * parameters go in as UTF-8. prepare reuses the statement while the handle and the SQL stay the
 * same, the bind calls fill it, exec steps it and resets it, and finish releases it. Bound bytes
 * are kept in texts_ because SQLite is told to read them in place.
 */
#include "Utf8Statement.h"

#include <sqlite3.h>

#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>

#include "DbConnection.h"

namespace {
sqlite3 *sqliteHandle(const QSqlDatabase &db) {
  const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
  // Qt's SQLite driver exposes its handle as a QVariant holding a sqlite3*; any other type name
  // gives nullptr.
  if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) return nullptr;
  return *static_cast<sqlite3 *const *>(handle.constData());
}
}  // namespace

Utf8Statement::~Utf8Statement() { finish(); }

void Utf8Statement::finish() {
  if (statement_) sqlite3_finalize(statement_);
  statement_ = nullptr;
  handle_ = nullptr;
  sql_.clear();
}

QString Utf8Statement::engineError(int code) const {
  // The same shape as the driver's own errors, so the user reads the same message.
  const QString engine = handle_ ? QString::fromUtf8(sqlite3_errmsg(handle_))
                                 : QString::fromUtf8(sqlite3_errstr(code));
  return EngineMessage(QSqlError(QStringLiteral("Unable to execute statement"), engine,
                                 QSqlError::StatementError, QString::number(code)));
}

bool Utf8Statement::prepare(const QString &sql, QString &errorText) {
  if (!connection_.ensureOpen(errorText)) return false;
  sqlite3 *handle = sqliteHandle(connection_.database());
  // Reuse needs both the same SQL and the same handle: a statement prepared on another handle
  // cannot run on this one.
  if (statement_ && handle == handle_ && sql == sql_) return true;
  finish();
  if (!handle) {
    errorText = QStringLiteral("no SQLite connection");
    return false;
  }
  handle_ = handle;
  const QByteArray utf8 = sql.toUtf8();
  const int code = sqlite3_prepare_v2(handle_, utf8.constData(), static_cast<int>(utf8.size()),
                                      &statement_, nullptr);
  if (code != SQLITE_OK) {
    errorText = engineError(code);
    finish();
    return false;
  }
  sql_ = sql;
  return true;
}

void Utf8Statement::bindText(int parameter, const QString &text) {
  bindUtf8(parameter, text.isNull() ? QByteArray() : text.toUtf8());
}

void Utf8Statement::bindUtf8(int parameter, QByteArray utf8) {
  if (utf8.isNull()) {
    sqlite3_bind_null(statement_, parameter);
    return;
  }
  // Slots are indexed from 0 for parameters numbered from 1: parameter 3 needs size 3 and uses
  // texts_[2]. SQLITE_STATIC means SQLite reads these bytes in place until exec, so they must stay
  // here.
  if (texts_.size() < static_cast<size_t>(parameter)) texts_.resize(parameter);
  QByteArray &held = texts_[parameter - 1];
  held = std::move(utf8);
  sqlite3_bind_text(statement_, parameter, held.constData(), static_cast<int>(held.size()),
                    SQLITE_STATIC);
}

void Utf8Statement::bindInt(int parameter, qint64 value) {
  sqlite3_bind_int64(statement_, parameter, value);
}

bool Utf8Statement::exec(QString &errorText) {
  const int code = sqlite3_step(statement_);
  // A row result also counts as success. The statement is stepped just once.
  const bool done = code == SQLITE_DONE || code == SQLITE_ROW;
  if (!done) errorText = engineError(code);
  // The statement is reset and its bindings cleared on failure as well as on success, so the next
  // values start from NULL parameters.
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
  return done;
}
