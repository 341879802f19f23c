#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

#include "workbook/CellValue.h"

class SpreadsheetInstance;

// The pieces of the clear style. Mail clients differ in what they keep: Outlook's desktop
// client lays mail out with a word processor that ignores much of CSS, and some webmails drop
// <style> blocks. So everything is inline: tables with width, border and cellpadding
// attributes, and a style attribute on every element that needs one.
namespace clearslip {

// The shown columns: 1..last used column, the e-mail column only when shown.
std::vector<int> ShownColumns(const SpreadsheetInstance &excel, int emailColumnNumber,
                              bool showEmail);

// A number or a currency amount: right-aligned, never wrapped.
bool IsNumeric(const CellValue &value);

// Texts up to the width of this many wide (CJK) characters stay on one line; longer ones wrap
// by words within that width.
constexpr int kOneLineCharacters = 16;
bool FitsOneLine(QStringView text);
// The width in pixels a text takes at the style's 14-pixel font, and with the cell's padding.
int TextWidth(QStringView text);
int CellWidth(QStringView text);
constexpr int kCellPadding = 2 * 8 + 2;  // padding on both sides and the borders

// The document up to the opening of its content block, with the viewport for phones.
void AppendHead(QString &out);
// Each caption as a title line (the horizontal table's captions stand above its scroll box).
void AppendCaptions(QString &out, const QStringList &captions);
// The footer lines (markup, as in the standard style), the advertisement and the closing tags.
void AppendTail(QString &out, const QStringList &footerLines, const QString &adText);

// Inline styles shared by both orientations.
extern const QStringView kTableStyle;
extern const QStringView kBorder;

}  // namespace clearslip
