/*
 * Turns a worksheet part's SAX events into the cells and merged areas of a Worksheet, charging
 * each to a ReadBudget. startElement and endElement track the parser's place (sheetData, row,
 * cell, <v>, inline <is>/<t>, phonetic runs) and switch text capture on only inside <v> or a
 * non-phonetic inline <t>. characters collects that text, and endCell converts it by the cell's t
 * attribute into a shared string, text, error, boolean, date or number. absorb takes over a piece
 * handler's sheet and spent budget as if its rows had been read here.
 */
#include "XlsxSheetHandler.h"

#include <QDateTime>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "CellText.h"
#include "WorkbookErrors.h"
#include "Worksheet.h"
#include "XlsxParts.h"
#include "XlsxSheetReader.h"

namespace {
constexpr int kMaxRow = SheetLimits::kRows;
constexpr int kMaxColumn = SheetLimits::kColumns;

// Trims ASCII blanks and one leading '+', then tries the exact fast path before from_chars; false
// on trailing junk or a non-finite result. Example: " 12.5 " gives n = 125 and decimals = 1, so
// 125 / 10 = 12.5.
bool parseNumber(const std::string &text, double &value) {
  const char *begin = text.data();
  const char *end = begin + text.size();
  while (begin < end && (*begin == ' ' || *begin == '\n' || *begin == '\r' || *begin == '\t'))
    ++begin;
  while (end > begin && (end[-1] == ' ' || end[-1] == '\n' || end[-1] == '\r' || end[-1] == '\t'))
    --end;
  if (begin < end && *begin == '+') ++begin;
  // Plain decimals of up to 15 digits ("1234.56") are n / 10^k: both exact doubles, and the
  // division rounds correctly, which is what from_chars gives; it serves everything else.
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char *p = begin + (begin < end && *begin == '-');
  long long n = 0;
  int digits = 0, decimals = -1;
  // The loop stops after a sixteenth digit, so longer numbers fail the digits <= 15 test below and
  // go to from_chars.
  for (; p < end && digits <= 15; ++p) {
    if (*p >= '0' && *p <= '9') {
      n = n * 10 + (*p - '0');
      ++digits;
      if (decimals >= 0) ++decimals;
    } else if (*p == '.' && decimals < 0) {
      decimals = 0;
    } else {
      break;
    }
  }
  // p reaches end only if every character was a digit or one dot; "1e5", "-" or "1.2.3" stop early
  // and go to from_chars. Without a dot, decimals stays -1 and divides by kPowers[0].
  if (p == end && digits >= 1 && digits <= 15) {
    value = static_cast<double>(n) / kPowers[decimals > 0 ? decimals : 0];
    if (*begin == '-') value = -value;
    return true;
  }
  const auto result = std::from_chars(begin, end, value);
  return result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}

// Maps the t attribute to one letter; "n", a missing or an unknown type all read as numbers.
char typeCode(const char *t) {
  if (std::strcmp(t, "s") == 0) return 's';
  if (std::strcmp(t, "inlineStr") == 0) return 'i';
  if (std::strcmp(t, "str") == 0) return 'f';
  if (std::strcmp(t, "b") == 0) return 'b';
  if (std::strcmp(t, "e") == 0) return 'e';
  if (std::strcmp(t, "d") == 0) return 'd';
  return 'n';
}
}  // namespace

XlsxSheetHandler::XlsxSheetHandler(const XlsxBook &book, ReadBudget &budget,
                                   SharedStringSlots *stringSlots, Worksheet &sheet)
    : book_(book), budget_(budget), slots_(stringSlots), sheet_(sheet) {
  // A piece handler has no slots, so its shared string indices stay pending.
  if (slots_) slots_->begin(book.sharedStrings.size());
  wantText(false);
}

void XlsxSheetHandler::startElement(const char *name, const char **attributes) {
  // Only the first element after expectNumberedRow() is checked: it must be a <row> whose r lies
  // in 1..kMaxRow.
  if (expectRow_) [[unlikely]] {
    expectRow_ = false;
    const long long r = XmlInteger(XmlAttribute(attributes, "r"), -1);
    if (std::strcmp(name, "row") != 0 || r < 1 || r > kMaxRow) return fail(ReasonDamaged());
  }
  switch (name[0]) {
    case 'c':
      if (name[1] == 0 && inSheetData_) startCell(attributes);
      break;
    case 'v':
      if (name[1] == 0 && inCell_) {
        capture_ = true;
        hasValue_ = true;
        wantText(true);
      }
      break;
    case 'i':
      if (std::strcmp(name, "is") == 0 && inCell_) inInline_ = true;
      break;
    case 't':
      // Text of a <t> inside <rPh> is phonetic, not the cell's own text.
      if (name[1] == 0 && inInline_ && phonetic_ == 0) {
        capture_ = true;
        hasInline_ = true;
        wantText(true);
      }
      break;
    case 'r':
      if (std::strcmp(name, "row") == 0 && inSheetData_)
        startRow(attributes);
      else if (std::strcmp(name, "rPh") == 0)
        ++phonetic_;
      break;
    case 's':
      if (std::strcmp(name, "sheetData") == 0) {
        // The wrapper's own <sheetData> is fed before beginPiece(), so only one inside the piece's
        // bytes fails here.
        if (inPiece_) return fail(ReasonDamaged());
        inSheetData_ = true;
        row_ = 0;
      }
      break;
    case 'm':
      if (std::strcmp(name, "mergeCell") == 0) addMerge(XmlAttribute(attributes, "ref"));
      break;
    default:
      break;
  }
}

void XlsxSheetHandler::endElement(const char *name) {
  switch (name[0]) {
    case 'c':
      if (name[1] == 0 && inCell_) endCell();
      break;
    case 'v':
      if (name[1] == 0) capture_ = false, wantText(false);
      break;
    case 't':
      if (name[1] == 0 && inInline_) capture_ = false, wantText(false);
      break;
    case 'i':
      if (std::strcmp(name, "is") == 0) inInline_ = false;
      break;
    case 'r':
      if (std::strcmp(name, "rPh") == 0 && phonetic_ > 0) --phonetic_;
      break;
    case 's':
      if (std::strcmp(name, "sheetData") == 0) {
        if (inPiece_) return fail(ReasonDamaged());
        inSheetData_ = false;
      }
      break;
    default:
      break;
  }
}

void XlsxSheetHandler::characters(const char *text, int length) {
  if (!capture_) return;
  // Characters may arrive in several calls; the length is checked against the running total, so a
  // cell too long fails before it is all held.
  std::string &target = inInline_ ? inline_ : value_;
  // Refused as it arrives, before any conversion: a cell holds at most 32,767 characters,
  // which a number or a string index writes in as many bytes, a text in at most seven each.
  const bool isText = inInline_ || type_ == 'i' || type_ == 'f' || type_ == 'e';
  const std::int64_t limit = isText ? ReadLimits::kCellXmlBytes : ReadLimits::kCellChars;
  if (static_cast<std::int64_t>(target.size()) + length > limit) return fail(ReasonCellTooLong());
  target.append(text, static_cast<size_t>(length));
}

void XlsxSheetHandler::startRow(const char **attributes) {
  const long long r = XmlInteger(XmlAttribute(attributes, "r"), -1);
  // A row without a usable r follows the one before it.
  row_ = r >= 1 && r <= kMaxRow ? static_cast<int>(r) : row_ + 1;
  column_ = 0;
}

void XlsxSheetHandler::startCell(const char **attributes) {
  inCell_ = true;
  hasValue_ = hasInline_ = false;
  value_.clear();
  inline_.clear();
  type_ = 'n';
  style_ = 0;
  int r = 0, c = 0;
  const char *ref = nullptr;
  // Attributes come as name/value pairs ending with a null name.
  for (const char **a = attributes; *a; a += 2) {
    const char *attr = XmlLocalName(a[0]);
    if (attr[0] == 'r' && attr[1] == 0)
      ref = a[1];
    else if (attr[0] == 't' && attr[1] == 0)
      type_ = typeCode(a[1]);
    else if (attr[0] == 's' && attr[1] == 0)
      style_ = XmlInteger(a[1], 0);
  }
  skip_ = false;
  if (ref) {
    // A reference that names no cell of a sheet (beyond XFD1048576, or garbage): skipped.
    skip_ = !ParseCellReference(ref, r, c);
    if (!skip_) cellRow_ = r, column_ = c;
  } else {
    // A cell without r goes into the current row (row 1 before any row) at the column after the
    // previous cell.
    cellRow_ = row_ > 0 ? row_ : 1;
    ++column_;
  }
}

void XlsxSheetHandler::endCell() {
  inCell_ = false;
  if (skip_ || (!hasValue_ && !hasInline_))
    return;  // also a styled blank, or a formula never calculated
  // A cell without r can count past the last column; it is dropped, not failed.
  if (column_ < 1 || column_ > kMaxColumn) return;
  // The cell is charged before conversion, so a value that then converts to nothing still costs a
  // cell.
  if (!budget_.takeCell()) return fail(ReasonTooManyCells());
  switch (type_) {
    case 's': {
      // A negative or unparsable index stores nothing.
      const long long i = XmlInteger(value_.c_str(), -1);
      if (i >= 0) setSharedString(cellRow_, column_, static_cast<std::uint64_t>(i));
      return;
    }
    case 'i':
      // An inlineStr cell with a <v> and no <is> takes the <v> text.
      return setText(hasInline_ ? inline_ : value_, false);
    case 'f':
      return setText(value_, false);
    case 'e':
      return setText(value_, true);
    case 'b':
      sheet_.setBoolean(cellRow_, column_, value_ == "1" || value_ == "true");
      return;
    case 'd': {
      // An ISO date-time becomes a serial under the book's 1904 setting; a time alone becomes a
      // fraction of a day, e.g. "12:00:00" gives 43200000 / 86400000 = 0.5.
      QDateTime dt =
          QDateTime::fromString(QString::fromUtf8(value_.c_str()).trimmed(), Qt::ISODate);
      if (!dt.isValid()) {
        const QTime t = QTime::fromString(QString::fromUtf8(value_.c_str()).trimmed(), Qt::ISODate);
        if (!t.isValid()) return;
        sheet_.setDate(cellRow_, column_, t.msecsSinceStartOfDay() / 86400000.0);
        return;
      }
      sheet_.setDate(cellRow_, column_, DateTimeToSerial(dt, book_.date1904));
      return;
    }
    default: {
      double v = 0;
      if (!parseNumber(value_, v)) return;
      // The number's style decides whether it is stored as a date, currency or plain number.
      switch (book_.formatKind(style_)) {
        case NumberFormatKind::Date:
          sheet_.setDate(cellRow_, column_, v);
          return;
        case NumberFormatKind::Currency:
          sheet_.setCurrency(cellRow_, column_, v);
          return;
        case NumberFormatKind::Number:
          sheet_.setNumber(cellRow_, column_, v);
          return;
      }
    }
  }
}

// Either keeps the index pending, uses it as a text slot directly when the book adopted the table,
// or maps it through slots_: the first cell with an index adds the string to the sheet's pool, and
// later cells reuse that slot.
void XlsxSheetHandler::setSharedString(int row, int column, std::uint64_t index) {
  // A piece keeps the index as a pending one, whatever this part does with it.
  if (book_.stringsPending || !slots_) {
    if (index <= std::numeric_limits<std::uint32_t>::max())
      sheet_.setPendingString(row, column, static_cast<std::uint32_t>(index));
    return;
  }
  if (book_.stringsAdopted) {
    if (index >= book_.adoptedStrings) return;
    sheet_.setCell(row, column,
                   CellValue{CellValue::Type::Text, 0, static_cast<std::uint32_t>(index)});
    return;
  }
  if (index >= book_.sharedStrings.size()) return;
  std::uint32_t &slot = slots_->slot(static_cast<size_t>(index));
  if (slot == SharedStringSlots::kNone)
    slot = sheet_.addString(book_.sharedStrings[static_cast<size_t>(index)]);
  sheet_.setCell(row, column, CellValue{CellValue::Type::Text, 0, slot});
}

// An empty text stores nothing. Error texts skip escape decoding and are stored trimmed. The
// length check follows decoding, since decoding can change the length.
void XlsxSheetHandler::setText(const std::string &utf8, bool error) {
  if (utf8.empty()) return;
  QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  if (!error) DecodeXlsxEscapes(text);
  if (text.size() > ReadLimits::kCellChars) return fail(ReasonCellTooLong());
  if (!takeString(text.size() + ReadLimits::kStringOverhead)) return fail(ReasonTooMuchText());
  if (error) return sheet_.setError(cellRow_, column_, text.trimmed());
  sheet_.setText(cellRow_, column_, text);
}

// Only an "A1:B2" form with both references valid is charged and added; anything else is ignored
// without failing.
void XlsxSheetHandler::addMerge(const char *ref) {
  if (!ref) return;
  const char *colon = std::strchr(ref, ':');
  if (!colon) return;
  const std::string first(ref, colon);
  int r1, c1, r2, c2;
  if (!ParseCellReference(first.c_str(), r1, c1) || !ParseCellReference(colon + 1, r2, c2)) return;
  if (!budget_.takeMerge()) return fail(ReasonTooManyMerges());
  sheet_.addMerge(r1, c1, r2, c2);
}

bool XlsxSheetHandler::takeString(std::int64_t cost) {
  // What ReadBudget::takeString charges, counted so that a dropped reading can give it back.
  stringCharges_ += cost;
  // fetch_sub returns the count before the charge, so the result says whether anything is left
  // after it. The charge stays recorded even when it fails, so the whole of it can be given back.
  return budget_.stringChars.fetch_sub(cost, std::memory_order_relaxed) - cost >= 0;
}

bool XlsxSheetHandler::absorb(const Worksheet &piece, const ReadBudget &spent) {
  // The piece budget started full, so a limit minus what is left is what the piece spent: with a
  // limit of 1000 and 990 left, 10 cells are charged here.
  budget_.cells -= ReadLimits::kCells - spent.cells;
  budget_.merges -= ReadLimits::kWorkbookMerges - spent.merges;
  if (budget_.cells < 0) fail(ReasonTooManyCells());
  if (budget_.merges < 0) fail(ReasonTooManyMerges());
  const std::int64_t chars = ReadLimits::kStringChars - spent.stringChars.load();
  if (chars > 0 && !takeString(chars)) fail(ReasonTooMuchText());
  // Every charge is applied before checking, so a failure leaves the budget as charged and
  // stringCharges() covers what was taken.
  if (stopped()) return false;
  // Runs of cells that need no mapping go over as they are; a piece's texts join this sheet's
  // pool, and its table indices this part's use of the table.
  const std::vector<Worksheet::Entry> &cells = piece.cells();
  size_t run = 0;
  // Cells needing no mapping gather into a run that is copied as is; a text cell flushes the run
  // and is stored through this handler. With strings pending, a table index is copied unchanged.
  for (size_t i = 0; i < cells.size(); ++i) {
    const Worksheet::Entry &e = cells[i];
    const CellValue &v = e.value;
    const bool text = v.type == CellValue::Type::Text || v.type == CellValue::Type::Error;
    const QString *added = text ? piece.addedText(v.text) : nullptr;
    if (!text || (!added && book_.stringsPending)) continue;
    sheet_.appendCells({cells.data() + run, i - run});
    run = i + 1;
    if (!added)
      setSharedString(e.row, e.column, v.text);
    else if (v.type == CellValue::Type::Text)
      sheet_.setText(e.row, e.column, *added);
    else
      sheet_.setError(e.row, e.column, *added);
  }
  sheet_.appendCells({cells.data() + run, cells.size() - run});
  // The merges were charged above through the piece's spent merge count.
  for (const MergeArea &m : piece.merges()) sheet_.addMerge(m.top, m.left, m.bottom(), m.right());
  return true;
}

// Example "$AB$12": A = 1 and B = 2 give 1 * 26 + 2 = 28, and the digits give row 12. Either case
// of letter is taken.
bool ParseCellReference(const char *text, int &row, int &column) {
  const char *p = text;
  if (*p == '$') ++p;
  // At most three letters (XFD) can name a column: their bound is checked once, after them.
  int c = 0;
  const char *letters = p;
  for (; static_cast<unsigned char>((*p | 0x20) - 'a') < 26 && p - letters < 4; ++p)
    c = c * 26 + (*p & 0x1F);
  if (c > kMaxColumn) return false;
  if (*p == '$') ++p;
  int r = 0;
  const char *digits = p;
  for (; static_cast<unsigned char>(*p - '0') < 10; ++p) {
    r = r * 10 + (*p - '0');
    // Checked at each digit, so a long run of digits fails before r can overflow.
    if (r > kMaxRow) return false;
  }
  // Fails on any trailing character, on no digits, or on a column or row of zero.
  if (*p || p == digits || c < 1 || r < 1) return false;
  row = static_cast<int>(r);
  column = static_cast<int>(c);
  return true;
}
