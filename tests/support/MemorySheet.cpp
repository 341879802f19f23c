/*
 * Fills a Worksheet through chained setters that each return the builder, then finishes it and
 * wraps copies into a SpreadsheetInstance. Cell references in A1 notation are turned into 1-based
 * row and column numbers for merges.
 */
#include "MemorySheet.h"

#include <QRegularExpression>

namespace {
// "C12" -> row 12, column 3.
bool parseCell(const QString &a1, int &row, int &column) {
  static const QRegularExpression re(QStringLiteral("^([A-Z]+)([0-9]+)$"));
  const QRegularExpressionMatch m = re.match(a1);
  if (!m.hasMatch()) return false;
  column = 0;
  // Letters count in base 26 with no zero digit: "C" gives 3, "AA" gives 1*26+1 = 27.
  for (QChar ch : m.captured(1)) column = column * 26 + (ch.unicode() - u'A' + 1);
  row = m.captured(2).toInt();
  return true;
}
}  // namespace

MemorySheet::MemorySheet(const QString &name) : sheet_(name) {}

MemorySheet &MemorySheet::row(int row, const QStringList &texts, int firstColumn) {
  // Texts are placed side by side: with firstColumn 2 and three texts, columns 2, 3 and 4 of the
  // row are set.
  for (int i = 0; i < texts.size(); ++i) sheet_.setText(row, firstColumn + i, texts.at(i));
  return *this;
}

MemorySheet &MemorySheet::text(int row, int column, const QString &text) {
  sheet_.setText(row, column, text);
  return *this;
}

MemorySheet &MemorySheet::number(int row, int column, double value) {
  sheet_.setNumber(row, column, value);
  return *this;
}

MemorySheet &MemorySheet::merge(int top, int left, int bottom, int right) {
  sheet_.addMerge(top, left, bottom, right);
  return *this;
}

MemorySheet &MemorySheet::merge(const QString &range) {
  const QStringList ends = range.split(QLatin1Char(':'));
  int top = 0, left = 0, bottom = 0, right = 0;
  // Anything but exactly two valid cells aborts the test, e.g. "A1-D1" or the lower-case "a1:d1".
  if (ends.size() == 2 && parseCell(ends[0], top, left) && parseCell(ends[1], bottom, right))
    sheet_.addMerge(top, left, bottom, right);
  else
    qFatal("bad range %s", qPrintable(range));
  return *this;
}

MemorySheet &MemorySheet::grid(const QStringList &rows, int firstRow, int firstColumn) {
  for (int r = 0; r < rows.size(); ++r) {
    const QStringList cells = rows.at(r).split(QLatin1Char('|'));
    for (int c = 0; c < cells.size(); ++c) {
      const QString &cell = cells.at(c);
      if (cell.size() > 1 && cell.startsWith(QLatin1Char('#')))
        sheet_.setNumber(firstRow + r, firstColumn + c, cell.mid(1).toDouble());
      else
        sheet_.setText(firstRow + r, firstColumn + c, cell);
    }
  }
  return *this;
}

std::unique_ptr<SpreadsheetInstance> MemorySheet::workbook(const QString &path) {
  sheet_.finish();
  std::vector<Worksheet> sheets;
  sheets.push_back(sheet_);
  return std::make_unique<SpreadsheetInstance>(path, std::move(sheets));
}

// The sheets come by value, so finish acts on these copies; the workbook gets an empty path.
std::unique_ptr<SpreadsheetInstance> MemorySheet::workbook(std::vector<MemorySheet> sheets) {
  std::vector<Worksheet> worksheets;
  for (MemorySheet &sheet : sheets) {
    sheet.sheet_.finish();
    worksheets.push_back(sheet.sheet_);
  }
  return std::make_unique<SpreadsheetInstance>(QString(), std::move(worksheets));
}
