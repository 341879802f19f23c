#pragma once

#include <cstdint>
#include <string>

#include "ReadLimits.h"
#include "XmlParser.h"

class Worksheet;
class SharedStringSlots;
struct XlsxBook;

// The SAX handler of a worksheet part: the cells of <sheetData> and the blocks of <mergeCells>
// into the sheet, charged to the budget.
//
// A large part is also read in pieces (XlsxSheetPieces.h): a piece handler reads a run of whole
// rows into a sheet of its own, keeping shared string indices as they are, and the handler of
// the part then takes that sheet over as if it had read those rows itself (absorb). What makes
// this exact is checked by the handlers, not assumed: a piece starts with a row that carries its
// number, holds no sheetData element, and ends, like the part at that point, outside any cell.
class XlsxSheetHandler : public XmlHandler {
 public:
  // stringSlots: the part's mapping of shared strings to the sheet's pool; nullptr for a piece.
  XlsxSheetHandler(const XlsxBook &book, ReadBudget &budget, SharedStringSlots *stringSlots,
                   Worksheet &sheet);

  void startElement(const char *name, const char **attributes) override;
  void endElement(const char *name) override;
  void characters(const char *text, int length) override;

  // The next element must be a <row> with a number in r: the rows before it were read by
  // another handler, so this one could not count them. Anything else fails the parse.
  void expectNumberedRow() { expectRow_ = true; }
  // Between two rows of <sheetData>: the state a handler of the following rows starts in.
  bool betweenRows() const {
    return inSheetData_ && !inCell_ && !inInline_ && !capture_ && phonetic_ == 0;
  }
  // A piece: from expectNumberedRow() to endPiece() a sheetData element fails the parse.
  void beginPiece() { inPiece_ = true; }
  void endPiece() { inPiece_ = false; }

  // Takes over the rows a piece handler read into its sheet, with the budget that handler
  // spent (a budget of its own, started full): false, with the reason set, when this part's
  // budget does not cover them.
  bool absorb(const Worksheet &piece, const ReadBudget &pieceBudget);
  // The string characters this handler charged to the budget, to give them back when its
  // reading is dropped.
  std::int64_t stringCharges() const { return stringCharges_; }

 private:
  void startRow(const char **attributes);
  void startCell(const char **attributes);
  void endCell();
  void setSharedString(int row, int column, std::uint64_t index);
  void setText(const std::string &utf8, bool error);
  void addMerge(const char *ref);
  bool takeString(std::int64_t chars);

  const XlsxBook &book_;
  ReadBudget &budget_;
  SharedStringSlots *slots_;
  Worksheet &sheet_;
  bool inSheetData_ = false, inCell_ = false, inInline_ = false, capture_ = false;
  bool hasValue_ = false, hasInline_ = false, skip_ = false;
  bool expectRow_ = false, inPiece_ = false;
  int phonetic_ = 0;
  int row_ = 0, column_ = 0, cellRow_ = 0;
  char type_ = 'n';
  long long style_ = 0;
  std::int64_t stringCharges_ = 0;
  std::string value_, inline_;
};
