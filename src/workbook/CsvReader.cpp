#include "CsvReader.h"

#include <QHash>
#include <QIODevice>
#include <algorithm>
#include <memory>
#include <string>

#include "ReadGuard.h"
#include "ReadLimits.h"
#include "TextEncoding.h"
#include "WorkbookErrors.h"

namespace {
// How much of the text's beginning decides the separator.
constexpr size_t kSeparatorSniffBytes = 64 * 1024;

struct FieldCounts {
  QHash<int, int> recordsByFields;
  int records = 0;  // records that are not blank
};

FieldCounts countFields(QStringView text, QChar separator, bool whole) {
  FieldCounts counts;
  int fields = 1;
  bool quoted = false, fieldStart = true, blank = true;
  auto endRecord = [&] {
    if (!blank) ++counts.records, ++counts.recordsByFields[fields];
    fields = 1, fieldStart = true, blank = true;
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (quoted) {
      if (c == QLatin1Char('"')) {
        if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"'))
          ++i;
        else
          quoted = false;
      }
    } else if (c == QLatin1Char('"') && fieldStart) {
      quoted = true, fieldStart = false, blank = false;
    } else if (c == separator) {
      ++fields, fieldStart = true, blank = false;
    } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
      if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
      endRecord();
    } else {
      fieldStart = false;
      if (!c.isSpace()) blank = false;
    }
  }
  if (whole) endRecord();  // else the last record may be cut off by the sniff
  return counts;
}

// The title lines above a table: a few at the most, however many lines precede it.
constexpr size_t kTitleRowsAtMost = 16;

// Reads fields as they arrive; a field's text is decoded once it is complete.
class CsvParser {
 public:
  CsvParser(char separator, Worksheet &sheet, ReadBudget &budget)
      : separator_(separator), sheet_(sheet), budget_(budget) {}

  // False once the parse is over: failed (reason set), or the sheet is full.
  bool feed(const char *data, size_t size) {
    for (size_t i = 0; i < size && !done_;) {
      const char c = data[i];
      if (skipLineFeed_) {
        skipLineFeed_ = false;
        if (c == '\n') {
          ++i;
          continue;
        }
      }
      switch (state_) {
        case State::FieldStart:
        case State::Unquoted: {
          if (state_ == State::FieldStart && c == '"') {
            state_ = State::Quoted;
            ++i;
            break;
          }
          size_t end = i;
          while (end < size && data[end] != separator_ && data[end] != '\r' && data[end] != '\n')
            ++end;
          append(data + i, end - i);
          state_ = State::Unquoted;
          i = end;
          if (i < size) endField(data[i++]);
          break;
        }
        case State::Quoted: {
          size_t end = i;
          while (end < size && data[end] != '"' && data[end] != '\r') ++end;
          if (end > i) append(data + i, end - i);
          i = end;
          if (i == size) break;
          if (data[i++] == '"') {
            state_ = State::QuoteInQuoted;
          } else {
            append("\n", 1);  // a line break in a cell is a line feed, as Excel keeps it
            skipLineFeed_ = true;
          }
          break;
        }
        case State::QuoteInQuoted:
          if (c == '"') {
            append("\"", 1);
            state_ = State::Quoted;
            ++i;
          } else if (c == separator_ || c == '\r' || c == '\n') {
            endField(data[i++]);
          } else {
            state_ = State::Unquoted;  // text after the closing quote is kept, as Excel does
          }
          break;
      }
    }
    return !done_;
  }

  void finish() {
    if (!done_ && (state_ != State::FieldStart || !field_.empty() || column_ > 1)) endField('\n');
  }

  const QString &failure() const { return failure_; }

  // A title above the table stands alone in the first field of its line: what a sheet whose
  // title is merged across the table's width becomes in CSV ("title,,,,"). Merged back across
  // the width, it heads the payslips and proposes the subject as in the workbook. Only the lines
  // above the first with two fields count, and only when there is such a line.
  void mergeTitles() {
    if (!tableSeen_ || lastColumn_ < 2) return;
    for (int row : titleRows_) sheet_.addMerge(row, 1, row, lastColumn_);
  }

 private:
  enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted };

  void fail(const QString &reason) {
    if (failure_.isEmpty()) failure_ = reason;
    done_ = true;
  }

  void append(const char *data, size_t size) {
    if (field_.size() + size > static_cast<size_t>(3 * ReadLimits::kCellChars))
      return fail(ReasonCellTooLong());
    field_.append(data, size);
  }

  // Ends the field at a separator or a line break.
  void endField(char at) {
    if (!field_.empty() && column_ <= SheetLimits::kColumns) storeField();
    field_.clear();
    state_ = State::FieldStart;
    if (at == separator_) {
      if (column_ <= SheetLimits::kColumns) ++column_;
      return;
    }
    skipLineFeed_ = at == '\r';
    endRecord();
    column_ = 1;
    if (++row_ > SheetLimits::kRows) done_ = true;  // nothing below the sheet's last row
  }

  void storeField() {
    QString text = QString::fromUtf8(field_.data(), static_cast<qsizetype>(field_.size()));
    if (text.size() > ReadLimits::kCellChars) return fail(ReasonCellTooLong());
    unwrapTextFormula(text);
    if (!budget_.takeCell()) return fail(ReasonTooManyCells());
    if (!budget_.takeString(text.size())) return fail(ReasonTooMuchText());
    sheet_.setText(row_, column_, text);
    ++recordFields_;
    firstFieldStored_ = firstFieldStored_ || column_ == 1;
    lastColumn_ = std::max(lastColumn_, column_);
  }

  void endRecord() {
    if (!tableSeen_) {
      if (recordFields_ >= 2)
        tableSeen_ = true;
      else if (recordFields_ == 1 && firstFieldStored_ && titleRows_.size() < kTitleRowsAtMost)
        titleRows_.push_back(row_);
    }
    recordFields_ = 0;
    firstFieldStored_ = false;
  }

  // ="001": the formula exporters write so that Excel shows the digits as text.
  static void unwrapTextFormula(QString &text) {
    if (text.size() < 3 || !text.startsWith(QLatin1String("=\"")) ||
        !text.endsWith(QLatin1Char('"')))
      return;
    QString inner;
    for (qsizetype i = 2; i < text.size() - 1; ++i) {
      if (text[i] == QLatin1Char('"') && (i + 1 >= text.size() - 1 || text[++i] != '"')) return;
      inner += text[i];
    }
    text = inner;
  }

  const char separator_;
  Worksheet &sheet_;
  ReadBudget &budget_;
  State state_ = State::FieldStart;
  std::string field_;
  bool skipLineFeed_ = false;
  bool done_ = false;
  int row_ = 1, column_ = 1;
  QString failure_;
  int recordFields_ = 0;  // fields stored from the current line
  bool firstFieldStored_ = false;
  int lastColumn_ = 0;
  bool tableSeen_ = false;  // a line with two fields or more was read
  std::vector<int> titleRows_;
};
}  // namespace

CsvSeparator ChooseCsvSeparator(QStringView text, bool whole) {
  CsvSeparator best;
  int bestFields = 0;
  for (char separator : {',', '\t', ';'}) {
    const FieldCounts counts = countFields(text, QLatin1Char(separator), whole);
    int mode = 0, modeRecords = 0;
    for (auto it = counts.recordsByFields.cbegin(); it != counts.recordsByFields.cend(); ++it)
      if (it.value() > modeRecords || (it.value() == modeRecords && it.key() > mode))
        mode = it.key(), modeRecords = it.value();
    // Title, totals and note lines hold fewer fields: a table of three columns or more needs
    // only half of its records to have them all.
    const bool tabular =
        mode >= 2 && (modeRecords >= 2 || counts.records == 1) &&
        (modeRecords * 4 >= counts.records * 3 || (mode >= 3 && modeRecords * 2 >= counts.records));
    // A tabular reading beats any other; among equals, the one with more fields.
    if ((tabular && !best.tabular) || (tabular == best.tabular && mode > bestFields)) {
      best = CsvSeparator{separator, tabular};
      bestFields = mode;
    }
  }
  return best;
}

bool ReadCsvWorkbook(QIODevice &in, const QString &sheetName, std::vector<Worksheet> &sheets,
                     QString &reason) {
  return GuardedRead(sheets, reason, [&] {
    TextEncoding encoding;
    if (!DetectTextEncoding(in, QByteArray(), encoding)) {
      reason = ReasonCannotRead();
      return false;
    }
    Worksheet sheet(sheetName);
    ReadBudget budget;
    std::unique_ptr<CsvParser> parser;
    std::string head;  // the beginning, until it has chosen the separator
    auto start = [&](bool whole) {
      // "sep=;" on the first line: Excel's own way of naming the separator.
      size_t skip = 0;
      char separator = 0;
      if (head.size() >= 5 && head.compare(0, 4, "sep=") == 0 &&
          (head.size() == 5 || head[5] == '\r' || head[5] == '\n')) {
        separator = head[4];
        skip = head.size() > 6 && head[5] == '\r' && head[6] == '\n' ? 7 : 6;
      } else {
        const QString text = QString::fromUtf8(head.data(), static_cast<qsizetype>(head.size()));
        separator = ChooseCsvSeparator(text, whole).separator;
      }
      parser = std::make_unique<CsvParser>(separator, sheet, budget);
      // The store sized for the fields the whole file holds, at the beginning's rate: growing
      // it copies every cell several times. Room not filled costs no memory that is touched.
      const double fields = 1 + std::count_if(head.begin(), head.end(),
                                              [&](char c) { return c == separator || c == '\n'; });
      const double estimate =
          head.empty() ? 0 : fields * std::max<double>(in.size(), head.size()) / head.size();
      const size_t cells = static_cast<size_t>(std::min<double>(estimate, ReadLimits::kCells));
      sheet.reserveCells(cells);
      sheet.reserveStrings(cells);
      skip = std::min(skip, head.size());
      const bool more = parser->feed(head.data() + skip, head.size() - skip);
      head = std::string();
      return more;
    };
    const bool read = ReadTextAsUtf8(in, encoding, [&](const char *data, size_t size) {
      if (parser) return parser->feed(data, size);
      head.append(data, size);
      return head.size() < kSeparatorSniffBytes || start(false);
    });
    if (!read) {
      reason = ReasonCannotRead();
      return false;
    }
    if (!parser) start(true);
    parser->finish();
    if (!parser->failure().isEmpty()) {
      reason = parser->failure();
      return false;
    }
    parser->mergeTitles();
    sheet.finish();
    sheets.push_back(std::move(sheet));
    return true;
  });
}
