#include "SendResultsWorkbook.h"

#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <array>
#include <cstdio>

#include "DeliveryReasons.h"

namespace {
struct Column {
  const char16_t *title;
  double width;  // in characters; a CJK character takes two
};
constexpr std::array<Column, 7> kColumns{{
    {u"姓名", 12},
    {u"电子邮箱", 30},
    {u"状态", 10},
    {u"时间", 18},
    {u"发送账户", 16},
    {u"原因", 60},
    {u"处理建议", 44},
}};
constexpr int kMaxCellChars = 32000;  // Excel holds 32,767 characters in a cell

// Only the address column may hold an address, or the import would ask which column is meant.
QByteArray cellText(const QString &text, bool addressColumn = false) {
  QString cell = text.left(kMaxCellChars);
  if (!addressColumn) cell.replace(QLatin1Char('@'), QChar(0xFF20));
  return cell.toUtf8();
}

lxw_datetime excelTime(const QDateTime &time) {
  const QDate d = time.date();
  const QTime t = time.time();
  return {d.year(), d.month(), d.day(), t.hour(), t.minute(), static_cast<double>(t.second())};
}

QString failure(const QString &path, lxw_error error) {
  return QStringLiteral("无法写入文件：") + QDir::toNativeSeparators(path) + QStringLiteral("（") +
         QString::fromUtf8(lxw_strerror(error)) + QStringLiteral("）");
}
}  // namespace

QList<SendResultRow> FilterSendResults(const QList<SendResultRow> &rows, SendResultsFilter filter) {
  QList<SendResultRow> kept;
  for (const SendResultRow &row : rows) {
    const DeliveryStatus s = row.status;
    const bool keep = filter == SendResultsFilter::All ||
                      (filter == SendResultsFilter::NotDelivered &&
                       (s == DeliveryStatus::Failed || s == DeliveryStatus::Bounced)) ||
                      (filter == SendResultsFilter::Bounced && s == DeliveryStatus::Bounced) ||
                      (filter == SendResultsFilter::Unconfirmed &&
                       (s == DeliveryStatus::Sent || s == DeliveryStatus::Deferred));
    if (keep) kept << row;
  }
  return kept;
}

bool SendResultsFilterFromName(const QString &name, SendResultsFilter &filter) {
  if (name == QLatin1String("failed"))
    filter = SendResultsFilter::NotDelivered;
  else if (name == QLatin1String("bounced"))
    filter = SendResultsFilter::Bounced;
  else if (name == QLatin1String("unconfirmed"))
    filter = SendResultsFilter::Unconfirmed;
  else
    return false;
  return true;
}

bool WriteSendResultsWorkbook(const QString &path, const QList<SendResultRow> &rows,
                              QString &errorText) {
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
  lxw_worksheet *sheet =
      workbook_add_worksheet(book, QStringLiteral("发送结果").toUtf8().constData());
  lxw_format *header = workbook_add_format(book);
  format_set_bold(header);
  format_set_bg_color(header, 0xDDEBF7);
  format_set_border(header, LXW_BORDER_THIN);
  lxw_format *time = workbook_add_format(book);
  format_set_num_format(time, "yyyy-mm-dd hh:mm");

  for (std::size_t c = 0; c < kColumns.size(); ++c) {
    const auto column = static_cast<lxw_col_t>(c);
    worksheet_set_column(sheet, column, column, kColumns[c].width, nullptr);
    worksheet_write_string(sheet, 0, column,
                           QString::fromUtf16(kColumns[c].title).toUtf8().constData(), header);
  }
  lxw_row_t r = 1;
  for (const SendResultRow &row : rows) {
    const QString advice = row.advice.isEmpty()
                               ? DeliveryAdvice(row.status, EnhancedStatusCode(row.reason))
                               : row.advice;
    worksheet_write_string(sheet, r, 0, cellText(row.name).constData(), nullptr);
    worksheet_write_string(sheet, r, 1, cellText(row.address, true).constData(), nullptr);
    worksheet_write_string(sheet, r, 2, cellText(DeliveryStatusLabel(row.status)).constData(),
                           nullptr);
    if (row.time.isValid()) {
      lxw_datetime when = excelTime(row.time);
      worksheet_write_datetime(sheet, r, 3, &when, time);
    }
    worksheet_write_string(sheet, r, 4, cellText(row.account).constData(), nullptr);
    worksheet_write_string(sheet, r, 5, cellText(row.reason).constData(), nullptr);
    worksheet_write_string(sheet, r, 6, cellText(advice).constData(), nullptr);
    ++r;
  }
  worksheet_freeze_panes(sheet, 1, 0);
  worksheet_autofilter(sheet, 0, 0, r - 1, static_cast<lxw_col_t>(kColumns.size() - 1));

  const lxw_error closed = workbook_close(book);
  if (closed != LXW_NO_ERROR) {
    QFile::remove(partial);
    errorText = failure(path, closed);
    return false;
  }
  if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(path).constData()) !=
      0) {
    QFile::remove(partial);
    errorText = QStringLiteral("无法写入文件：") + QDir::toNativeSeparators(path);
    return false;
  }
  return true;
}
