#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "workbook/Worksheet.h"

class SpreadsheetInstance;

// The header rows of a worksheet as the clear style shows them, over the columns it shows.
//
// A header row above the lowest one that holds at most one text, starting in the first shown
// column and ending above the lowest header row, is a caption (the sheet's title, a date line):
// it is shown once above the table or card instead of as a prefix of every label. The other
// header rows stay rows of the table; their merged blocks span the shown columns they cover.
class ClearSlipHeader {
 public:
  // shownColumns: the worksheet columns shown, ascending.
  ClearSlipHeader(const SpreadsheetInstance &excel, int firstDataRowNumber,
                  std::vector<int> shownColumns);

  const std::vector<int> &shownColumns() const { return shown_; }
  const QStringList &captions() const { return captions_; }
  // The header rows that stay in the table, top to bottom (worksheet numbers).
  const std::vector<int> &tableRows() const { return tableRows_; }

  // A header cell of the table: its text and where it sits among the shown columns and the
  // table rows.
  struct Cell {
    QString text;
    int firstPosition = 0;  // index into shownColumns()
    int columnSpan = 1;
    int rowSpan = 1;
    bool merged = false;
  };
  // The cells that start in a table row (index into tableRows()), left to right.
  std::vector<Cell> rowCells(int tableRow) const;

  // The label of a shown column in the card: the texts of the header cells above it, top to
  // bottom, joined by "·" ("应发工资·基本工资").
  QString label(int position) const;

 private:
  bool isCaptionRow(int row) const;
  // The block of (row, column) within the header rows, its text left empty when it begins in a
  // caption row (the caption shows it).
  MergeArea headerBlock(int row, int column) const;
  QString blockText(const MergeArea &block) const;
  int position(int column) const;  // index into shown_ of the first shown column >= column
  int tableRowIndex(int row) const;

  const SpreadsheetInstance &excel_;
  const Worksheet &sheet_;
  int headerRows_;
  std::vector<int> shown_;
  std::vector<bool> captionRow_;  // by worksheet row, 1..headerRows_
  std::vector<int> tableRows_;
  QStringList captions_;
};
