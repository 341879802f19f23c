/*
 * Supports the payslip content options: it masks a text by the characters a reader sees, decides
 * whether a cell counts as empty or zero, suggests header columns to mask and finds a column's
 * header text. MaskedText counts characters through CharacterStarts, so a surrogate pair is never
 * split by the mask. SuggestMaskColumns and ColumnHeaderText read only the rows above the first
 * data row.
 */
#include "SlipContent.h"

#include <QLocale>
#include <algorithm>

#include "workbook/SpreadsheetInstance.h"
#include "workbook/TrimmedText.h"

namespace {
// How many characters MaskedText leaves visible at the start and at the end.
constexpr int kShownAtStart = 3;
constexpr int kShownAtEnd = 4;

// Parsed in the C locale so that "0.00" is read with '.' whatever the user's locale; text that
// fails to parse is not zero.
bool readsAsZero(QStringView text) {
  bool ok = false;
  const double number = QLocale::c().toDouble(text, &ok);
  return ok && number == 0;
}
}  // namespace

std::vector<qsizetype> CharacterStarts(QStringView text) {
  std::vector<qsizetype> starts;
  starts.reserve(static_cast<size_t>(text.size()));
  // A low surrogate right after a high surrogate continues the previous character, and a lone low
  // surrogate starts its own. Example: "a😀b" has 4 code units and starts {0, 1, 3}.
  for (qsizetype i = 0; i < text.size(); ++i)
    if (!text.at(i).isLowSurrogate() || i == 0 || !text.at(i - 1).isHighSurrogate())
      starts.push_back(i);
  return starts;
}

QString MaskedText(QStringView text) {
  const std::vector<qsizetype> starts = CharacterStarts(text);
  const auto count = static_cast<qsizetype>(starts.size());
  // Example: a 7-character value becomes "*******", since 3 + 4 would show it whole.
  if (count <= kShownAtStart + kShownAtEnd) return QString(count, QLatin1Char('*'));
  // Example: "1234567890" has 10 starts, end = starts[6] = 6, giving "123" + "***" + "7890".
  const qsizetype end = starts[static_cast<size_t>(count - kShownAtEnd)];
  return text.first(starts[kShownAtStart]).toString() +
         QString(count - kShownAtStart - kShownAtEnd, QLatin1Char('*')) +
         text.sliced(end).toString();
}

bool IsEmptyOrZero(const Worksheet &sheet, const CellValue &value) {
  switch (value.type) {
    case CellValue::Type::Empty:
      return true;
    case CellValue::Type::Number:
    case CellValue::Type::Currency:
      return value.number == 0;
    case CellValue::Type::Text: {
      // Text is trimmed first, so a cell holding only spaces counts as empty.
      const QStringView text = TrimmedView(sheet.string(value.text));
      return text.isEmpty() || readsAsZero(text);
    }
    case CellValue::Type::Date:
    case CellValue::Type::Boolean:
    case CellValue::Type::Error:
      return false;
  }
  // Reached only for a type value outside the listed enumerators.
  return false;
}

QList<int> SuggestMaskColumns(const SpreadsheetInstance &excel, int firstDataRowNumber,
                              int emailColumnNumber) {
  static const QStringList kWords = {QStringLiteral("身份证"), QStringLiteral("银行卡"),
                                     QStringLiteral("账号"), QStringLiteral("卡号")};
  const Worksheet &sheet = excel.activeSheet();
  const int lastColumn = excel.usedLastColumn();
  QList<int> columns;
  for (const Worksheet::Entry &e : sheet.cells()) {
    // Relies on cells() coming in row-major order: the first cell at or below the first data row
    // ends the scan.
    if (e.row >= firstDataRowNumber) break;
    if (e.column > lastColumn || e.column == emailColumnNumber) continue;
    // A cell merged across several columns is a group header and never suggests its column.
    if (sheet.mergeArea(e.row, e.column).columns > 1) continue;
    const QString text = excel.cellText(e.row, e.column);
    const bool named = std::any_of(kWords.begin(), kWords.end(),
                                   [&](const QString &word) { return text.contains(word); });
    // Several header rows of one column can match, so duplicates are skipped.
    if (named && !columns.contains(e.column)) columns << e.column;
  }
  std::sort(columns.begin(), columns.end());
  return columns;
}

QString ColumnHeaderText(const SpreadsheetInstance &excel, int firstDataRowNumber, int column) {
  // Walks up from the row just above the data, capped at the last used row, so the lowest
  // non-empty header wins. With firstDataRowNumber 1 the loop never runs and the result is empty.
  for (int r = std::min(firstDataRowNumber - 1, excel.usedLastRow()); r >= 1; --r) {
    const QString text = TrimmedText(excel.cellText(r, column));
    if (!text.isEmpty()) return text;
  }
  return {};
}
