#include <algorithm>

#include "ClearSlip.h"
#include "ClearSlipHeader.h"
#include "ClearSlipPieces.h"
#include "workbook/SpreadsheetInstance.h"
#include "workbook/TrimmedText.h"

using namespace clearslip;

QString BuildClearVerticalSlip(const SpreadsheetInstance &excel, int firstDataRowNumber, int row,
                               const QStringList &footerLines, int emailColumnNumber,
                               bool showEmail, const QString &adText) {
  const Worksheet &sheet = excel.activeSheet();
  const ClearSlipHeader header(excel, firstDataRowNumber,
                               ShownColumns(excel, emailColumnNumber, showEmail));
  const std::vector<int> &shown = header.shownColumns();

  QString out;
  out.reserve(std::min(qsizetype{4 * 1024 * 1024}, 2048 + qsizetype(shown.size()) * 480));
  AppendHead(out);
  // Outlook's desktop client knows no max-width: there a fixed table holds the card instead.
  out +=
      u"<!--[if mso]><table width=\"600\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\">"
      u"<tr><td><![endif]-->";
  out += u"<table border=\"1\" cellpadding=\"8\" cellspacing=\"0\" width=\"100%\" style=\"";
  out += kTableStyle;
  out += u"width:100%;max-width:600px\">";
  for (const QString &caption : header.captions()) {
    out += u"<tr><td colspan=\"2\" bgcolor=\"#eef2f7\" style=\"";
    out += kBorder;
    out +=
        u"padding:8px;background-color:#eef2f7;font-size:16px;line-height:24px;"
        u"font-weight:bold;overflow-wrap:anywhere;word-break:break-word\">";
    out += caption.toHtmlEscaped();
    out += u"</td></tr>";
  }
  for (int p = 0; p < static_cast<int>(shown.size()); ++p) {
    const int c = shown[static_cast<size_t>(p)];
    const MergeArea block = sheet.mergeArea(row, c);
    // A cell covered by a merged block shows its value on the block's first line only.
    if (block.merged() && (block.top != row || (block.left != c && p > 0 &&
                                                shown[static_cast<size_t>(p - 1)] >= block.left)))
      continue;
    const CellValue value = block.top == row ? sheet.value(row, block.left) : CellValue();
    const QString text = TrimmedText(excel.cellText(row, block.left));
    const bool numeric = IsNumeric(value);
    // Labels wrap between any two characters (CJK) or words; values too, unless numbers.
    out += u"<tr><th align=\"left\" valign=\"top\" width=\"45%\" bgcolor=\"#f5f7fa\" style=\"";
    out += kBorder;
    out +=
        u"padding:8px;background-color:#f5f7fa;font-weight:normal;color:#555555;"
        u"text-align:left;overflow-wrap:anywhere;word-break:break-word\">";
    out += header.label(p).toHtmlEscaped();
    out += numeric ? u"</th><td align=\"right\" valign=\"top\" width=\"55%\" nowrap style=\""
                   : u"</th><td align=\"left\" valign=\"top\" width=\"55%\" style=\"";
    out += kBorder;
    out += numeric ? u"padding:8px;text-align:right;white-space:nowrap\">"
                   : u"padding:8px;text-align:left;overflow-wrap:anywhere;word-break:break-word\">";
    out += text.isEmpty() ? QStringLiteral("&nbsp;") : text.toHtmlEscaped();
    out += u"</td></tr>";
  }
  out += u"</table><!--[if mso]></td></tr></table><![endif]-->";
  AppendTail(out, footerLines, adText);
  return out;
}
