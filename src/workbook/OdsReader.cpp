/*
 * Reads the tables of an OpenDocument spreadsheet's content.xml into worksheets through a
 * streaming XML handler. ContentHandler records table, cell and data styles as their elements
 * pass, so a table's hidden flag and a cell's second decimals only see styles that came earlier in
 * the document. Each table-row collects its cells and merges as pending runs, and the row's end
 * expands them over the row and column repeats, charging the shared ReadBudget for every cell,
 * string and merge. Cell text comes only from paragraphs; notes and other embedded elements are
 * passed over with a depth counter.
 */
#include "OdsReader.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "CellText.h"
#include "ReadLimits.h"
#include "WorkbookErrors.h"
#include "XmlParser.h"
#include "ZipArchive.h"

namespace {
constexpr long long kMaxRow = SheetLimits::kRows;
constexpr long long kMaxColumn = SheetLimits::kColumns;

bool is(const char *name, const char *local) { return std::strcmp(name, local) == 0; }

long long repeat(const char **attributes, const char *name) {
  // A missing, zero or negative count becomes 1, so a repeat or span never shrinks a position.
  const long long n = XmlInteger(XmlAttribute(attributes, name), 1);
  return n < 1 ? 1 : n;
}

// "PT12H30M15.5S", "P1DT2H": a duration as a fraction of days.
bool parseDuration(const char *text, double &days) {
  if (!text) return false;
  const char *p = text;
  bool negative = false;
  if (*p == '-') negative = true, ++p;
  if (*p++ != 'P') return false;
  double total = 0;
  bool timePart = false, any = false;
  while (*p) {
    if (*p == 'T') {
      timePart = true;
      ++p;
      continue;
    }
    char *end = nullptr;
    const double v = std::strtod(p, &end);
    // Every number needs a designator letter after it, so "PT5" fails.
    if (end == p || !*end) return false;
    switch (*end) {
      case 'D':
        total += v;
        break;
      case 'H':
        total += v / 24;
        break;
      case 'M':
        // An M before the T is refused; only minutes, after the T, are taken.
        if (!timePart) return false;
        total += v / 1440;
        break;
      case 'S':
        total += v / 86400;
        break;
      default:
        return false;
    }
    any = true;
    p = end + 1;
  }
  // "P" or "PT" alone has no part and fails, as does a sum that is not finite.
  if (!any || !std::isfinite(total)) return false;
  days = negative ? -total : total;
  return true;
}

// A value with a 'T' is read as an ISO date-time with optional milliseconds, one without as an ISO
// date at midnight; either becomes a serial day through DateTimeToSerial.
bool parseDate(const char *text, double &serial) {
  if (!text) return false;
  const QString s = QString::fromUtf8(text).trimmed();
  QDateTime dt;
  if (s.contains(QLatin1Char('T'))) {
    dt = QDateTime::fromString(s, Qt::ISODateWithMs);
  } else {
    const QDate d = QDate::fromString(s, Qt::ISODate);
    if (d.isValid()) dt = QDateTime(d, QTime(0, 0));
  }
  if (!dt.isValid()) return false;
  serial = DateTimeToSerial(dt, false);
  return true;
}

class ContentHandler : public XmlHandler {
 public:
  ContentHandler(std::vector<Worksheet> &sheets, ReadBudget &budget)
      : sheets_(sheets), budget_(budget) {}

  void startElement(const char *name, const char **attributes) override {
    // While skipDepth_ is positive, every start and end only moves it, so it returns to 0 exactly
    // when the skipped element closes.
    if (skipDepth_ > 0) {
      ++skipDepth_;
      return;
    }
    if (inCell_) return startInCell(name, attributes);
    if (is(name, "table-cell") || is(name, "covered-table-cell")) {
      if (inTable_) startCell(attributes);
    } else if (is(name, "table-row")) {
      // A new row starts at column 1 with empty pending lists; its repeat is applied when it ends.
      rowRepeat_ = repeat(attributes, "number-rows-repeated");
      column_ = 1;
      rowCells_.clear();
      rowMerges_.clear();
    } else if (is(name, "table")) {
      startTable(attributes);
    } else if (is(name, "style")) {
      const char *styleName = XmlAttribute(attributes, "name");
      const char *family = XmlAttribute(attributes, "family");
      // styleName_ holds a table-family style only, so a following table-properties with
      // display="false" marks that table style hidden; a style of any other family clears it.
      styleName_ =
          styleName && family && is(family, "table") ? QString::fromUtf8(styleName) : QString();
      const char *dataStyle = XmlAttribute(attributes, "data-style-name");
      if (styleName && family && dataStyle && is(family, "table-cell"))
        cellDataStyles_.insert(QString::fromUtf8(styleName), QString::fromUtf8(dataStyle));
    } else if (is(name, "time-style") || is(name, "date-style")) {
      const char *styleName = XmlAttribute(attributes, "name");
      dataStyleName_ = styleName ? QString::fromUtf8(styleName) : QString();
    } else if (is(name, "seconds") && !dataStyleName_.isEmpty()) {
      const long long decimals = XmlInteger(XmlAttribute(attributes, "decimal-places"), 0);
      // Seconds shown inside a time or date style are recorded under that style's name, capped at
      // 6; zero decimals are not stored, so lookups default to 0.
      if (decimals > 0)
        secondDecimals_.insert(dataStyleName_, static_cast<int>(std::min(decimals, 6LL)));
    } else if (is(name, "table-properties")) {
      const char *display = XmlAttribute(attributes, "display");
      if (!styleName_.isEmpty() && display && is(display, "false"))
        hiddenStyles_.insert(styleName_);
    }
  }

  void endElement(const char *name) override {
    if (skipDepth_ > 0) {
      --skipDepth_;
      return;
    }
    if (inCell_) {
      if (is(name, "table-cell") || is(name, "covered-table-cell")) return endCell();
      // Closing the outermost paragraph counts it, so the next paragraph in the cell starts on a
      // new line.
      if ((is(name, "p") || is(name, "h")) && paragraphDepth_ > 0 && --paragraphDepth_ == 0)
        ++paragraphs_;
      return;
    }
    if (is(name, "time-style") || is(name, "date-style")) {
      dataStyleName_.clear();
    } else if (is(name, "table-row") && inTable_) {
      endRow();
    } else if (is(name, "table") && inTable_) {
      // After the table ends, rows and cells are ignored until the next table opens.
      sheets_.back().finish();
      inTable_ = false;
    }
  }

  void characters(const char *text, int length) override {
    if (inCell_ && inParagraph() && skipDepth_ == 0) append(text, static_cast<size_t>(length));
  }

 private:
  // A run of count equal cells starting at column; text is set only for text and error cells.
  struct PendingCell {
    long long column;
    long long count;
    CellValue value;
    QString text;
  };
  struct PendingMerge {
    long long column, rows, columns;
  };

  bool inParagraph() const { return paragraphDepth_ > 0; }

  // A cell's text, refused as it arrives once it is longer than a cell holds: 32,767
  // characters take at most three UTF-8 bytes each.
  void append(const char *text, size_t length) {
    // Checked as the bytes arrive; the exact character count is checked again when the cell ends.
    if (text_.size() + length > static_cast<size_t>(3 * ReadLimits::kCellChars))
      return fail(ReasonCellTooLong());
    text_.append(text, length);
  }

  void startTable(const char **attributes) {
    if (sheets_.size() >= static_cast<size_t>(ReadLimits::kSheets))
      return fail(ReasonTooManySheets());
    const char *tableName = XmlAttribute(attributes, "name");
    const char *style = XmlAttribute(attributes, "style-name");
    const bool hidden = style && hiddenStyles_.contains(QString::fromUtf8(style));
    sheets_.emplace_back(QString::fromUtf8(tableName ? tableName : ""), hidden);
    inTable_ = true;
    row_ = 1;
  }

  void startCell(const char **attributes) {
    inCell_ = true;
    paragraphs_ = 0;
    paragraphDepth_ = 0;
    text_.clear();
    cellRepeat_ = repeat(attributes, "number-columns-repeated");
    const long long spanRows = repeat(attributes, "number-rows-spanned");
    const long long spanColumns = repeat(attributes, "number-columns-spanned");
    // A span over 1 records a merge anchored at the current column, charged once here for the
    // first row.
    if ((spanRows > 1 || spanColumns > 1) && column_ <= kMaxColumn) {
      if (!budget_.takeMerge()) return fail(ReasonTooManyMerges());
      rowMerges_.push_back(PendingMerge{column_, spanRows, spanColumns});
    }
    valueType_.clear();
    value_ = CellValue{};
    const char *type = XmlAttribute(attributes, "value-type");
    const char *calcType = nullptr;
    // A calcext:value-type of "error" overrides the cell's type; these attribute names are matched
    // with their prefix.
    for (const char **a = attributes; *a; a += 2)
      if (std::strncmp(a[0], "calcext:", 8) == 0 && is(XmlLocalName(a[0]), "value-type"))
        calcType = a[1];
    // Without a value-type the cell stays empty, and endCell drops it even when it holds text.
    if (!type) return;
    valueType_ = type;
    if (calcType && is(calcType, "error")) valueType_ = "error";
    double v = 0;
    if (is(type, "float") || is(type, "percentage") || is(type, "currency")) {
      char *end = nullptr;
      const char *text = XmlAttribute(attributes, "value");
      if (text) v = std::strtod(text, &end);
      // The value must parse and be finite; otherwise the cell stays empty and, not being a
      // string, is dropped.
      if (text && end != text && std::isfinite(v))
        value_ = CellValue{
            is(type, "currency") ? CellValue::Type::Currency : CellValue::Type::Number, v};
    } else if (is(type, "date")) {
      if (parseDate(XmlAttribute(attributes, "date-value"), v))
        value_ = CellValue{CellValue::Type::Date, v};
    } else if (is(type, "time")) {
      if (parseDuration(XmlAttribute(attributes, "time-value"), v))
        value_ = CellValue{CellValue::Type::Date, v};
    }
    // Date and time cells take their seconds decimals from the style; booleans read "true" as 1
    // and anything else, a missing value included, as 0.
    if (value_.type == CellValue::Type::Date)
      value_.secondDecimals = shownSecondDecimals(attributes);
    else if (is(type, "boolean")) {
      const char *b = XmlAttribute(attributes, "boolean-value");
      value_ = CellValue{CellValue::Type::Boolean, b && is(b, "true") ? 1.0 : 0.0};
    }
  }

  // The decimals of the seconds that the cell's data style shows ("hh:mm:ss.00": 2).
  std::uint8_t shownSecondDecimals(const char **attributes) const {
    // Follows the cell's style name to its data style and that to its decimals; any missing link
    // gives 0.
    if (secondDecimals_.isEmpty()) return 0;
    const char *style = XmlAttribute(attributes, "style-name");
    if (!style) return 0;
    const QString dataStyle = cellDataStyles_.value(QString::fromUtf8(style));
    return static_cast<std::uint8_t>(secondDecimals_.value(dataStyle, 0));
  }

  void startInCell(const char *name, const char **attributes) {
    // Notes are skipped whole, so their paragraphs never join the cell text.
    if (is(name, "annotation") || is(name, "note")) {
      skipDepth_ = 1;
    } else if (is(name, "p") || is(name, "h")) {
      // Each top-level paragraph after the first starts with a line break: paragraphs "a" and "b"
      // give "a\nb".
      if (paragraphs_ > 0 && paragraphDepth_ == 0) append("\n", 1);
      ++paragraphDepth_;
    } else if (inParagraph() && is(name, "s")) {
      // text:s stands for c spaces, at most 1000 per element.
      const long long n = std::min<long long>(repeat(attributes, "c"), 1000);
      static const std::string spaces(1000, ' ');
      append(spaces.data(), static_cast<size_t>(n));
    } else if (inParagraph() && is(name, "tab")) {
      append("\t", 1);
    } else if (inParagraph() && is(name, "line-break")) {
      append("\n", 1);
    } else if (inParagraph()) {
      return;  // spans and links: their text belongs to the paragraph
    } else {
      skipDepth_ = 1;  // anything else in a cell (drawings, ...) holds no cell text
    }
  }

  void endCell() {
    inCell_ = false;
    const long long first = column_;
    // The column moves past the whole repeat even for a cell that is dropped, so later cells keep
    // their places.
    column_ += cellRepeat_;
    if (first > kMaxColumn) return;
    if (value_.isEmpty()) {
      // A cell without a value is kept only as a non-empty string or error.
      if (valueType_ != "string" && valueType_ != "error") return;
      if (text_.empty()) return;
      PendingCell cell{first, cellRepeat_, CellValue{},
                       QString::fromUtf8(text_.data(), static_cast<qsizetype>(text_.size()))};
      // Measured here in UTF-16 units against the cell limit, after the byte check in append.
      if (cell.text.size() > ReadLimits::kCellChars) return fail(ReasonCellTooLong());
      cell.value.type = valueType_ == "error" ? CellValue::Type::Error : CellValue::Type::Text;
      rowCells_.push_back(std::move(cell));
      return;
    }
    rowCells_.push_back(PendingCell{first, cellRepeat_, value_, QString()});
  }

  void endRow() {
    const long long first = row_;
    row_ += rowRepeat_;
    // Refuse a row repeated past the allowance before expanding any of it.
    long long perRow = 0;
    for (const PendingCell &cell : rowCells_)
      perRow += std::max(0LL, std::min(cell.column + cell.count - 1, kMaxColumn) - cell.column + 1);
    // Rows and columns are counted only up to the sheet bounds, so repeats past them cost nothing.
    const long long rows = std::max(0LL, std::min(row_ - 1, kMaxRow) - first + 1);
    // Three cells repeated over 1000 rows give perRow 3 and rows 1000, refused when budget_.cells
    // / 1000 is below 3, before any cell is written.
    if (perRow > 0 && perRow > budget_.cells / std::max(rows, 1LL))
      return fail(ReasonTooManyCells());
    for (long long r = first; r < row_ && r <= kMaxRow && !stopped(); ++r) {
      for (const PendingCell &cell : rowCells_) {
        std::uint32_t pooled = 0;
        const bool text =
            cell.value.type == CellValue::Type::Text || cell.value.type == CellValue::Type::Error;
        if (text) {
          if (!budget_.takeString(cell.text.size())) return fail(ReasonTooMuchText());
          // The text is pooled once per row, and the pooled index is shared by every repeated
          // column.
          pooled = sheets_.back().addString(cell.text);
        }
        for (long long c = cell.column; c < cell.column + cell.count && c <= kMaxColumn; ++c) {
          if (!budget_.takeCell()) return fail(ReasonTooManyCells());
          CellValue v = cell.value;
          if (text) v.text = pooled;
          sheets_.back().setCell(static_cast<int>(r), static_cast<int>(c), v);
        }
      }
      for (const PendingMerge &m : rowMerges_) {
        // The first row's merge was charged in startCell; each further repeated row takes one
        // more.
        if (r > first && !budget_.takeMerge()) return fail(ReasonTooManyMerges());
        sheets_.back().addMerge(static_cast<int>(r), static_cast<int>(m.column),
                                static_cast<int>(std::min(r + m.rows - 1, kMaxRow)),
                                static_cast<int>(std::min(m.column + m.columns - 1, kMaxColumn)));
      }
      if (rowCells_.empty() && rowMerges_.empty()) break;  // empty repeats cost nothing
    }
  }

  std::vector<Worksheet> &sheets_;
  ReadBudget &budget_;
  bool inTable_ = false;
  QSet<QString> hiddenStyles_;
  QString styleName_;
  // Cell styles by name with their data styles, and the data styles that show fractions of a
  // second with how many decimals.
  QHash<QString, QString> cellDataStyles_;
  QHash<QString, int> secondDecimals_;
  QString dataStyleName_;
  // Current 1-based row and column, with the repeat counts of the current row and cell.
  long long row_ = 1, rowRepeat_ = 1, column_ = 1, cellRepeat_ = 1;
  bool inCell_ = false;
  // paragraphs_ counts closed top-level paragraphs in the cell, paragraphDepth_ the paragraphs now
  // open, skipDepth_ the nesting inside a skipped element.
  int paragraphs_ = 0, paragraphDepth_ = 0, skipDepth_ = 0;
  // valueType_ is the cell's value-type as written, or "error"; text_ is its UTF-8 text so far.
  std::string valueType_, text_;
  CellValue value_;
  std::vector<PendingCell> rowCells_;
  std::vector<PendingMerge> rowMerges_;
};
}  // namespace

bool IsOdsPackage(const ZipArchive &zip) {
  const qint64 mimetype = zip.find(QStringLiteral("mimetype"));
  // When the mimetype entry can be read, its prefix alone decides, even if content.xml exists;
  // otherwise the package counts when it holds content.xml.
  if (mimetype >= 0) {
    QByteArray type;
    QString ignored;
    if (zip.readAll(mimetype, 256, type, ignored))
      return type.trimmed().startsWith("application/vnd.oasis.opendocument.spreadsheet");
  }
  return zip.find(QStringLiteral("content.xml")) >= 0;
}

bool ReadOdsPackage(const ZipArchive &zip, std::vector<Worksheet> &sheets, QString &reason) {
  // Earlier contents of sheets are dropped, and each call charges a fresh budget.
  sheets.clear();
  const qint64 content = zip.find(QStringLiteral("content.xml"));
  if (content < 0) {
    reason = ReasonNotAWorkbook();
    return false;
  }
  ReadBudget budget;
  ContentHandler handler(sheets, budget);
  XmlParser parser(handler);
  if (!parser.parsePart(zip, content, ReadLimits::kLargePartBytes, reason)) {
    // On a parse failure no partial sheets are left, and reason holds what the parser reported.
    sheets.clear();
    return false;
  }
  for (Worksheet &sheet : sheets) sheet.finish();  // a table left open by a truncated file
  return true;
}
