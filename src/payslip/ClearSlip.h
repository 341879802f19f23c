#pragma once

#include <QString>
#include <QStringList>

class SpreadsheetInstance;

// The clear style (工资条样式：清晰): the content of BuildHorizontalSlip / BuildVerticalSlip, same
// inputs, as a document that reads well in webmail, in Outlook's desktop client and on a
// phone 360 pixels wide. Inline styles only, explicit widths and borders, numbers (by the
// cell's value type) right-aligned, short texts never wrapped and long ones wrapped by words;
// the sheet's title rows stand above the table as captions. Cell texts are HTML-escaped; the
// footer lines and the advertisement are markup. The e-mail column is left out unless
// showEmail, and merged headers over it span only the columns shown.

// The sheet's grid: the header rows, the employee's row below. Wider than a phone, it scrolls
// sideways inside its own box while the page keeps the phone's width.
QString BuildClearHorizontalSlip(const SpreadsheetInstance &excel, int firstDataRowNumber, int row,
                                 const QStringList &footerLines, int emailColumnNumber,
                                 bool showEmail, const QString &adText);
// A card of label/value lines, one per column, as wide as the screen: merged headers above a
// column become prefixes of its label ("应发工资·基本工资").
QString BuildClearVerticalSlip(const SpreadsheetInstance &excel, int firstDataRowNumber, int row,
                               const QStringList &footerLines, int emailColumnNumber,
                               bool showEmail, const QString &adText);
