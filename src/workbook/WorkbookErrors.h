#pragma once

#include <QString>

// The reasons OpenWorkbook gives after "打开文件:" + path + "出错!".
inline QString ReasonPasswordProtected() {
  return QStringLiteral("该工作簿设有打开密码，请先在Excel中取消密码保护后再读入。");
}
inline QString ReasonDamaged() { return QStringLiteral("文件已损坏或内容不完整，无法读取。"); }
inline QString ReasonNotAWorkbook() {
  return QStringLiteral(
      "该文件不是Excel工作簿（支持.xls、.xlsx、.xlsm、."
      "ods格式，以及导出的CSV、HTML和XML表格文件）。");
}
inline QString ReasonUnsupportedVersion() {
  return QStringLiteral("不支持此版本的Excel文件，请在Excel中另存为.xlsx格式后再读入。");
}
inline QString ReasonCannotRead() {
  return QStringLiteral("无法读取该文件，请确认文件没有被其他程序占用。");
}
// The readers module, which reads .xls and HTML files, cannot be loaded: why, as the loader says.
inline QString ReasonReaderMissing(const QString &why) {
  return QStringLiteral("无法加载读取此类文件的组件（") + why +
         QStringLiteral("），请重新安装本程序。");
}

// A single-file web page (MIME, .mht) that Excel saves: what it is, and how the user gets a
// workbook from it.
inline QString ReasonWebArchiveFile() {
  return QStringLiteral(
      "该文件是单个文件网页（.mht格式），不是Excel工作簿。请用Excel或WPS打开该"
      "文件，另存为Excel工作簿（.xlsx格式）后再读入。");
}

// A read limit of ReadLimits.h was hit: each reason names the limit.
inline QString ReasonOverLimit(const QString &what) {
  return QStringLiteral("工作簿内容过多或结构异常（") + what +
         QStringLiteral("超出读取上限），无法读取。");
}
inline QString ReasonTooManyCells() { return ReasonOverLimit(QStringLiteral("单元格数量")); }
inline QString ReasonTooManyMerges() { return ReasonOverLimit(QStringLiteral("合并单元格数量")); }
inline QString ReasonTooMuchText() { return ReasonOverLimit(QStringLiteral("文字总量")); }
inline QString ReasonTooManySheets() { return ReasonOverLimit(QStringLiteral("工作表数量")); }
inline QString ReasonTooManyFormats() { return ReasonOverLimit(QStringLiteral("单元格格式数量")); }
inline QString ReasonTooManyParts() {
  return QStringLiteral("工作簿结构异常（文件内部的组成部分数量超出读取上限），无法读取。");
}
inline QString ReasonPartTooLarge() {
  return ReasonOverLimit(QStringLiteral("文件内部有一部分解压后"));
}
inline QString ReasonCellTooLong() {
  return QStringLiteral(
      "文件已损坏：有单元格的内容超过Excel每个单元格32767个字符的上限，无法读取。");
}
inline QString ReasonOutOfMemory() {
  return QStringLiteral("工作簿内容过多，读取时内存不足，无法读取。");
}
