/*
 * Presents a PayslipList as a five-column table and switches to a results view while setResults
 * holds any results. data reads each row; in the results view, resultOf decides whether the stored
 * result still matches the row or falls back to the row's own columns, and explanation turns that
 * into the reason text. The window calls reset, rowChanged, selectionChanged and setResults, and
 * each tells the views which cells or headers to read again.
 */
#include "SendListModel.h"

#include <QBrush>

#include "PayslipList.h"

namespace {
QColor statusColour(DeliveryStatus status) {
  switch (status) {
    case DeliveryStatus::Failed:
    case DeliveryStatus::Bounced:
      return Qt::red;
    case DeliveryStatus::Deferred:
      return QColor(0xb3, 0x6b, 0x00);
    case DeliveryStatus::Confirmed:
      return QColor(0x1b, 0x7a, 0x2e);
    default:
      return {};
  }
}
}  // namespace

// Both conditions are needed: an unsent row with an empty error text has simply not been sent yet.
bool SendListModel::failed(const PayslipRow &row) {
  return !row.sendStatus && !row.errMsg.isEmpty();
}

SendListModel::SendListModel(PayslipList &list, QObject *parent)
    : QAbstractTableModel(parent), list_(list) {}

int SendListModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : list_.count();
}

int SendListModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant SendListModel::data(const QModelIndex &index, int role) const {
  // Guards against an index at or beyond the list's count, which gets no data.
  if (!index.isValid() || index.row() >= list_.count()) return {};
  const PayslipRow &row = list_.row(index.row());
  const auto check = [](bool on) { return on ? Qt::Checked : Qt::Unchecked; };
  // In the results view the two status columns are answered entirely here. The other columns fall
  // through to the classic switch below.
  if (hasResults()) {
    const SendResultRow result = resultOf(row);
    const QString text = explanation(result);
    // The tooltip is given on every column of the row while the explanation has text.
    if (role == Qt::ToolTipRole && !text.isEmpty())
      return DeliveryStatusLabel(result.status) + QStringLiteral("：") + text;
    // An unsent row shows no status text, only its check box.
    if (index.column() == SendStatus && role == Qt::DisplayRole &&
        result.status != DeliveryStatus::Unsent)
      return DeliveryStatusLabel(result.status);
    if (index.column() == SendStatus && role == Qt::ForegroundRole &&
        statusColour(result.status).isValid())
      return QBrush(statusColour(result.status));
    if (index.column() == SendError && role == Qt::DisplayRole) return text;
    // Every other role of these two columns comes back empty, so the classic "失败" text and red
    // colour below never mix with a result.
    if (index.column() == SendStatus || index.column() == SendError) {
      if (role == Qt::CheckStateRole && index.column() == SendStatus) return check(row.sendStatus);
      return {};
    }
  }
  // Only reached when there are no results, or when the explanation is empty.
  if (role == Qt::ToolTipRole && failed(row)) return row.errMsg;
  switch (index.column()) {
    case Selected:
      if (role == Qt::CheckStateRole) return check(list_.isSelected(index.row()));
      break;
    case Name:
      if (role == Qt::DisplayRole) return row.f2;
      break;
    case Email:
      if (role == Qt::DisplayRole) return row.emailAddress;
      break;
    case SendStatus:
      if (role == Qt::CheckStateRole) return check(row.sendStatus);
      if (role == Qt::DisplayRole && failed(row)) return QStringLiteral("失败");
      if (role == Qt::ForegroundRole && failed(row)) return QBrush(Qt::red);
      break;
    case SendError:
      if (role == Qt::DisplayRole && failed(row)) return row.errMsg;
      break;
    default:
      break;
  }
  return {};
}

QVariant SendListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  // Rows are numbered from 1 in the vertical header.
  if (orientation == Qt::Vertical) return section + 1;
  switch (section) {
    case Selected:
      return QStringLiteral("本次是否发送");
    case Name:
      return QStringLiteral("姓名");
    case Email:
      return QStringLiteral("电子邮箱");
    case SendStatus:
      return QStringLiteral("已发送");
    case SendError:
      // This label depends on whether results are shown; setResults signals a change of this
      // header when that switches.
      return hasResults() ? QStringLiteral("说明") : QStringLiteral("失败原因");
    default:
      return {};
  }
}

Qt::ItemFlags SendListModel::flags(const QModelIndex &index) const {
  // Read only: the selection column is toggled by the window on a click, not by the view.
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void SendListModel::reset() {
  beginResetModel();
  endResetModel();
}

void SendListModel::rowChanged(int row) {
  emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void SendListModel::selectionChanged() {
  // An empty list emits nothing, since there is no valid range to report.
  if (list_.count() > 0) emit dataChanged(index(0, Selected), index(list_.count() - 1, Selected));
}

void SendListModel::setResults(const QList<BatchResult> &results) {
  const bool before = hasResults();
  results_.clear();
  for (const BatchResult &result : results) results_.insert(result.payslipId, result);
  // The header is redrawn only when the view turns into or out of the results view.
  if (before != hasResults()) emit headerDataChanged(Qt::Horizontal, SendError, SendError);
  if (list_.count() > 0) emit dataChanged(index(0, 0), index(list_.count() - 1, ColumnCount - 1));
}

SendResultRow SendListModel::resultOf(const PayslipRow &row) const {
  const auto found = results_.constFind(row.payslipId);
  // The stored result holds only while the sent flag matches, and, for an unsent row, also its
  // reason. For example, a row stored as failed with reason "X" that has since been sent falls
  // through to its own columns.
  if (found != results_.constEnd() && found->sent == row.sendStatus &&
      (row.sendStatus || found->result.reason == row.errMsg))
    return found->result;
  SendResultRow result;
  result.reason = row.sendStatus ? QString() : row.errMsg;
  // The fallback derives the status from the row's sent flag and error text alone.
  result.status = StatusOfPass(row.sendStatus, row.errMsg);
  return result;
}

// A confirmation's time leads its first line; any other status gives its reason.
QString SendListModel::explanation(const SendResultRow &result) const {
  if (result.status != DeliveryStatus::Confirmed) return result.reason;
  const QString when =
      result.time.isValid() ? result.time.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
  // trimmed drops the separating blank when the time is invalid or the reason is empty: no time
  // and reason "ok" gives "ok".
  return (when + QLatin1Char(' ') + result.reason).trimmed();
}
