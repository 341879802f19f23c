#pragma once

#include <QLockFile>
#include <QString>

// One send pass per program folder: the lock file payslip.mdb.lock beside the database, held
// for the length of a pass by the send window or korvane-cli send. A lock left by a program
// that died is taken over; a pass, however long, keeps its lock.
class SendPassLock {
 public:
  explicit SendPassLock(const QString &databasePath);
  // False with "另一个发送过程正在使用此文件夹" and the holder's process id when another pass
  // holds the lock, or with the reason the lock file could not be made.
  bool acquire(QString &errorText);
  void release() { lock_.unlock(); }

 private:
  QLockFile lock_;
};
