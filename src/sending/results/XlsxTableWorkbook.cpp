// Table workbooks over libxlsxwriter, for the results module (sending/ResultsModule.h).
#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "ResultsParts.h"

namespace {
// Builds libxlsxwriter's date-time from the stored date and time fields with no time-zone
// conversion. Only whole seconds are passed, so 14:05:30.750 becomes 14:05:30.
lxw_datetime excelTime(const QDateTime &time) {
  const QDate d = time.date();
  const QTime t = time.time();
  return {d.year(), d.month(), d.day(), t.hour(), t.minute(), static_cast<double>(t.second())};
}

// The message names the target path in native separators, not the .part file, and then
// libxlsxwriter's own text for the error code in full-width brackets.
QString failure(const QString &path, lxw_error error) {
  return QStringLiteral("无法写入文件：") + QDir::toNativeSeparators(path) + QStringLiteral("（") +
         QString::fromUtf8(lxw_strerror(error)) + QStringLiteral("）");
}
}  // namespace

bool WriteTableWorkbook(const QString &path, const TableWorkbook &table, QString &errorText) {
  // The target's folder is checked before anything is created. A missing folder is reported with
  // the creation error, and no .part file is left behind.
  if (!QFileInfo(QFileInfo(path).absolutePath()).isDir()) {
    errorText = failure(path, LXW_ERROR_CREATING_XLSX_FILE);
    return false;
  }
  // Written beside the target and moved over it at the end: a failure leaves no half file.
  const QString partial = path + QStringLiteral(".part");
  lxw_workbook *book = workbook_new(QFile::encodeName(partial).constData());
  if (!book) {
    errorText = failure(path, LXW_ERROR_CREATING_TMPFILE);
    return false;
  }
  lxw_worksheet *sheet = workbook_add_worksheet(book, table.sheetName.toUtf8().constData());
  lxw_format *header = workbook_add_format(book);
  format_set_bold(header);
  format_set_bg_color(header, 0xDDEBF7);
  format_set_border(header, LXW_BORDER_THIN);
  lxw_format *time = workbook_add_format(book);
  format_set_num_format(time, "yyyy-mm-dd hh:mm");

  // Columns come from table.columns alone. Cells past that count in a row are ignored, and a short
  // row leaves its trailing cells empty.
  const auto columns = static_cast<lxw_col_t>(table.columns.size());
  for (lxw_col_t c = 0; c < columns; ++c) {
    worksheet_set_column(sheet, c, c, table.columns[c].width, nullptr);
    worksheet_write_string(sheet, 0, c, table.columns[c].title.toUtf8().constData(), header);
  }
  // Row 0 holds the titles, so data starts at row 1. After the loop, r is one past the last data
  // row.
  lxw_row_t r = 1;
  for (const QList<QVariant> &row : table.rows) {
    for (lxw_col_t c = 0; c < columns && c < static_cast<lxw_col_t>(row.size()); ++c) {
      const QVariant &value = row[c];
      // Only QDateTime values become date cells, shown to the minute. An invalid one leaves the
      // cell blank. Every other value is written as text through toString, so a number lands as a
      // string.
      if (value.userType() == QMetaType::QDateTime) {
        const QDateTime when = value.toDateTime();
        if (!when.isValid()) continue;
        lxw_datetime cell = excelTime(when);
        worksheet_write_datetime(sheet, r, c, &cell, time);
      } else {
        worksheet_write_string(sheet, r, c, value.toString().toUtf8().constData(), nullptr);
      }
    }
    ++r;
  }
  // The title row stays frozen while scrolling. The filter spans the title row to the last data
  // row, which with no data rows is the title row alone.
  worksheet_freeze_panes(sheet, 1, 0);
  worksheet_autofilter(sheet, 0, 0, r - 1, static_cast<lxw_col_t>(columns - 1));

  // The file is actually written at close, so write errors only show up here. The .part file is
  // then removed, leaving the target as it was.
  const lxw_error closed = workbook_close(book);
  if (closed != LXW_NO_ERROR) {
    QFile::remove(partial);
    errorText = failure(path, closed);
    return false;
  }
  // The rename is not a libxlsxwriter call, so its failure message carries no library reason.
  if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(path).constData()) !=
      0) {
    QFile::remove(partial);
    errorText = QStringLiteral("无法写入文件：") + QDir::toNativeSeparators(path);
    return false;
  }
  return true;
}
