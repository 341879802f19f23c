/*
 * Derives the password of one employee's PDF from a rule: either one fixed text, or the trimmed
 * cell of a column, optionally only its last characters. It explains in Chinese why no password
 * can be taken. PdfPasswordProblem runs the same derivation for its message alone, and
 * PdfPasswordHint words the rule for the mail without reading any row.
 */
#include "PdfPassword.h"

#include "SlipContent.h"
#include "workbook/SpreadsheetInstance.h"
#include "workbook/TrimmedText.h"

namespace {
// "第5列（身份证号）", or "第5列" for a column without header.
QString columnName(const SpreadsheetInstance &excel, int firstDataRowNumber, int column) {
  const QString header = ColumnHeaderText(excel, firstDataRowNumber, column);
  QString name = QStringLiteral("第") + QString::number(column) + QStringLiteral("列");
  if (!header.isEmpty()) name += QStringLiteral("（") + header + QStringLiteral("）");
  return name;
}
}  // namespace

bool PdfPasswordOf(const SpreadsheetInstance &excel, int firstDataRowNumber, int row,
                   const PdfPasswordRule &rule, QString &password, QString &problem) {
  password.clear();
  problem.clear();
  // A rule without a column uses the fixed password, which must not be empty.
  if (rule.column < 1) {
    if (rule.fixedPassword.isEmpty()) {
      problem = QStringLiteral("PDF密码为空，无法加密工资条");
      return false;
    }
    password = rule.fixedPassword;
    return true;
  }
  const QString where =
      QStringLiteral("用作PDF密码的") + columnName(excel, firstDataRowNumber, rule.column);
  // The raw value is read only for its type; the password comes from the displayed text.
  const CellValue value = excel.cellValue(row, rule.column);
  const QString text = TrimmedText(excel.cellText(row, rule.column));
  if (text.isEmpty()) {
    problem = where + QStringLiteral("为空，无法加密工资条");
    return false;
  }
  // A long number kept as a number (an ID number typed into a number cell) has lost its last
  // digits in the workbook itself: no password the employee could know.
  const bool number =
      value.type == CellValue::Type::Number || value.type == CellValue::Type::Currency;
  // A number cell whose text holds an E is shown in exponent form, so its text is no usable
  // password.
  if (number && text.contains(QLatin1Char('E'))) {
    problem = where + QStringLiteral(
                          "是超过15位的数字，表格中已丢失末尾数字，无法加密工资条"
                          "（请把该列设为文本格式后重新录入）");
    return false;
  }
  const std::vector<qsizetype> starts = CharacterStarts(text);
  if (rule.lastCharacters > 0) {
    if (static_cast<int>(starts.size()) < rule.lastCharacters) {
      problem = where + QStringLiteral("不足") + QString::number(rule.lastCharacters) +
                QStringLiteral("位，无法加密工资条");
      return false;
    }
    // Counts characters, not UTF-16 units: with text A12345678 and lastCharacters 4 there are 9
    // starts, and the password begins at starts[5], giving 5678.
    password = text.mid(starts[starts.size() - static_cast<size_t>(rule.lastCharacters)]);
  } else {
    password = text;
  }
  return true;
}

QString PdfPasswordProblem(const SpreadsheetInstance &excel, int firstDataRowNumber, int row,
                           const PdfPasswordRule &rule) {
  QString password, problem;
  PdfPasswordOf(excel, firstDataRowNumber, row, rule, password, problem);
  return problem;
}

QString PdfPasswordHint(const SpreadsheetInstance &excel, int firstDataRowNumber,
                        const PdfPasswordRule &rule) {
  const QString start = QStringLiteral("附件为加密PDF，");
  if (rule.column < 1) return start + QStringLiteral("打开密码已另行通知。");
  QString header = ColumnHeaderText(excel, firstDataRowNumber, rule.column);
  // A column without a header is named by its number, as in 工资表第5列.
  if (header.isEmpty())
    header = QStringLiteral("工资表第") + QString::number(rule.column) + QStringLiteral("列");
  QString hint = start + QStringLiteral("密码为您") + header;
  if (rule.lastCharacters > 0)
    hint += QStringLiteral("的后") + QString::number(rule.lastCharacters) + QStringLiteral("位");
  return hint + QStringLiteral("。");
}
