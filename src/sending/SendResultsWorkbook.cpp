/*
 * Turns result rows into the export workbook. FilterSendResults picks the rows an export keeps,
 * and SendResultsFilterFromName maps a command-line name to a filter. WriteSendResultsWorkbook
 * lays the rows out under kColumns and hands the table to the results module to write. Every text
 * cell passes through cellText, which caps its length and moves "@" out of every column except the
 * address column.
 */
#include "SendResultsWorkbook.h"

#include <QDir>
#include <array>

#include "DeliveryReasons.h"
#include "ResultsModule.h"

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
QString cellText(const QString &text, bool addressColumn = false) {
  QString cell = text.left(kMaxCellChars);
  if (!addressColumn) cell.replace(QLatin1Char('@'), QChar(0xFF20));
  return cell;
}
}  // namespace

QList<SendResultRow> FilterSendResults(const QList<SendResultRow> &rows, SendResultsFilter filter) {
  QList<SendResultRow> kept;
  for (const SendResultRow &row : rows) {
    const DeliveryStatus s = row.status;
    // NotDelivered and Bounced both keep bounced rows. Unconfirmed keeps Sent and Deferred.
    // Confirmed and Unsent rows therefore appear only under All.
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
  // All has no name here. An unknown name returns false and leaves filter unchanged, so the
  // caller's earlier value stands.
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
  const ResultsEntries *results = Results(errorText);
  if (!results) {
    // The module's own failure text is wrapped with the native path, so the message names the file
    // that could not be written.
    errorText = QStringLiteral("无法写入文件：") + QDir::toNativeSeparators(path) +
                QStringLiteral("（") + errorText + QStringLiteral("）");
    return false;
  }
  TableWorkbook book;
  book.sheetName = QStringLiteral("发送结果");
  for (const Column &column : kColumns)
    book.columns.append({QString::fromUtf16(column.title), column.width});
  for (const SendResultRow &row : rows) {
    // Rows whose advice is empty get it from their status and the enhanced status code found in
    // their reason text.
    const QString advice = row.advice.isEmpty()
                               ? DeliveryAdvice(row.status, EnhancedStatusCode(row.reason))
                               : row.advice;
    // The time goes in as a QDateTime rather than through cellText; every other column is text.
    book.rows.append({cellText(row.name), cellText(row.address, true),
                      cellText(DeliveryStatusLabel(row.status)), row.time, cellText(row.account),
                      cellText(row.reason), cellText(advice)});
  }
  return results->writeTableWorkbook(path, book, errorText);
}
