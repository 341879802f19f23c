#pragma once

#include <QString>

class SpreadsheetInstance;

// Where the password of an employee's PDF comes from: a column of the employee's row (all of
// its text, or with 后N位 its last N characters, e.g. the last six of the ID number), or one
// fixed password for everybody.
struct PdfPasswordRule {
  int column = 0;          // 1-based; 0: the fixed password
  int lastCharacters = 0;  // 后N位; 0: the whole cell text
  QString fixedPassword;
};

// The password of a row; false with the reason (the finding of the check before sending) when
// the row cannot have one: an empty cell or fixed password, a cell shorter than N characters,
// a number too long for the workbook to hold exactly.
bool PdfPasswordOf(const SpreadsheetInstance &excel, int firstDataRowNumber, int row,
                   const PdfPasswordRule &rule, QString &password, QString &problem);
// The reason alone; empty when the row has a password.
QString PdfPasswordProblem(const SpreadsheetInstance &excel, int firstDataRowNumber, int row,
                           const PdfPasswordRule &rule);

// The line of the mail that says how the password is formed, never the password:
// "附件为加密PDF，密码为您身份证号码的后6位。" (the column by its header text).
QString PdfPasswordHint(const SpreadsheetInstance &excel, int firstDataRowNumber,
                        const PdfPasswordRule &rule);
