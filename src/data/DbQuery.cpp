/*
 * Runs SQL on one DbConnection, either as one-off statements on an owned QSqlQuery or, while
 * keeping is on, on prepared statements cached by their text. Each run first closes what was open
 * and calls ensureOpen, so the connection opens on demand; the row accessors read whichever
 * statement current() selects, the kept one or the owned one.
 */
#include "DbQuery.h"

#include <QSqlError>
#include <QSqlRecord>

#include "DbConnection.h"

DbQuery::DbQuery(DbConnection &connection) : connection_(connection) {}

void DbQuery::close() {
  // A finished statement stays prepared but holds no read open on the database.
  if (kept_) kept_->finish();
  kept_ = nullptr;
  // Assigning a fresh QSqlQuery drops the old result, so the owned query holds no statement.
  query_.finish();
  query_ = QSqlQuery();
  open_ = false;
  recordCount_ = -1;
}

bool DbQuery::open(const QString &sql, QString &errorText) {
  close();
  if (!connection_.ensureOpen(errorText)) return false;
  query_ = QSqlQuery(connection_.database());
  if (!query_.exec(sql)) {
    errorText = EngineMessage(query_.lastError());
    close();
    return false;
  }
  // By now the statement has already run, so a non-select passed here has taken effect before the
  // error is reported.
  if (!query_.isSelect()) {
    errorText = QStringLiteral("语句没有返回记录集");
    close();
    return false;
  }
  open_ = true;
  query_.first();
  return true;
}

bool DbQuery::exec(const QString &sql, QString &errorText) {
  close();
  if (!connection_.ensureOpen(errorText)) return false;
  query_ = QSqlQuery(connection_.database());
  const bool ok = query_.exec(sql);
  if (!ok) errorText = EngineMessage(query_.lastError());
  close();
  return ok;
}

bool DbQuery::prepare(const QString &sql, QString &errorText) {
  close();
  if (!connection_.ensureOpen(errorText)) return false;
  query_ = QSqlQuery(connection_.database());
  if (!query_.prepare(sql)) {
    errorText = EngineMessage(query_.lastError());
    close();
    return false;
  }
  return true;
}

void DbQuery::bindValue(const QString &placeholder, const QVariant &value) {
  query_.bindValue(placeholder, value);
}

bool DbQuery::execPrepared(QString &errorText) {
  // A prepared statement stays prepared after finish, so binding new values and calling this again
  // reruns it.
  const bool ok = query_.exec();
  if (!ok) errorText = EngineMessage(query_.lastError());
  query_.finish();
  return ok;
}

QSqlQuery *DbQuery::bound(const QString &sql, const QVariantList &values, QString &errorText) {
  close();
  if (!connection_.ensureOpen(errorText)) return nullptr;
  QSqlQuery *statement = &query_;
  if (keep_) {
    auto found = statements_.find(sql);
    if (found == statements_.end()) {
      auto prepared = std::make_unique<QSqlQuery>(connection_.database());
      // A failed preparation is not cached, so the same text is prepared again on its next use.
      if (!prepared->prepare(sql)) {
        errorText = EngineMessage(prepared->lastError());
        return nullptr;
      }
      found = statements_.emplace(sql, std::move(prepared)).first;
    }
    // kept_ tells the row accessors which statement to read until the next close.
    statement = kept_ = found->second.get();
  } else {
    query_ = QSqlQuery(connection_.database());
    if (!query_.prepare(sql)) {
      errorText = EngineMessage(query_.lastError());
      close();
      return nullptr;
    }
  }
  for (int i = 0; i < values.size(); ++i) statement->bindValue(i, values.at(i));
  if (!statement->exec()) {
    errorText = EngineMessage(statement->lastError());
    // close also finishes the kept statement, so a failed run leaves no read open.
    close();
    return nullptr;
  }
  return statement;
}

bool DbQuery::openBound(const QString &sql, const QVariantList &values, QString &errorText) {
  QSqlQuery *statement = bound(sql, values, errorText);
  if (!statement) return false;
  if (!statement->isSelect()) {
    errorText = QStringLiteral("语句没有返回记录集");
    close();
    return false;
  }
  open_ = true;
  statement->first();
  return true;
}

bool DbQuery::execBound(const QString &sql, const QVariantList &values, QString &errorText) {
  const bool ok = bound(sql, values, errorText) != nullptr;
  close();
  return ok;
}

void DbQuery::keepStatements(bool keep) {
  close();
  keep_ = keep;
  if (!keep) statements_.clear();
}

bool DbQuery::eof() const { return !open_ || !current().isValid(); }

void DbQuery::next() {
  if (open_) current().next();
}

void DbQuery::first() {
  if (open_) current().first();
}

int DbQuery::recordCount() {
  if (!open_) return 0;
  if (recordCount_ < 0) {
    QSqlQuery &q = current();
    const int here = q.at();
    // Counting walks to the last row and back, and the count is cached until the next close. With
    // three rows and the query on the first one, last() leaves at() at 2, so the count is 3 and
    // the query seeks back to row 0.
    recordCount_ = q.last() ? q.at() + 1 : 0;
    if (here >= 0)
      q.seek(here);
    else
      q.first();
  }
  return recordCount_;
}

QVariant DbQuery::field(int index) const { return eof() ? QVariant() : current().value(index); }

QVariant DbQuery::fieldByName(const QString &name) const {
  return eof() ? QVariant() : current().value(name);
}
