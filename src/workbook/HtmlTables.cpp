/*
 * Turns a stream of element start, element end and text events into worksheets. Each table opens a
 * sheet and a Table record on the open_ stack, so a nested table fills its own sheet and the outer
 * one resumes after it. A cell gathers its shown text in ShownText, which collapses whitespace and
 * turns br and block edges into line breaks. When the cell ends, the text is stored if it lies
 * within the sheet and the budget. Row spans are tracked per column so later cells skip covered
 * columns, and spans become merges when the table ends.
 */
#include "HtmlTables.h"

#include <algorithm>
#include <cstring>

#include "WorkbookErrors.h"

namespace {
// Elements nested deeper than this make no table anybody exported; the parser's own work per
// element grows with the depth, so a page nested deeper is refused as damaged.
constexpr int kMaxDepth = 256;
// Browsers' bounds of a span.
constexpr int kMaxColspan = 1000;
constexpr int kMaxRowspan = 65534;

bool is(const char *name, const char *tag) { return std::strcmp(name, tag) == 0; }

bool isBlock(const char *name) {
  for (const char *tag : {"p", "div", "li", "ul", "ol", "h1", "h2", "h3", "h4", "h5", "h6",
                          "blockquote", "pre", "dl", "dt", "dd", "hr"})
    if (is(name, tag)) return true;
  return false;
}

// A span attribute: a number from 1 to the bound; anything else (0 included) is 1.
int span(const char **attributes, const char *name, int bound) {
  // Attributes come as name and value pairs in a null-ended array.
  for (const char **a = attributes; a && *a; a += 2) {
    if (!is(a[0], name) || !a[1]) continue;
    long long value = 0;
    const char *p = a[1];
    while (*p == ' ') ++p;
    // Digits stop once the value passes the bound, so a long number cannot overflow: "2000" clamps
    // to 1000, and "x" or "0" gives 1.
    for (; *p >= '0' && *p <= '9' && value <= bound; ++p) value = value * 10 + (*p - '0');
    return static_cast<int>(std::clamp<long long>(value, 1, bound));
  }
  return 1;
}

bool isCollapsible(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
}  // namespace

// A whitespace run becomes one pending space, written only before the next visible character, so
// trailing spaces vanish. A pending block edge writes a line feed there instead. The UTF-8 size is
// bounded at three times the character limit; endCell checks the exact count.
bool HtmlTables::ShownText::add(const char *data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const char c = data[i];
    if (isCollapsible(c)) {
      space_ = !text_.empty() && text_.back() != '\n';
      continue;
    }
    if (breakBefore_)
      text_ += '\n';
    else if (space_)
      text_ += ' ';
    breakBefore_ = space_ = false;
    text_ += c;
  }
  return text_.size() <= static_cast<size_t>(3 * ReadLimits::kCellChars);
}

// Written at once, so two br tags give an empty line; take trims line feeds at the edges.
void HtmlTables::ShownText::lineBreak() {
  text_ += '\n';
  breakBefore_ = space_ = false;
}

// No break is pending at the cell's start or right after a line feed.
void HtmlTables::ShownText::blockEdge() {
  if (!text_.empty() && text_.back() != '\n') breakBefore_ = true;
}

QString HtmlTables::ShownText::take() {
  QString text = QString::fromUtf8(text_.data(), static_cast<qsizetype>(text_.size()));
  text_.clear();
  breakBefore_ = space_ = false;
  // Line breaks at the edges show nothing; no-break spaces show as spaces, and only them.
  qsizetype begin = 0, end = text.size();
  while (begin < end && text[begin] == QLatin1Char('\n')) ++begin;
  while (end > begin && text[end - 1] == QLatin1Char('\n')) --end;
  text = text.mid(begin, end - begin);
  text.replace(QChar(0x00A0), QLatin1Char(' '));
  // A cell holding only spaces stores nothing.
  if (text.trimmed().isEmpty()) text.clear();
  return text;
}

// The first reason is kept; later failures do not replace it.
void HtmlTables::fail(const QString &reason) {
  if (failure_.isEmpty()) failure_ = reason;
}

HtmlTables::ShownText *HtmlTables::openText() {
  if (open_.empty()) return nullptr;
  Table &t = open_.back();
  // Only the innermost open table takes text, and only inside a cell or its caption.
  return t.inCell ? &t.cell : t.inCaption ? &t.caption : nullptr;
}

void HtmlTables::startElement(const char *name, const char **attributes) {
  // The depth counts every element, so the decrement in endElement keeps it balanced.
  if (++depth_ > kMaxDepth) return fail(ReasonDamaged());
  if (is(name, "table")) return startTable();
  if (open_.empty()) return;
  Table &t = open_.back();
  if (is(name, "td") || is(name, "th")) {
    startCell(attributes);
  } else if (is(name, "tr")) {
    if (t.inCell) endCell();
    ++t.row;
    t.rowOpen = true;
    t.nextColumn = 1;
  } else if (is(name, "caption") && !t.inCell && t.captionText.isEmpty()) {
    t.inCaption = true;
  } else if (is(name, "br")) {
    if (ShownText *text = openText()) text->lineBreak();
  } else if (isBlock(name)) {
    if (ShownText *text = openText()) text->blockEdge();
  }
}

void HtmlTables::endElement(const char *name) {
  --depth_;
  if (open_.empty()) return;
  Table &t = open_.back();
  if (is(name, "table")) {
    // t.depth was taken after the increment, so only this table's own end tag brings depth_ below
    // it.
    if (depth_ < t.depth) endTable();
  } else if ((is(name, "td") || is(name, "th")) && t.inCell) {
    endCell();
  } else if (is(name, "tr")) {
    // A cell that follows outside any row then starts a new one.
    t.rowOpen = false;
  } else if (is(name, "caption") && t.inCaption) {
    t.inCaption = false;
    // The caption becomes the sheet's name in finish.
    t.captionText = t.caption.take().left(31);
  } else if (isBlock(name)) {
    if (ShownText *text = openText()) text->blockEdge();
  }
}

void HtmlTables::text(const char *data, size_t size) {
  if (ShownText *text = openText(); text && !text->add(data, size)) fail(ReasonCellTooLong());
}

void HtmlTables::startTable() {
  if (sheets_.size() >= static_cast<size_t>(ReadLimits::kSheets))
    return fail(ReasonTooManySheets());
  sheets_.emplace_back();
  captions_.emplace_back();
  open_.push_back(Table{});
  open_.back().sheet = sheets_.size() - 1;
  open_.back().depth = depth_;
}

void HtmlTables::endTable() {
  Table &t = open_.back();
  if (t.inCell) endCell();
  Worksheet &sheet = sheets_[t.sheet];
  // A span reaches no further than the table's last row, as a browser draws it.
  for (const Merge &m : t.merges)
    if (m.right > m.left || std::min(m.bottom, t.row) > m.top)
      sheet.addMerge(m.top, m.left, std::min(m.bottom, t.row), m.right);
  sheet.finish();
  captions_[t.sheet] = t.captionText;
  open_.pop_back();
}

void HtmlTables::startCell(const char **attributes) {
  Table &t = open_.back();
  if (t.inCell) endCell();
  t.inCaption = false;
  if (!t.rowOpen) {  // a cell outside any row begins one
    ++t.row;
    t.rowOpen = true;
    t.nextColumn = 1;
  }
  const int columns = span(attributes, "colspan", kMaxColspan);
  const int rows = span(attributes, "rowspan", kMaxRowspan);
  constexpr int kPastLastColumn = SheetLimits::kColumns + 1;
  int column = t.nextColumn;
  // Skips columns still covered by a rowspan from above. A cell in row 2, column 1, with rowspan 3
  // sets coveredUntil[1] to 4, so the first cell of row 3 lands in column 2.
  while (column < kPastLastColumn && column < static_cast<int>(t.coveredUntil.size()) &&
         t.coveredUntil[column] >= t.row)
    ++column;
  const int right = std::min(column + columns - 1, SheetLimits::kColumns);
  // Only row spans mark coverage; a colspan only advances nextColumn.
  if (rows > 1 && column < kPastLastColumn) {
    if (static_cast<int>(t.coveredUntil.size()) <= right) t.coveredUntil.resize(right + 1, 0);
    for (int c = column; c <= right; ++c) t.coveredUntil[c] = t.row + rows - 1;
  }
  // A span lying past the sheet's last row or column records no merge and takes no budget.
  if ((rows > 1 || columns > 1) && column < kPastLastColumn && t.row <= SheetLimits::kRows) {
    if (!budget_.takeMerge()) return fail(ReasonTooManyMerges());
    t.merges.push_back(Merge{t.row, column, t.row + rows - 1, right});
  }
  // Capped one past the last column; cells placed there are dropped in endCell.
  t.nextColumn = std::min(column + columns, kPastLastColumn);
  t.inCell = true;
  t.cellRow = t.row;
  t.cellColumn = column;
}

void HtmlTables::endCell() {
  Table &t = open_.back();
  t.inCell = false;
  const QString text = t.cell.take();
  // Empty cells and cells outside the sheet are dropped without taking budget.
  if (text.isEmpty() || t.cellRow > SheetLimits::kRows || t.cellColumn > SheetLimits::kColumns)
    return;
  // The exact character count, after decoding.
  if (text.size() > ReadLimits::kCellChars) return fail(ReasonCellTooLong());
  if (!budget_.takeCell()) return fail(ReasonTooManyCells());
  if (!budget_.takeString(text.size())) return fail(ReasonTooMuchText());
  sheets_[t.sheet].setText(t.cellRow, t.cellColumn, text);
}

void HtmlTables::finish(const QString &baseName) {
  while (!open_.empty()) endTable();
  for (size_t i = 0; i < sheets_.size(); ++i) {
    QString name = captions_[i];
    if (name.isEmpty())
      name = sheets_.size() == 1 ? baseName : QStringLiteral("Sheet%1").arg(i + 1);
    sheets_[i].setName(name);
  }
}
