#include "ClearSlipPieces.h"

#include "workbook/SpreadsheetInstance.h"

namespace clearslip {

const QStringView kBorder = u"border:1px solid #c9d3df;";
const QStringView kTableStyle =
    u"border-collapse:collapse;border:1px solid #c9d3df;"
    u"font-family:'Microsoft YaHei','PingFang SC','WenQuanYi Micro Hei','Noto Sans CJK SC',"
    u"Arial,sans-serif;font-size:14px;line-height:20px;color:#222222;";

namespace {
constexpr int kWideCharacterPx = 14;
constexpr int kNarrowCharacterPx = 8;
}  // namespace

std::vector<int> ShownColumns(const SpreadsheetInstance &excel, int emailColumnNumber,
                              bool showEmail) {
  std::vector<int> shown;
  for (int c = 1; c <= excel.usedLastColumn(); ++c)
    if (showEmail || c != emailColumnNumber) shown.push_back(c);
  return shown;
}

bool IsNumeric(const CellValue &value) {
  return value.type == CellValue::Type::Number || value.type == CellValue::Type::Currency;
}

bool FitsOneLine(QStringView text) {
  return TextWidth(text) <= kOneLineCharacters * kWideCharacterPx;
}

int TextWidth(QStringView text) {
  int width = 0;
  for (QChar c : text) {
    if (c.isLowSurrogate()) continue;
    // East Asian wide characters (CJK, full-width forms) take about the font's size.
    width += c.unicode() >= 0x1100 ? kWideCharacterPx : kNarrowCharacterPx;
  }
  return width;
}

int CellWidth(QStringView text) {
  const int maxText = kOneLineCharacters * kWideCharacterPx;
  return std::min(TextWidth(text), maxText) + kCellPadding;
}

void AppendHead(QString &out) {
  out +=
      u"<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
      u"<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      u"<title>工资条</title></head><body style=\"margin:0;padding:0;background-color:#ffffff\">"
      u"<div style=\"padding:12px;font-family:'Microsoft YaHei','PingFang SC',"
      u"'WenQuanYi Micro Hei','Noto Sans CJK SC',Arial,sans-serif;font-size:14px;"
      u"line-height:20px;color:#222222\">";
}

void AppendCaptions(QString &out, const QStringList &captions) {
  for (const QString &caption : captions) {
    out += u"<div style=\"font-size:16px;line-height:24px;font-weight:bold;margin:0 0 8px 0\">";
    out += caption.toHtmlEscaped();
    out += u"</div>";
  }
}

void AppendTail(QString &out, const QStringList &footerLines, const QString &adText) {
  out +=
      u"<div style=\"margin-top:12px;padding-top:8px;border-top:1px solid #dddddd;"
      u"color:#555555;font-size:13px;line-height:20px\">";
  for (const QString &line : footerLines) {
    out += line;
    out += u"<br>";
  }
  out += u"</div>";
  out += adText;
  out += u"</div></body></html>";
}

}  // namespace clearslip
