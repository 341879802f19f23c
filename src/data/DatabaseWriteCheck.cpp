#include "DatabaseWriteCheck.h"

#include <QDir>
#include <QFileInfo>

#include "DbConnection.h"
#include "DbQuery.h"

namespace {
// SQLite opens a file it may not write read-only and only fails at the first write; the user
// must hear which of the three files is at fault.
bool filesWritable(const QString &databasePath, QString &errorText) {
  for (const char *suffix : {"", "-wal", "-shm"}) {
    const QFileInfo file(databasePath + QLatin1String(suffix));
    if (file.exists()) {
      if (file.isWritable()) continue;
      errorText = QStringLiteral("数据库文件不能写入：") +
                  QDir::toNativeSeparators(file.absoluteFilePath()) +
                  QStringLiteral("，请检查该文件的写入权限。");
      return false;
    }
    const QFileInfo folder(file.absolutePath());
    if (!folder.isWritable()) {
      errorText = QStringLiteral("程序文件夹不能写入：") +
                  QDir::toNativeSeparators(folder.absoluteFilePath()) +
                  QStringLiteral("，请检查该文件夹的写入权限。");
      return false;
    }
  }
  return true;
}
}  // namespace

bool CheckDatabaseWritable(DbConnection &connection, QString &errorText) {
  if (!connection.hasDatabasePath()) {
    errorText = QStringLiteral("未指定数据库文件");
    return false;
  }
  if (!filesWritable(connection.databasePath(), errorText)) return false;
  // The write lock (waiting while another program holds it, up to the busy timeout), then a
  // statement that would write: a database file opened read-only only fails there.
  DbQuery query(connection);
  if (!query.exec(QStringLiteral("BEGIN IMMEDIATE"), errorText)) return false;
  const bool writable =
      query.exec(QStringLiteral("update payslip set send_status=send_status where 0"), errorText);
  QString ignored;
  query.exec(QStringLiteral("ROLLBACK"), ignored);
  return writable;
}
