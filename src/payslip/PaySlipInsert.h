#pragma once

#include <QString>

#include "data/DbQuery.h"
#include "data/Utf8Statement.h"

class SpreadsheetInstance;

// The insert of one payslip row into the batch. Values go in as parameters, so quotes in cell
// texts need no escaping; the statement stays prepared on the query's connection (its texts
// bound as UTF-8) until finish().
class PaySlipInsert {
 public:
  explicit PaySlipInsert(DbQuery &query) : statement_(query.connection()) {}

  // Stores the row: f1, f2, f3 are the untrimmed texts of columns 1, nameColumn and 3 (a name
  // column outside the sheet reads empty), each cut to its first 50 characters; email_address
  // the address, html_str the document.
  // Error text: the database's message.
  bool save(const SpreadsheetInstance &sheet, int row, int nameColumn, const QString &address,
            const QString &document, QString &errorText);
  // The same with the document already in UTF-8 (encoded where it was built).
  bool save(const SpreadsheetInstance &sheet, int row, int nameColumn, const QString &address,
            QByteArray documentUtf8, QString &errorText);

  // Gives the prepared statement back, before the connection commits or closes.
  void finish() { statement_.finish(); }

 private:
  bool bindRow(const SpreadsheetInstance &sheet, int row, int nameColumn, const QString &address,
               QString &errorText);

  Utf8Statement statement_;
};
