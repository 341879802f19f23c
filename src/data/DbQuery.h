#pragma once

#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <map>
#include <memory>

class DbConnection;

// A query object on one connection, as the SQL helpers use it: open on a select's result
// positioned on its first row, or closed.
class DbQuery {
 public:
  explicit DbQuery(DbConnection &connection);
  DbQuery(const DbQuery &) = delete;
  DbQuery &operator=(const DbQuery &) = delete;

  DbConnection &connection() { return connection_; }

  bool isOpen() const { return open_; }
  void close();
  // Runs a select and positions on its first row. Error text: the engine's message.
  bool open(const QString &sql, QString &errorText);
  // Runs a statement that returns no rows; the query is closed afterwards.
  bool exec(const QString &sql, QString &errorText);
  // The parameterised form, for statements with :named parameters.
  bool prepare(const QString &sql, QString &errorText);
  void bindValue(const QString &placeholder, const QVariant &value);
  bool execPrepared(QString &errorText);
  // Statements with ? placeholders and their values in order: open positions on the first row
  // as open() does, exec returns no rows. While statements are kept, each distinct text is
  // prepared once and reused (a send pass runs the same few for every mail); keeping them off
  // finalises them.
  bool openBound(const QString &sql, const QVariantList &values, QString &errorText);
  bool execBound(const QString &sql, const QVariantList &values, QString &errorText);
  void keepStatements(bool keep);

  bool eof() const;
  void next();
  void first();
  int recordCount();
  QVariant field(int index) const;
  QVariant fieldByName(const QString &name) const;
  QSqlQuery &sqlQuery() { return query_; }

 private:
  QSqlQuery *bound(const QString &sql, const QVariantList &values, QString &errorText);
  const QSqlQuery &current() const { return kept_ ? *kept_ : query_; }
  QSqlQuery &current() { return kept_ ? *kept_ : query_; }

  DbConnection &connection_;
  QSqlQuery query_;
  bool keep_ = false;
  std::map<QString, std::unique_ptr<QSqlQuery>> statements_;
  QSqlQuery *kept_ = nullptr;  // the kept statement now open, if any
  bool open_ = false;
  int recordCount_ = -1;
};
