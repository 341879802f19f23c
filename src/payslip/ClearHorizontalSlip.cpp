#include <algorithm>

#include "ClearSlip.h"
#include "ClearSlipHeader.h"
#include "ClearSlipPieces.h"
#include "workbook/SpreadsheetInstance.h"
#include "workbook/TrimmedText.h"

using namespace clearslip;

namespace {
void appendNumberAttribute(QString &out, QStringView name, int value) {
  out += u' ';
  out += name;
  out += u"=\"";
  out += QString::number(value);
  out += u'"';
}

void appendSpans(QString &out, int columns, int rows) {
  if (columns > 1) appendNumberAttribute(out, u"colspan", columns);
  if (rows > 1) appendNumberAttribute(out, u"rowspan", rows);
}

// Short texts on one line. A long one wraps by words in a block of a fixed width: browsers let
// a table squeeze a cell's own width down to a character, never a block's.
void appendText(QString &out, const QString &text, int width) {
  const QString escaped = text.isEmpty() ? QStringLiteral("&nbsp;") : text.toHtmlEscaped();
  if (FitsOneLine(text)) {
    out += u"white-space:nowrap\">";
    out += escaped;
    return;
  }
  out += u"white-space:normal\"><div style=\"width:";
  out += QString::number(width - kCellPadding);
  out += u"px;white-space:normal\">";
  out += escaped;
  out += u"</div>";
}
}  // namespace

QString BuildClearHorizontalSlip(const SpreadsheetInstance &excel, int firstDataRowNumber, int row,
                                 const QStringList &footerLines, int emailColumnNumber,
                                 bool showEmail, const QString &adText) {
  const Worksheet &sheet = excel.activeSheet();
  const ClearSlipHeader header(excel, firstDataRowNumber,
                               ShownColumns(excel, emailColumnNumber, showEmail));
  const std::vector<int> &shown = header.shownColumns();
  const int count = static_cast<int>(shown.size());

  // The employee's cells, left to right, and each shown column's width from its texts.
  struct Value {
    int position;
    int span;
    QString text;
    bool numeric;
  };
  std::vector<Value> values;
  std::vector<int> widths(static_cast<size_t>(count), 0);
  for (int p = 0; p < count;) {
    const int c = shown[static_cast<size_t>(p)];
    const MergeArea block = sheet.mergeArea(row, c);
    int end = p + 1;
    while (end < count && shown[static_cast<size_t>(end)] <= block.right()) ++end;
    const CellValue value = block.top == row ? sheet.value(row, block.left) : CellValue();
    Value v{p, end - p, TrimmedText(excel.cellText(row, block.left)), IsNumeric(value)};
    if (block.top != row) v.text.clear();
    if (v.span == 1) widths[static_cast<size_t>(p)] = CellWidth(v.text);
    values.push_back(std::move(v));
    p = end;
  }
  // Two passes over the header rows, widths first: a header of a million rows (a mistyped first
  // data row) is never held whole.
  const int tableRows = static_cast<int>(header.tableRows().size());
  for (int t = 0; t < tableRows; ++t) {
    for (const ClearSlipHeader::Cell &cell : header.rowCells(t)) {
      int &width = widths[static_cast<size_t>(cell.firstPosition)];
      if (cell.columnSpan == 1) width = std::max(width, CellWidth(cell.text));
    }
  }
  int tableWidth = 1;
  for (int w : widths) tableWidth += w;

  QString out;
  constexpr qsizetype kMaxReserve = 4 * 1024 * 1024;
  out.reserve(std::min(kMaxReserve, 2048 + qsizetype{count} * 200 * (tableRows + 1)));
  AppendHead(out);
  AppendCaptions(out, header.captions());
  out += u"<div style=\"overflow-x:auto;-webkit-overflow-scrolling:touch\">";
  out += u"<table border=\"1\" cellpadding=\"8\" cellspacing=\"0\"";
  appendNumberAttribute(out, u"width", tableWidth);
  out += u" style=\"";
  out += kTableStyle;
  out += u"\">";
  for (int t = 0; t < tableRows; ++t) {
    out += u"<tr>";
    for (const ClearSlipHeader::Cell &cell : header.rowCells(t)) {
      out += u"<th bgcolor=\"#eef2f7\" align=\"center\" valign=\"middle\"";
      appendSpans(out, cell.columnSpan, cell.rowSpan);
      if (FitsOneLine(cell.text)) out += u" nowrap";
      out += u" style=\"";
      out += kBorder;
      out += u"padding:8px;background-color:#eef2f7;font-weight:bold;text-align:center;";
      appendText(out, cell.text, widths[static_cast<size_t>(cell.firstPosition)]);
      out += u"</th>";
    }
    out += u"</tr>";
  }
  out += u"<tr>";
  for (const Value &v : values) {
    const int width = widths[static_cast<size_t>(v.position)];
    out += v.numeric ? u"<td align=\"right\"" : u"<td align=\"left\"";
    appendSpans(out, v.span, 1);
    if (v.span == 1) appendNumberAttribute(out, u"width", width);
    if (FitsOneLine(v.text)) out += u" nowrap";
    out += u" style=\"";
    out += kBorder;
    out += v.numeric ? u"padding:8px;text-align:right;" : u"padding:8px;text-align:left;";
    appendText(out, v.text, width);
    out += u"</td>";
  }
  out += u"</tr></table></div>";
  AppendTail(out, footerLines, adText);
  return out;
}
