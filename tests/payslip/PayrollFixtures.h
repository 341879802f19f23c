#pragma once

#include <QString>
#include <QTest>
#include <memory>

#include "support/TestPaths.h"
#include "workbook/SheetLayout.h"
#include "workbook/SpreadsheetInstance.h"
#include "workbook/WorkbookAccess.h"

// The payrolls the payslip styles and content options are tried on: the sample workbook shipped
// with the program (13 columns, title row, one header row) and payroll30.xlsx (30 columns, title
// row, two header rows with groups; tests/payslip/fixtures/make_clear_fixtures.py).
struct Payroll {
  std::unique_ptr<SpreadsheetInstance> excel;
  int firstDataRow = 0;
  int emailColumn = 0;
};

inline QString SamplePayrollPath() {
  return SourceDir() + QStringLiteral("/resources/工资表样例.xls");
}
inline QString Payroll30Path() {
  return TestDataDir() + QStringLiteral("/payslip/fixtures/payroll30.xlsx");
}

inline Payroll OpenPayroll(const QString &path) {
  Payroll p;
  QString message;
  if (!OpenWorkbook(path, p.excel, message)) qFatal("%s", qPrintable(message));
  p.firstDataRow = FindFirstEmailCell(*p.excel, p.emailColumn);
  return p;
}

// payroll30.xlsx: its columns by number, and its first employee's texts.
namespace payroll30 {
constexpr int kIdColumn = 5, kCardColumn = 6, kOvertimeColumn = 10, kHeatColumn = 13,
              kNightColumn = 14, kLeaveColumn = 21, kNetColumn = 25, kFundColumn = 26,
              kRemarkColumn = 29;
constexpr int kZhangWei = 4, kWangFang = 5, kLiNa = 6, kLiuYang = 7, kChenJing = 8;
inline const QString kZhangWeiId = QStringLiteral("110101199003071234");
inline const QString kZhangWeiCard = QStringLiteral("6222021234567890123");
inline const QString kZhangWeiNet = QStringLiteral("9872.2");
}  // namespace payroll30
