/*
 * Makes a file refuse writes in one of two ways. As root it bind-mounts the file onto itself and
 * remounts that read-only; otherwise it clears the write bits. Either way, it then checks the
 * result by trying to open the file for writing. The destructor undoes only the steps recorded as
 * done: a lazy unmount, or the saved mode put back.
 */
#include "ReadOnlyFile.h"

#include <unistd.h>

#include <QFile>
#include <QProcess>

namespace {
// Waits up to ten seconds; on failure error holds the mount command line, mount's stderr and
// QProcess's error string, and the caller stops there.
bool run(const QStringList &args, QString &error) {
  QProcess p;
  p.start(QStringLiteral("mount"), args);
  if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    error = QStringLiteral("mount ") + args.join(QLatin1Char(' ')) + QStringLiteral(": ") +
            QString::fromLocal8Bit(p.readAllStandardError()).trimmed() + p.errorString();
    return false;
  }
  return true;
}

constexpr QFileDevice::Permissions kWrite = QFileDevice::WriteOwner | QFileDevice::WriteUser |
                                            QFileDevice::WriteGroup | QFileDevice::WriteOther;
}  // namespace

ReadOnlyFile::ReadOnlyFile(const QString &path) : path_(path) {
  if (!QFile::exists(path)) {
    error_ = path + QStringLiteral(" does not exist");
    return;
  }
  if (geteuid() == 0) {
    if (!run({QStringLiteral("--bind"), path, path}, error_)) return;
    // Set before the remount, so that a failed remount still leaves the bind mount for the
    // destructor to undo.
    mounted_ = true;
    if (!run({QStringLiteral("-o"), QStringLiteral("remount,ro,bind"), path, path}, error_)) return;
  } else {
    // The full mode is kept so that the destructor restores exactly what was there, not just the
    // write bits.
    permissions_ = QFile::permissions(path);
    if (!QFile::setPermissions(path, permissions_ & ~kWrite)) {
      error_ = QStringLiteral("cannot change the mode of ") + path;
      return;
    }
    modeChanged_ = true;
  }
  // What the test relies on: opening the file for writing fails.
  QFile probe(path);
  if (probe.open(QIODevice::ReadWrite)) {
    error_ = path + QStringLiteral(" can still be opened for writing");
    return;
  }
  ok_ = true;
}

ReadOnlyFile::~ReadOnlyFile() {
  if (mounted_) {
    QProcess p;
    p.start(QStringLiteral("umount"), {QStringLiteral("-l"), path_});
    p.waitForFinished(10000);
  }
  if (modeChanged_) QFile::setPermissions(path_, permissions_);
}
