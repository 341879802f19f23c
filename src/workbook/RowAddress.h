#pragma once

#include <QList>
#include <QString>

class SpreadsheetInstance;

// Where a row's address was found.
struct RowAddress {
  QString text;               // the whole trimmed text of the cell taken; empty: none
  int column = 0;             // that cell's column; 0 when the row holds no address
  QList<int> addressColumns;  // every column whose cell holds an address, left to right

  bool found() const { return column > 0; }
};

// The row's address: the cell of the e-mail column when it holds one, otherwise the leftmost
// cell that does (GetRowEmail's rule). Only text cells are tested: the text of a number, date,
// boolean or error never holds an "@".
RowAddress FindRowAddress(const SpreadsheetInstance &sheet, int row, int emailColumn);

// Why a column cannot be the e-mail column: empty when it is one of the used columns.
QString EmailColumnProblem(const SpreadsheetInstance &sheet, int column);
