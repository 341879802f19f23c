#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

class DbConnection;
struct sqlite3;
struct sqlite3_stmt;

// A statement prepared once on the connection's SQLite handle whose text parameters are bound
// as UTF-8. Qt's driver binds every QString as UTF-16, which SQLite then converts to the
// file's UTF-8 itself, a character at a time: for payslips of a few kilobytes that conversion
// costs more than storing them. Parameters are numbered from 1, as in SQLite.
class Utf8Statement {
 public:
  explicit Utf8Statement(DbConnection &connection) : connection_(connection) {}
  ~Utf8Statement();
  Utf8Statement(const Utf8Statement &) = delete;
  Utf8Statement &operator=(const Utf8Statement &) = delete;

  // Prepares sql unless it is what the statement already holds on the open connection.
  bool prepare(const QString &sql, QString &errorText);
  // A null text binds NULL, as the driver binds a null QString; an empty one ''.
  void bindText(int parameter, const QString &text);
  // Text already in UTF-8, as it is bound: a null array binds NULL.
  void bindUtf8(int parameter, QByteArray utf8);
  void bindInt(int parameter, qint64 value);
  // Runs the statement to its end and resets it for the next values. Error text: the engine's
  // message, as for the other statements.
  bool exec(QString &errorText);
  // Gives the statement back before the connection commits or closes.
  void finish();

 private:
  QString engineError(int code) const;

  DbConnection &connection_;
  sqlite3 *handle_ = nullptr;
  sqlite3_stmt *statement_ = nullptr;
  QString sql_;
  std::vector<QByteArray> texts_;  // the bound bytes, held until exec()
};
