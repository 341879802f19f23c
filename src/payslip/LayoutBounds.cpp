/*
 * Checks a user's first data row or name column against the worksheet's used range and builds the
 * Chinese refusal text; a value below 1 gets its own shorter message before the upper bound is
 * checked.
 */
#include "LayoutBounds.h"

QString FirstDataRowOutOfRange(int row, int lastRow) {
  if (row < 1) return QStringLiteral("起始行必须大于0！");
  if (row <= lastRow) return QString();
  return QStringLiteral("起始行第") + QString::number(row) +
         QStringLiteral("行超出了工作表的使用区域（最后一行是第") + QString::number(lastRow) +
         QStringLiteral("行）！");
}

QString NameColumnOutOfRange(int column, int lastColumn) {
  if (column < 1) return QStringLiteral("姓名所在列必须大于0！");
  if (column <= lastColumn) return QString();
  return QStringLiteral("姓名所在列第") + QString::number(column) +
         QStringLiteral("列超出了工作表的使用区域（最后一列是第") + QString::number(lastColumn) +
         QStringLiteral("列）！");
}
