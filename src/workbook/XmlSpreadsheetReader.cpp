/*
 * Parses an XML Spreadsheet 2003 document into worksheets through a SAX handler.
 * ReadXmlSpreadsheet detects the text's encoding, converts it to UTF-8 and feeds it to an
 * XmlParser that drives SpreadsheetHandler. The handler tracks nesting with flags (inSheet_,
 * inTable_, inCell_, inData_) and a depth count, and keeps a row and column cursor, so a Cell
 * without an Index follows the previous one. Styles are gathered into a map from style ID to
 * number format, and a cell takes the format its style holds when the cell ends. Text is requested
 * only inside a Data or Visible element, so all other character data is skipped.
 */
#include "XmlSpreadsheetReader.h"

#include <QDateTime>
#include <QHash>
#include <QIODevice>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "CellText.h"
#include "NumberFormat.h"
#include "ReadGuard.h"
#include "ReadLimits.h"
#include "TextEncoding.h"
#include "WorkbookErrors.h"
#include "XmlParser.h"

namespace {
bool is(const char *name, const char *local) { return std::strcmp(name, local) == 0; }

// What a style's number format makes of a Number cell.
struct CellFormat {
  NumberFormatKind kind = NumberFormatKind::Number;
  // The decimals of seconds a date format shows; valueOf keeps them only for values typed as
  // dates.
  std::uint8_t secondDecimals = 0;
};

// Excel writes its built-in formats by name, the others as format codes.
CellFormat formatOf(const QString &format) {
  // Built once; a name that is not in the table is classified as a format code.
  static const QHash<QString, NumberFormatKind> named = {
      {QStringLiteral("General Date"), NumberFormatKind::Date},
      {QStringLiteral("Long Date"), NumberFormatKind::Date},
      {QStringLiteral("Medium Date"), NumberFormatKind::Date},
      {QStringLiteral("Short Date"), NumberFormatKind::Date},
      {QStringLiteral("Long Time"), NumberFormatKind::Date},
      {QStringLiteral("Medium Time"), NumberFormatKind::Date},
      {QStringLiteral("Short Time"), NumberFormatKind::Date},
      {QStringLiteral("Currency"), NumberFormatKind::Currency},
      {QStringLiteral("Euro Currency"), NumberFormatKind::Currency},
      {QStringLiteral("General Number"), NumberFormatKind::Number},
      {QStringLiteral("Fixed"), NumberFormatKind::Number},
      {QStringLiteral("Standard"), NumberFormatKind::Number},
      {QStringLiteral("Percent"), NumberFormatKind::Number},
      {QStringLiteral("Scientific"), NumberFormatKind::Number},
      {QStringLiteral("Yes/No"), NumberFormatKind::Number},
      {QStringLiteral("True/False"), NumberFormatKind::Number},
      {QStringLiteral("On/Off"), NumberFormatKind::Number},
  };
  const auto it = named.constFind(format);
  // A named format shows no fractional seconds.
  if (it != named.constEnd()) return CellFormat{*it, 0};
  return CellFormat{ClassifyNumberFormat(format),
                    static_cast<std::uint8_t>(ShownSecondDecimals(format))};
}

// Trims spaces and skips a leading "+", which from_chars rejects, then requires the whole rest to
// parse to a finite value: " 12.5 " gives 12.5, while "12abc", "", "inf" and "1e999" give false.
bool parseNumber(const std::string &text, double &value) {
  const char *begin = text.data(), *end = begin + text.size();
  while (begin < end && *begin == ' ') ++begin;
  while (end > begin && end[-1] == ' ') --end;
  if (begin < end && *begin == '+') ++begin;
  const auto [stop, error] = std::from_chars(begin, end, value);
  return begin < end && stop == end && error == std::errc() && std::isfinite(value);
}

class SpreadsheetHandler : public XmlHandler {
 public:
  explicit SpreadsheetHandler(std::vector<Worksheet> &sheets) : sheets_(sheets) {
    wantText(false);  // only the values and the visibility are read as text
  }

  void startElement(const char *name, const char **attributes) override {
    // depth_ counts every element, so the cell's end tag and its direct Data child are recognised
    // by depth, whatever elements are nested inside.
    ++depth_;
    // Inside a cell nothing else starts: a Row, Cell or Style nested in a cell's comment is
    // ignored.
    if (inCell_) {
      // Only a Data element right in the cell holds the value; comments hold others.
      if (depth_ == cellDepth_ + 1 && is(name, "Data")) {
        inData_ = true;
        const char *type = XmlAttribute(attributes, "Type");
        // A Data element without a Type reads as String; a dataType_ left empty marks a cell that
        // had no Data.
        dataType_ = type ? type : "String";
        wantText(true);
      }
      return;
    }
    if (is(name, "Cell") && inTable_) {
      startCell(attributes);
    } else if (is(name, "Row") && inTable_) {
      const long long index = XmlInteger(XmlAttribute(attributes, "Index"), 0);
      // A missing, zero or non-integer Index moves one row down: after row 3, a Row without Index
      // is row 4, and Index="7" jumps to row 7.
      row_ = index > 0 ? index : row_ + 1;
      // Span is the number of extra rows this Row stands for; the cursor advances by it at the
      // Row's end tag.
      rowSpan_ = std::max(0LL, XmlInteger(XmlAttribute(attributes, "Span"), 0));
      const char *style = XmlAttribute(attributes, "StyleID");
      rowStyle_ = style ? QString::fromUtf8(style) : QString();
      // Restarts the column cursor, so the first Cell without Index lands in column 1.
      column_ = 0;
    } else if (is(name, "Table") && inSheet_) {
      inTable_ = true;
      // The first Row without Index is then row 1.
      row_ = 0;
    } else if (is(name, "Worksheet")) {
      startSheet(attributes);
    } else if (is(name, "Style")) {
      const char *id = XmlAttribute(attributes, "ID");
      const char *parent = XmlAttribute(attributes, "Parent");
      styleId_ = id ? QString::fromUtf8(id) : QString();
      // A child style starts from its parent's format, or from the default CellFormat when the
      // parent is unknown; a NumberFormat inside the style then replaces it.
      if (parent) styles_.insert(styleId_, styles_.value(QString::fromUtf8(parent)));
    } else if (is(name, "NumberFormat") && !styleId_.isEmpty()) {
      const char *format = XmlAttribute(attributes, "Format");
      // A missing Format attribute is classified as the empty code.
      styles_.insert(styleId_, formatOf(QString::fromUtf8(format ? format : "")));
    } else if (is(name, "Date1904")) {
      // startSheet copies this flag into each sheet it starts, so it reaches only the sheets that
      // begin after this element.
      date1904_ = true;
    } else if (is(name, "Visible") && inSheet_) {
      inVisible_ = true;
      text_.clear();
      wantText(true);
    }
  }

  void endElement(const char *name) override {
    --depth_;
    if (inCell_) {
      // depth_ is already decremented here, so the Data element closes at the cell's own depth.
      if (inData_ && depth_ == cellDepth_ && is(name, "Data")) {
        inData_ = false;
        wantText(false);
      } else if (depth_ < cellDepth_) {
        endCell();
      }
      return;
    }
    // The first end tag after Visible starts is taken as its end.
    if (inVisible_) {
      inVisible_ = false;
      wantText(false);
      // inVisible_ is set only inside a sheet, so sheets_ has a last element here.
      if (text_ == "SheetHidden" || text_ == "SheetVeryHidden") sheets_.back().setHidden(true);
      text_.clear();
    } else if (is(name, "Row") && inTable_) {
      // Caps the cursor at one past the last row so that large Index and Span values stay bounded;
      // cells placed beyond the last row fail inSheetRange and are dropped.
      row_ = std::min(row_ + rowSpan_, static_cast<long long>(SheetLimits::kRows) + 1);
    } else if (is(name, "Table")) {
      inTable_ = false;
    } else if (is(name, "Worksheet") && inSheet_) {
      sheets_.back().finish();
      // inTable_ is cleared as well, so Rows and Cells are ignored until the next sheet's Table.
      inSheet_ = inTable_ = false;
    } else if (is(name, "Style")) {
      styleId_.clear();
    }
  }

  void characters(const char *text, int length) override {
    // 32,767 characters take at most three UTF-8 bytes each.
    if (text_.size() + length > static_cast<size_t>(3 * ReadLimits::kCellChars))
      return fail(ReasonCellTooLong());
    // This guards the raw UTF-8 bytes; endCell checks the character count against kCellChars again
    // after decoding.
    text_.append(text, static_cast<size_t>(length));
  }

 private:
  void startSheet(const char **attributes) {
    if (sheets_.size() >= static_cast<size_t>(ReadLimits::kSheets))
      return fail(ReasonTooManySheets());
    const char *name = XmlAttribute(attributes, "Name");
    // A sheet without a Name gets an empty name.
    sheets_.emplace_back(QString::fromUtf8(name ? name : ""));
    sheets_.back().setDate1904(date1904_);
    inSheet_ = true;
    inTable_ = false;
  }

  void startCell(const char **attributes) {
    const long long index = XmlInteger(XmlAttribute(attributes, "Index"), 0);
    // Same cursor rule as for rows: a Cell without Index follows the previous cell, and Index="5"
    // places it in column 5.
    column_ = index > 0 ? index : column_ + 1;
    const long long across = std::max(0LL, XmlInteger(XmlAttribute(attributes, "MergeAcross"), 0));
    const long long down = std::max(0LL, XmlInteger(XmlAttribute(attributes, "MergeDown"), 0));
    const char *style = XmlAttribute(attributes, "StyleID");
    cellStyle_ = style ? QString::fromUtf8(style) : rowStyle_;
    cellRow_ = row_;
    cellColumn_ = column_;
    inCell_ = true;
    cellDepth_ = depth_;
    dataType_.clear();
    text_.clear();
    // The next cell starts after the merged block: a cell in column 2 with MergeAcross="2" covers
    // columns 2 to 4, and the following cell without Index is in column 5.
    column_ = std::min(column_ + across, static_cast<long long>(SheetLimits::kColumns) + 1);
    // A merge is recorded only when its top-left cell lies on the sheet; its far corner is clamped
    // to the last row and column.
    if ((across > 0 || down > 0) && inSheetRange()) {
      if (!budget_.takeMerge()) return fail(ReasonTooManyMerges());
      const auto clamp = [](long long v, int limit) {
        return static_cast<int>(std::min<long long>(v, limit));
      };
      sheets_.back().addMerge(static_cast<int>(cellRow_), static_cast<int>(cellColumn_),
                              clamp(cellRow_ + down, SheetLimits::kRows),
                              clamp(cellColumn_ + across, SheetLimits::kColumns));
    }
  }

  bool inSheetRange() const {
    return cellRow_ >= 1 && cellRow_ <= SheetLimits::kRows && cellColumn_ >= 1 &&
           cellColumn_ <= SheetLimits::kColumns;
  }

  void endCell() {
    inCell_ = false;
    // A cell with no Data element, or one beyond the sheet, stores nothing.
    if (dataType_.empty() || !inSheetRange()) return;
    const QString text = QString::fromUtf8(text_.data(), static_cast<qsizetype>(text_.size()));
    // The byte bound in characters admits up to three times kCellChars, so the decoded length is
    // checked here.
    if (text.size() > ReadLimits::kCellChars) return fail(ReasonCellTooLong());
    CellValue value = valueOf(text);
    if (value.type == CellValue::Type::Text || value.type == CellValue::Type::Error) {
      // An empty text or error value stores no cell at all.
      if (text.isEmpty()) return;
      // Strings are charged to the budget by their length in characters before they are added to
      // the sheet's pool.
      if (!budget_.takeString(text.size())) return fail(ReasonTooMuchText());
      value.text = sheets_.back().addString(text);
    }
    if (!budget_.takeCell()) return fail(ReasonTooManyCells());
    sheets_.back().setCell(static_cast<int>(cellRow_), static_cast<int>(cellColumn_), value);
  }

  // The value the Data element's type and the cell's style make of its text; a text that is
  // not what its type says stays text.
  CellValue valueOf(const QString &text) const {
    // A cell with no StyleID of its own or from its row uses the style "Default"; an unknown ID
    // yields the default CellFormat, a plain Number with no second decimals.
    const CellFormat format =
        styles_.value(cellStyle_.isEmpty() ? QStringLiteral("Default") : cellStyle_);
    if (dataType_ == "Number") {
      double v = 0;
      // Parses the raw UTF-8 in text_; a Number whose text is not a finite number is kept as text.
      if (!parseNumber(text_, v)) return CellValue{CellValue::Type::Text};
      CellValue value{format.kind == NumberFormatKind::Date       ? CellValue::Type::Date
                      : format.kind == NumberFormatKind::Currency ? CellValue::Type::Currency
                                                                  : CellValue::Type::Number,
                      v};
      value.secondDecimals = format.kind == NumberFormatKind::Date ? format.secondDecimals : 0;
      return value;
    }
    if (dataType_ == "DateTime") {
      // The text must be an ISO date and time, with optional milliseconds, after trimming;
      // anything else stays text.
      const QDateTime dt = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
      if (!dt.isValid()) return CellValue{CellValue::Type::Text};
      // Converted to a serial number under the sheet's date1904 setting.
      CellValue value{CellValue::Type::Date, DateTimeToSerial(dt, sheets_.back().date1904())};
      // Unlike Number, the second decimals apply whatever the style's format kind, because the
      // value is a date either way.
      value.secondDecimals = format.secondDecimals;
      return value;
    }
    if (dataType_ == "Boolean") {
      const QString b = text.trimmed();
      // Only "1" and "0" count as Boolean; "true" and anything else stay text.
      if (b == QLatin1String("1") || b == QLatin1String("0"))
        return CellValue{CellValue::Type::Boolean, b == QLatin1String("1") ? 1.0 : 0.0};
      return CellValue{CellValue::Type::Text};
    }
    // Every other type, String included, becomes text; Error keeps its own type but is stored as a
    // string in the same way.
    return CellValue{dataType_ == "Error" ? CellValue::Type::Error : CellValue::Type::Text};
  }

  std::vector<Worksheet> &sheets_;
  // The handler's own budget, shared by the cells, strings and merges of every sheet in this
  // document.
  ReadBudget budget_;
  QHash<QString, CellFormat> styles_;
  QString styleId_, rowStyle_, cellStyle_;
  bool date1904_ = false, inSheet_ = false, inTable_ = false, inCell_ = false, inData_ = false,
       inVisible_ = false;
  int depth_ = 0, cellDepth_ = 0;
  // long long so that Index, Span and Merge values of up to 2^31 can be added before they are
  // capped.
  long long row_ = 0, rowSpan_ = 0, column_ = 0, cellRow_ = 0, cellColumn_ = 0;
  std::string dataType_, text_;
};
}  // namespace

bool ReadXmlSpreadsheet(QIODevice &in, std::vector<Worksheet> &sheets, QString &reason) {
  return GuardedRead(sheets, reason, [&] {
    TextEncoding encoding;
    // The first 4096 bytes are read only to find a declared charset; DetectTextEncoding works from
    // the device itself, which is sought back to the start first.
    if (!in.seek(0) || !DetectTextEncoding(in, DeclaredCharset(in.read(4096)), encoding)) {
      reason = ReasonCannotRead();
      return false;
    }
    SpreadsheetHandler handler(sheets);
    XmlParser parser(handler, "UTF-8");  // the text arrives as UTF-8 whatever it declares
    bool more = true;
    // The sink returns feed's answer, which turns false once the parse is over.
    const bool read = ReadTextAsUtf8(in, encoding, [&](const char *data, size_t size) {
      return more = parser.feed(data, size, false);
    });
    if (!read) {
      reason = ReasonCannotRead();
      return false;
    }
    // The final feed is sent only when the parse did not end early; result then reports a stop, a
    // failure or damage.
    if (more) parser.feed(nullptr, 0, true);
    if (!parser.result(reason)) return false;
    for (Worksheet &sheet : sheets) sheet.finish();
    // A document that parsed without any Worksheet is not accepted as a workbook.
    if (sheets.empty()) {
      reason = ReasonNotAWorkbook();
      return false;
    }
    return true;
  });
}
