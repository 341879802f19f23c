#pragma once

#include <QList>
#include <QString>

// How a payslip looks ("工资条样式") and what it leaves out or masks; the defaults give the
// document the builders have always made, byte for byte.

// 标准: the bordered table of BuildHorizontalSlip / BuildVerticalSlip. 清晰: the same content
// laid out for webmail, Outlook and phones (ClearSlip.h).
enum class SlipStyle { Standard, Clear };

// The key stored for a style ("standard", "clear") and back; an unknown key is Standard.
QString SlipStyleKey(SlipStyle style);
SlipStyle SlipStyleFromKey(const QString &key);
// "标准" / "清晰", as the style choice shows them.
QString SlipStyleCaption(SlipStyle style);

struct SlipContentOptions {
  // 隐藏为0或空的项目: a column whose cell in the employee's row is empty or zero is left out of
  // that employee's payslip; merged headers above it shrink, and vanish with their last column.
  bool hideEmpty = false;
  // 部分隐藏: worksheet columns (1-based) whose employee cell shows only its first 3 and last 4
  // characters (MaskedText).
  QList<int> maskColumns;

  bool any() const { return hideEmpty || !maskColumns.isEmpty(); }
  bool masks(int column) const { return maskColumns.contains(column); }
};

struct SlipFormat {
  SlipStyle style = SlipStyle::Standard;
  SlipContentOptions content;
};
