#include "SendPassLock.h"

#include <QDir>

SendPassLock::SendPassLock(const QString &databasePath)
    : lock_(databasePath + QStringLiteral(".lock")) {
  // A pass lasts as long as its batch: only a holder that is gone makes the lock stale.
  lock_.setStaleLockTime(0);
}

bool SendPassLock::acquire(QString &errorText) {
  if (lock_.tryLock(0)) return true;
  if (lock_.error() == QLockFile::LockFailedError) {
    qint64 pid = 0;
    QString host;
    QString application;
    errorText = QStringLiteral("另一个发送过程正在使用此文件夹");
    if (lock_.getLockInfo(&pid, &host, &application))
      errorText += QStringLiteral("（进程号") + QString::number(pid) + QStringLiteral("）");
    errorText += QStringLiteral("，请等它结束后再发送。");
    return false;
  }
  errorText = QStringLiteral("无法在程序文件夹中建立发送锁文件") +
              QDir::toNativeSeparators(lock_.fileName()) +
              QStringLiteral("，请检查磁盘空间和文件夹的写入权限。");
  return false;
}
