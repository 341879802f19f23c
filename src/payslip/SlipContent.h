#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <vector>

#include "workbook/CellValue.h"

class SpreadsheetInstance;
class Worksheet;

// Where each character of a text begins (a character outside the BMP takes two code units).
std::vector<qsizetype> CharacterStarts(QStringView text);

// 部分隐藏: the first 3 and the last 4 characters stay, every other one becomes "*". A value of
// 7 characters or fewer would show whole that way, so it becomes "*" throughout. Characters are
// counted as the reader sees them (a character outside the BMP is one).
QString MaskedText(QStringView text);

// 隐藏为0或空: an empty cell, a blank text, the number 0, or a text that reads as a plain
// decimal zero ("0", "0.00", "-0"). Dates, booleans and error values are never zero.
bool IsEmptyOrZero(const Worksheet &sheet, const CellValue &value);

// The columns a payslip should mask, as suggested to the user: those whose header cell (a cell
// above the first data row, one column wide, merged down or not) reads 身份证, 银行卡, 账号 or
// 卡号. Group headers over several columns suggest nothing; the e-mail column never. Ascending.
QList<int> SuggestMaskColumns(const SpreadsheetInstance &excel, int firstDataRowNumber,
                              int emailColumnNumber);

// The header text of a column: the lowest non-empty header cell of the column (above the first
// data row), trimmed; empty when there is none. Mail-text fields and the password hint name
// columns by it.
QString ColumnHeaderText(const SpreadsheetInstance &excel, int firstDataRowNumber, int column);
