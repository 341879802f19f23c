/*
 * A table model over smtp_server that holds every row in memory and lets one row at a time be
 * edited. edit copies a row into pending_, setData changes only that copy, and value and data read
 * the copy for that row. post validates the host and port, writes the copy with a bound UPDATE and
 * only then replaces the stored row; cancel drops the copy. reload re-runs statement and resets
 * the model, discarding any edit in progress, and removeServer deletes by server_id before
 * removing the row.
 */
#include "SmtpServerListModel.h"

#include <QSqlError>
#include <QSqlQuery>

#include "SmtpHostName.h"
#include "SmtpPort.h"
#include "data/DbConnection.h"
#include "data/SqlText.h"

namespace {
// Aliases of the select list in column order, as resultColumnName returns them. kLabels are the
// grid's headers and differ from them only in the host column.
const char *const kResultColumns[] = {"名称", "电子邮件地址", "发件服务器",   "帐号",
                                      "密码", "端口号",       "是否需要验证", "编号"};
const char *const kLabels[] = {"名称", "电子邮件地址", "发件服务器(SMTP)", "帐号",
                               "密码", "端口号",       "是否需要验证",     "编号"};
}  // namespace

SmtpServerListModel::SmtpServerListModel(DbConnection &connection, QObject *parent)
    : QAbstractTableModel(parent), connection_(connection), query_(connection) {}

QString SmtpServerListModel::statement() {
  return QStringLiteral(
             "SELECT smtp_server.[server_name] as 名称, emailaddress as 电子邮件地址,"
             "smtp_server.[host] as 发件服务器, smtp_server.[username] as 帐号, "
             "smtp_server.[pwd] as 密码, smtp_server.[port] as 端口号, smtp_server.[login] as "
             "是否需要验证,smtp_server.[server_id] as 编号") +
         QStringLiteral("\r\nFROM smtp_server");
}

QString SmtpServerListModel::resultColumnName(int column) {
  return column >= 0 && column < ColumnCount ? QString::fromUtf8(kResultColumns[column])
                                             : QString();
}

bool SmtpServerListModel::reload(QString &errorText) {
  beginResetModel();
  const bool wasEditing = isEditing();
  rows_.clear();
  editRow_ = -1;
  pending_.clear();
  // Columns are copied by position, so the c-th item of statement's select list fills column c.
  bool ok = query_.open(statement(), errorText);
  for (; ok && !query_.eof(); query_.next()) {
    QVector<QVariant> row(ColumnCount);
    for (int c = 0; c < ColumnCount; ++c) row[c] = query_.field(c);
    // Login is turned into a bool here, so that data, setData and post all see the same type
    // whatever the driver returns.
    row[Login] = row[Login].toBool();
    rows_.append(row);
  }
  query_.close();
  endResetModel();
  // Emitted after the reset, so that listeners learn that the discarded edit is gone.
  if (wasEditing) emit editingChanged(false);
  return ok;
}

int SmtpServerListModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

int SmtpServerListModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QVariant SmtpServerListModel::value(int row, int column) const {
  if (row < 0 || row >= rows_.size() || column < 0 || column >= ColumnCount) return {};
  // The row in edit mode shows pending_, so the grid and the record panel show typed values before
  // post.
  return row == editRow_ ? pending_[column] : rows_[row][column];
}

QVariant SmtpServerListModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid()) return {};
  const QVariant v = value(index.row(), index.column());
  // Login appears only as a check state or a bool; DisplayRole yields nothing for it.
  if (index.column() == Login) {
    if (role == Qt::CheckStateRole) return v.toBool() ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::EditRole) return v.toBool();
    return {};
  }
  // The grid is seen by whoever stands behind the user: it shows that a password is stored,
  // never the password itself. The record panel's field edits the real one (EditRole).
  if (index.column() == Password && role == Qt::DisplayRole)
    return v.toString().isEmpty() ? QString() : QStringLiteral("******");
  if (role == Qt::DisplayRole || role == Qt::EditRole) return v;
  return {};
}

QVariant SmtpServerListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return section >= 0 && section < ColumnCount ? QString::fromUtf8(kLabels[section]) : QVariant();
}

Qt::ItemFlags SmtpServerListModel::flags(const QModelIndex &index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Id stays read-only, because post and removeServer find the table row by it.
  if (index.column() != Id) f |= Qt::ItemIsEditable;
  return f;
}

bool SmtpServerListModel::edit(int row) {
  if (row < 0 || row >= rows_.size()) return false;
  // Asking again for the row already in edit succeeds. Another row is refused while one is
  // pending, so callers must post or cancel first.
  if (editRow_ == row) return true;
  if (isEditing()) return false;
  editRow_ = row;
  pending_ = rows_[row];
  emit editingChanged(true);
  return true;
}

bool SmtpServerListModel::setData(const QModelIndex &index, const QVariant &value, int role) {
  if (!index.isValid() || role != Qt::EditRole || index.column() == Id) return false;
  // The first setData on a row puts it into edit mode. A change to a different row while one is
  // pending is refused.
  if (!edit(index.row())) return false;
  pending_[index.column()] = index.column() == Login ? QVariant(value.toBool()) : value;
  emit dataChanged(index, index);
  return true;
}

int SmtpServerListModel::serverId(int row) const {
  return row >= 0 && row < rows_.size() ? rows_[row][Id].toInt() : -1;
}

int SmtpServerListModel::rowOfServer(int id) const {
  for (int r = 0; r < rows_.size(); ++r)
    if (rows_[r][Id].toInt() == id) return r;
  return -1;
}

bool SmtpServerListModel::post(QString &errorText) {
  // Nothing pending counts as success.
  if (!isEditing()) return true;
  const QString host = pending_[Host].toString();
  // An empty host is let through; only a non-empty one must be a valid host name or IP address.
  if (!host.isEmpty() && !IsValidSmtpHost(host)) {
    errorText = InvalidHostText(host);
    return false;
  }
  // An integer column: a text that is not a number never reaches the table.
  QVariant port = pending_[Port];
  // An empty port is stored as NULL. For the rest, "465" becomes the integer 465, "abc" fails the
  // number check, and "70000" reads as a number but fails the range.
  if (port.toString().isEmpty()) {
    port = QVariant();
  } else {
    int number = 0;
    if (!ReadWholeNumber(port.toString(), number)) {
      errorText = QStringLiteral("'%1'不是有效的整数值").arg(port.toString());
      return false;
    }
    if (!IsValidSmtpPort(number)) {
      errorText = InvalidPortText(port.toString());
      return false;
    }
    port = number;
  }
  if (!connection_.ensureOpen(errorText)) return false;
  QSqlQuery update(connection_.database());
  update.prepare(
      QStringLiteral("update smtp_server set server_name=?, emailaddress=?, host=?, "
                     "username=?, pwd=?, port=?, login=? where server_id=?"));
  // Bound in the order of the placeholders: the five text columns, then the port, the login as 1
  // or 0, and the key last.
  for (int c : {Name, Email, Host, UserName, Password}) update.addBindValue(pending_[c]);
  update.addBindValue(port);
  update.addBindValue(pending_[Login].toBool() ? 1 : 0);
  update.addBindValue(pending_[Id]);
  if (!update.exec()) {
    errorText = EngineMessage(update.lastError());
    return false;
  }
  // The converted port (an integer or NULL) replaces the typed text, so the stored row matches
  // what the table now holds.
  pending_[Port] = port;
  rows_[editRow_] = pending_;
  const int row = editRow_;
  editRow_ = -1;
  pending_.clear();
  emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
  emit editingChanged(false);
  return true;
}

void SmtpServerListModel::cancel() {
  if (!isEditing()) return;
  const int row = editRow_;
  editRow_ = -1;
  pending_.clear();
  emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
  emit editingChanged(false);
}

bool SmtpServerListModel::removeServer(int row, QString &errorText) {
  if (row < 0 || row >= rows_.size()) return false;
  // Any pending edit is dropped first, so no pending copy outlives a shift in row indices.
  cancel();
  QString statementError;
  // serverId yields an int, which is written into the statement as decimal text.
  if (!query_.exec(QStringLiteral("delete from smtp_server where server_id=") +
                       QString::number(serverId(row)),
                   statementError)) {
    errorText = statementError;
    return false;
  }
  beginRemoveRows(QModelIndex(), row, row);
  rows_.removeAt(row);
  endRemoveRows();
  return true;
}
